// What a file or package is apart from its name and dates: new dates alone
// keep its digest, any changed byte or entry changes it, a rename keeps its
// identity, and the digest of what was just read equals the one on disk.
#include "TestEnvironment.h"
#include "platform/documents/FileWrapper.h"
#include "platform/documents/ItemContents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using platform::contentDigestOfItem;
using platform::FileWrapper;
using platform::identityOfItem;
using testing_support::writeFile;

namespace {

// Checks that contentDigestOfItem depends on what an item holds and not on its dates, and that
// identityOfItem follows a file rather than its path. The digest test takes the digests of one
// file and one package as a baseline, compares them with digests of the same items read into
// memory, then changes dates and lastly bytes. That order matters, because the byte changes are
// not undone. The touch helper sets access and modification time to now plus an offset, and acts
// on a link itself, not on its target.
void touch(const QString& path, int secondsFromNow) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += secondsFromNow;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(ItemContents, NewDatesKeepTheDigestAndAnyChangedContentsChangeIt) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Ideas.rtf";
    const QString package = dir.path() + "/Board.rtfd";
    ASSERT_TRUE(writeFile(file, "{\\rtf1 mine}"));
    ASSERT_TRUE(QDir().mkpath(package));
    ASSERT_TRUE(writeFile(package + "/TXT.rtf", "{\\rtf1 board}"));
    ASSERT_TRUE(writeFile(package + "/file.tiff", "picture"));
    ASSERT_TRUE(writeFile(package + "/.hidden", "kept too"));
    ASSERT_TRUE(QDir().mkpath(package + "/Attachments"));
    ASSERT_TRUE(writeFile(package + "/Attachments/big.bin", QByteArray(4096, 'x')));
    // The target is relative, so the link points to the picture beside it in the package. With the
    // hidden file and the subfolder, this covers several kinds of entry.
    ASSERT_TRUE(QFile::link("file.tiff", package + "/link.tiff"));
    const QByteArray fileDigest = contentDigestOfItem(file);
    const QByteArray packageDigest = contentDigestOfItem(package);
    ASSERT_FALSE(fileDigest.isEmpty());
    ASSERT_FALSE(packageDigest.isEmpty());
    EXPECT_NE(fileDigest, packageDigest);

    // What was just read gives the digest of the disk.
    EXPECT_EQ(contentDigestOfItem(FileWrapper::readFromPath(file), file), fileDigest);
    EXPECT_EQ(contentDigestOfItem(FileWrapper::readFromPath(package), package), packageDigest);
    FileWrapper::ReadLimits leaveLargeFiles;
    // big.bin has 4096 bytes, over this limit of 1000, so it stays unloaded while the small files
    // are read. The digest must still match, which is why the package's path is passed along with
    // the wrapper.
    leaveLargeFiles.maxLoadedFileSize = 1000;
    const FileWrapper partly = FileWrapper::readFromPath(package, leaveLargeFiles, nullptr);
    ASSERT_FALSE(partly.child("Attachments")->child("big.bin")->isContentsLoaded());
    EXPECT_EQ(contentDigestOfItem(partly, package), packageDigest);

    // Offsets of 50 and 60 seconds make the new dates differ clearly from those of the writes just
    // made.
    touch(file, 50);
    touch(package, 50);
    touch(package + "/TXT.rtf", 60);
    EXPECT_EQ(contentDigestOfItem(file), fileDigest);
    EXPECT_EQ(contentDigestOfItem(package), packageDigest);

    // The first two edits keep the length ("mine" to "mind", "picture" to "picturf"), so a digest
    // made from sizes and names alone would not notice them.
    struct Change {
        const char* name;
        QString path;
        QByteArray bytes;
        QByteArray before;
    } const changes[] = {
        {"a byte of a file", file, "{\\rtf1 mind}", fileDigest},
        {"a picture in a package", package + "/file.tiff", "picturf", packageDigest},
        {"a file added to a package", package + "/file 2.tiff", "", packageDigest},
    };
    for (const Change& c : changes) {
        ASSERT_TRUE(writeFile(c.path, c.bytes));
        // For a path inside the package, the digest of the whole package is what must change.
        const QString item = c.path == file ? file : package;
        EXPECT_NE(contentDigestOfItem(item), c.before) << c.name;
    }
    EXPECT_TRUE(contentDigestOfItem(dir.path() + "/missing.rtf").isEmpty());
}

TEST(ItemContents, ARenameKeepsTheIdentityAndANewFileHasAnother) {
    QTemporaryDir dir;
    const QString before = dir.path() + "/Groceries.rtf";
    const QString after = dir.path() + "/Shopping.rtf";
    ASSERT_TRUE(writeFile(before, "{\\rtf1 milk}"));
    const platform::ItemIdentity identity = identityOfItem(before);
    ASSERT_TRUE(identity.isValid());
    ASSERT_TRUE(QFile::rename(before, after));
    EXPECT_EQ(identityOfItem(after), identity);
    EXPECT_FALSE(identityOfItem(before).isValid());
    // Same path and same bytes as at the start. The renamed file still exists, so the file system
    // cannot give its inode number to this one.
    ASSERT_TRUE(writeFile(before, "{\\rtf1 milk}"));
    EXPECT_NE(identityOfItem(before), identity);
}

} // namespace
