// Bookmarks: signed path records that resolve to their path, report a file
// that was replaced as stale, and refuse records that were forged, cut short,
// or signed under another installation's key.
#include "windowstate/Bookmark.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class WindowStateBookmark : public testing_support::IsolatedTest {
protected:
    // Only builds the name and creates nothing, so a test makes its own files first. The folder
    // goes away with dir_ when the fixture is destroyed.
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(WindowStateBookmark, ARecordRoundTripsForFilesAndFolders) {
    const QString folder = path("Folder with ünïcode");
    const QString file = path("note.rtf");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(testing_support::writeFile(file, "x"));
    for (const QString& target : {folder, file}) {
        QString error;
        const QByteArray record = Bookmark::create(target, &error);
        ASSERT_FALSE(record.isEmpty()) << error.toStdString();
        const std::optional<Bookmark::Resolution> r = Bookmark::resolve(record);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->path, QDir::cleanPath(target));
        EXPECT_FALSE(r->stale);
    }
}

TEST_F(WindowStateBookmark, RelativePathsAreRecordedAbsolute) {
    ASSERT_TRUE(QDir().mkpath(path("a/b")));
    const QString before = QDir::currentPath();
    // The working directory belongs to the whole process, so it is changed just around create,
    // which has to see "a" to turn "./b/../b" into a/b. It is put back before the first check that
    // could leave the test early.
    ASSERT_TRUE(QDir::setCurrent(path("a")));
    const QByteArray record = Bookmark::create("./b/../b");
    QDir::setCurrent(before);
    const std::optional<Bookmark::Resolution> r = Bookmark::resolve(record);
    ASSERT_TRUE(r.has_value());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which gives the same folder two spellings.
    EXPECT_EQ(QFileInfo(r->path).canonicalFilePath(), QFileInfo(path("a/b")).canonicalFilePath());
    EXPECT_TRUE(QDir::isAbsolutePath(r->path));
}

TEST_F(WindowStateBookmark, ThePathIsStaleWhenItIsGoneOrHoldsAnotherFile) {
    const QString folder = path("Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray record = Bookmark::create(folder);

    // The folder keeps its identity under the new name, but the resolution does not follow it: it
    // still answers the recorded path and marks it stale.
    ASSERT_TRUE(QDir().rename(folder, path("Projects 2")));
    std::optional<Bookmark::Resolution> r = Bookmark::resolve(record);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->stale);
    EXPECT_EQ(r->path, folder);

    // The original still exists as "Projects 2", so the file system cannot give its inode number
    // to this new folder, and the two are sure to differ.
    ASSERT_TRUE(QDir().mkpath(folder));
    r = Bookmark::resolve(record);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->stale);

    // The original back in its place is the same file again.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().rename(path("Projects 2"), folder));
    r = Bookmark::resolve(record);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->stale);
}

// A file written as a sibling and renamed over the old one keeps its path but
// not its inode; the resolution says so, and what stands at the path now.
TEST_F(WindowStateBookmark, TheResolutionTellsAReplacementInPlaceFromAFileThatIsGone) {
    const QString file = path("note.rtf");
    const QString folder = path("note.rtfd");
    ASSERT_TRUE(testing_support::writeFile(file, "first"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray fileRecord = Bookmark::create(file);
    const QByteArray folderRecord = Bookmark::create(folder);

    std::optional<Bookmark::Resolution> r = Bookmark::resolve(fileRecord);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Bookmark::Kind::RegularFile);
    EXPECT_FALSE(r->replacedOnSameDevice);
    r = Bookmark::resolve(folderRecord);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Bookmark::Kind::Directory);
    EXPECT_FALSE(r->replacedOnSameDevice);

    // The new file is written while the old one still exists, so the two cannot share an inode;
    // being siblings, they are on the same device.
    ASSERT_TRUE(testing_support::writeFile(path("note.rtf.new"), "second"));
    // std::rename replaces an existing target, whereas QFile::rename refuses when the new name is
    // taken.
    ASSERT_EQ(std::rename(QFile::encodeName(path("note.rtf.new")).constData(), QFile::encodeName(file).constData()), 0);
    r = Bookmark::resolve(fileRecord);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->stale);
    EXPECT_TRUE(r->replacedOnSameDevice);
    EXPECT_EQ(r->kind, Bookmark::Kind::RegularFile);

    // With nothing at the path the record is stale as before, but there is no replacement to
    // report, so the flag goes back to false and the kind becomes Nothing.
    ASSERT_TRUE(QFile::remove(file));
    r = Bookmark::resolve(fileRecord);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->stale);
    EXPECT_FALSE(r->replacedOnSameDevice);
    EXPECT_EQ(r->kind, Bookmark::Kind::Nothing);
}

TEST_F(WindowStateBookmark, NothingThereCannotBeBookmarked) {
    QString error;
    EXPECT_TRUE(Bookmark::create(path("missing"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(Bookmark::create(QString(), &error).isEmpty());
    // With the slash the path has 5001 characters, more than the 4096 bytes Linux allows for a
    // path.
    EXPECT_TRUE(Bookmark::create("/" + QString(5000, 'x'), &error).isEmpty());
}

TEST_F(WindowStateBookmark, TheKeyIsPrivateAndKept) {
    const QString folder = path("Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray first = Bookmark::create(folder);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(Bookmark::keyPath()).constData(), &st), 0);
    // The mask removes the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, Bookmark::kKeyLength);
    // The same key signs the next record.
    EXPECT_EQ(Bookmark::create(folder), first);
}

TEST_F(WindowStateBookmark, ForgedAndDamagedRecordsDoNotResolve) {
    const QString folder = path("Projects");
    const QString other = path("Secrets");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(other));
    const QByteArray record = Bookmark::create(folder);
    ASSERT_TRUE(Bookmark::resolve(record).has_value());

    // The same record pointing at another path, its signature unchanged.
    QByteArray forged = record;
    // The path is found as plain bytes in the record, which is what lets the test swap it.
    const qsizetype at = forged.indexOf("Projects");
    ASSERT_GE(at, 0);
    // "Secrets/" has 8 bytes like "Projects", so the record keeps its length and the path names a
    // folder that exists. That leaves the unchanged signature as the reason to refuse.
    forged.replace(at, 8, "Secrets/");
    QList<QByteArray> bad{forged};
    // Every single flipped byte.
    for (qsizetype i = 0; i < record.size(); ++i) {
        QByteArray b = record;
        // Exclusive or with 0x40 changes any byte value, so no copy equals the genuine record. The
        // loop runs over the full length, signature included.
        b[i] = char(b[i] ^ 0x40);
        bad << b;
    }
    // Cut short, lengthened, empty, another version, a lying length.
    bad << record.left(record.size() - 1) << record + "x" << QByteArray() << QByteArray(10, '\0');
    QByteArray version = record;
    // A record from create must hold some other value at offset 4, otherwise this copy would be
    // genuine and resolve.
    version[4] = 2;
    bad << version;
    QByteArray length = record;
    length[8] = char(length[8] + 1);
    bad << length;
    for (const QByteArray& b : bad) EXPECT_FALSE(Bookmark::resolve(b).has_value());
}

TEST_F(WindowStateBookmark, RecordsOfAnotherInstallationDoNotResolve) {
    const QString folder = path("Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray record = Bookmark::create(folder);
    {
        // A new configuration folder: a new installation with its own key.
        testing_support::TempXdg other;
        // Refusal is checked twice: before this installation has signed anything, and again after
        // create has given it a key of its own.
        EXPECT_FALSE(Bookmark::resolve(record).has_value());
        ASSERT_FALSE(Bookmark::create(folder).isEmpty());
        EXPECT_FALSE(Bookmark::resolve(record).has_value());
    }
    // Leaving the block ends the other configuration, and the first key must still be there,
    // untouched by the create inside.
    EXPECT_TRUE(Bookmark::resolve(record).has_value());
}

TEST_F(WindowStateBookmark, AKeyFileThatHoldsNoKeyIsReplaced) {
    const QString folder = path("Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Nothing has been signed in this test yet, so the folder of the key may not exist.
    QDir().mkpath(QFileInfo(Bookmark::keyPath()).absolutePath());
    ASSERT_TRUE(testing_support::writeFile(Bookmark::keyPath(), "short"));
    const QByteArray record = Bookmark::create(folder);
    ASSERT_FALSE(record.isEmpty());
    EXPECT_TRUE(Bookmark::resolve(record).has_value());
    EXPECT_EQ(QFileInfo(Bookmark::keyPath()).size(), Bookmark::kKeyLength);
}

TEST_F(WindowStateBookmark, AKeyFileThatCannotBeReadIsKept) {
    // Permission bits do not stop root from reading, so the failure this test needs could not be
    // produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
    const QString folder = path("Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray record = Bookmark::create(folder);
    ASSERT_FALSE(record.isEmpty());
    const QString key = Bookmark::keyPath();
    const QByteArray before = testing_support::readFile(key);
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0), 0);
    // A key that cannot be read differs from one that is damaged: replacing it would make the
    // records already signed with it unresolvable, so create fails and leaves the file alone.
    EXPECT_TRUE(Bookmark::create(folder).isEmpty());
    // The mode has to be restored before the file can be read back and compared.
    ASSERT_EQ(::chmod(QFile::encodeName(key).constData(), 0600), 0);
    EXPECT_EQ(testing_support::readFile(key), before);
    EXPECT_TRUE(Bookmark::resolve(record).has_value());
}

} // namespace
