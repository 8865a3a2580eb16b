// File versions of saved notes.
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "platform/Paths.h"
#include "platform/Scheduler.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/FileWrapper.h"
#include "platform/documents/VersionStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

using platform::FileWrapper;
using platform::VersionStore;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Runs VersionStore on real files in a temporary folder: a test writes an item, has the store add
// a version, and reads the copy back through the returned path or the list from versionsOfItem.
// SetUp puts the manual clock at a fixed moment and it moves only when a test advances it, so the
// names and dates of versions are predictable. The list runs from oldest to newest, which the
// tests rely on when they index it. Inode numbers tell a file shared with the note from a copy of
// it.
class VersionStoreTest : public testing_support::IsolatedTest {
protected:
    void SetUp() override { clock_->setCurrentDateTime(now_); }
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    static ino_t inode(const QString& p) {
        struct stat st {};
        // Gives 0 when stat fails, for example when nothing is at the path.
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_ino : 0;
    }

    // The milliseconds are not zero because they are part of a version's name: 19:12:00.123
    // becomes 191200.123Z. UTC keeps that name the same in whatever time zone the tests run.
    const QDateTime now_{QDate(2026, 12, 17), QTime(19, 12, 0, 123), QTimeZone::utc()};
    platform::ScopedManualScheduler clock_;
    QTemporaryDir dir_;
};

TEST_F(VersionStoreTest, VersionsAreCopiesNamedByTheirTimeUnderTheVersionsFolder) {
    writeFile(path("Plan.rtf"), "first");
    VersionStore store;
    const QString first = store.addVersionOfItem(path("Plan.rtf"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith(platform::versionsFolder() + "/")) << first.toStdString();
    EXPECT_EQ(QFileInfo(first).fileName(), "20261217T191200.123Z.rtf");

    writeFile(path("Plan.rtf"), "second");
    // The clock has not moved, so the time alone would give the first version's name again. The
    // suffix keeps both.
    const QString sameMoment = store.addVersionOfItem(path("Plan.rtf"));
    EXPECT_EQ(QFileInfo(sameMoment).fileName(), "20261217T191200.123Z-2.rtf");

    const auto versions = store.versionsOfItem(path("Plan.rtf"));
    ASSERT_EQ(versions.size(), 2);
    // A plain sort by file name would put "-2.rtf" before ".rtf", as '-' comes before '.' in
    // ASCII. The list must still have the earlier version first.
    EXPECT_EQ(readFile(versions[0].path), "first");
    EXPECT_EQ(readFile(versions[1].path), "second");
    EXPECT_EQ(versions[0].date, now_);
}

TEST_F(VersionStoreTest, TheNoteKeepsItsVersionsThroughSavesAndRenames) {
    writeFile(path("a.rtf"), "one");
    VersionStore store;
    const QString id = store.identifierForItem(path("a.rtf"));
    store.addVersionOfItem(path("a.rtf"));
    ASSERT_TRUE(FileWrapper::regularFile("two").writeToPath(path("a.rtf"))); // an atomic save
    // The save changes the contents under the same path and the rename below changes the path, so
    // the identifier must outlast both.
    EXPECT_EQ(store.identifierForItem(path("a.rtf")), id);
    ASSERT_TRUE(QFile::rename(path("a.rtf"), path("b.rtf")));
    EXPECT_EQ(store.identifierForItem(path("b.rtf")), id);
    clock_->advance(20);
    store.addVersionOfItem(path("b.rtf"));
    const auto versions = store.versionsOfItem(path("b.rtf"));
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(readFile(versions[1].path), "two");

    writeFile(path("other.rtf"), "x");
    EXPECT_NE(store.identifierForItem(path("other.rtf")), id);
    EXPECT_TRUE(store.versionsOfItem(path("other.rtf")).isEmpty());
}

TEST_F(VersionStoreTest, PackagesAreCopiedWhole) {
    FileWrapper package = FileWrapper::directory();
    package.addRegularFile("TXT.rtf", "text");
    package.addRegularFile("file.tiff", "picture");
    ASSERT_TRUE(package.writeToPath(path("Pics.rtfd")));
    // The store object is a temporary, gone after this statement. The version stays on disk and is
    // read by its path.
    const QString version = VersionStore().addVersionOfItem(path("Pics.rtfd"));
    ASSERT_TRUE(version.endsWith(".rtfd"));
    EXPECT_EQ(readFile(version + "/TXT.rtf"), "text");
    EXPECT_EQ(readFile(version + "/file.tiff"), "picture");
}

TEST_F(VersionStoreTest, LargeFilesOfAPackageAreSharedWithTheNoteAndNotRead) {
    QDir().mkpath(path("Film.rtfd"));
    writeFile(path("Film.rtfd/TXT.rtf"), "text");
    QFile film(path("Film.rtfd/film.mov"));
    // One byte over the limit for sharing. Resizing leaves the write position at 0, so "FILM" goes
    // to the start and the size stays as set.
    ASSERT_TRUE(film.open(QIODevice::WriteOnly) && film.resize(VersionStore::kSharedFileSize + 1) &&
                film.write("FILM") == 4);
    film.close();
    // Each version is added by a store object of its own, so the sharing cannot depend on anything
    // kept in memory between the two calls.
    const QString first = VersionStore().addVersionOfItem(path("Film.rtfd"));
    const QString second = VersionStore().addVersionOfItem(path("Film.rtfd"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    for (const QString& version : {first, second}) {
        EXPECT_EQ(readFile(version + "/TXT.rtf"), "text");
        EXPECT_EQ(QFileInfo(version + "/film.mov").size(), VersionStore::kSharedFileSize + 1);
        // Equal inode numbers mean hard links to one file, which works only while the versions
        // folder and the note are on the same file system.
        EXPECT_EQ(inode(version + "/film.mov"), inode(path("Film.rtfd/film.mov")))
            << "one file on disk, however many versions";
    }
}

TEST_F(VersionStoreTest, OnlyTheNewestFiftyAreKept) {
    writeFile(path("busy.rtf"), "");
    VersionStore store;
    for (int i = 1; i <= 55; ++i) {
        writeFile(path("busy.rtf"), QByteArray::number(i));
        // The clock stands still when i is a multiple of 3, so 3 shares its moment with 2, and 6
        // with 5.
        if (i % 3 != 0) clock_->advance(1.5); // some share a moment and get "-2"
        ASSERT_FALSE(store.addVersionOfItem(path("busy.rtf")).isEmpty());
    }
    const auto versions = store.versionsOfItem(path("busy.rtf"));
    ASSERT_EQ(versions.size(), VersionStore::kMaxVersionsPerItem);
    // Of 55 versions the oldest five go, leaving 6 to 55. The cut falls between 5 and 6, which
    // share a moment, so dropping the right one takes the suffix into account as well as the time.
    EXPECT_EQ(readFile(versions.first().path), "6");
    EXPECT_EQ(readFile(versions.last().path), "55");
    // Counts what is on disk, hidden entries included, so a dropped version must be deleted and
    // not just left out of the list.
    EXPECT_EQ(QDir(QFileInfo(versions.first().path).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              VersionStore::kMaxVersionsPerItem);
}

TEST_F(VersionStoreTest, AMissingItemGivesAnErrorAndNoVersion) {
    platform::DocumentError error;
    EXPECT_TRUE(VersionStore().addVersionOfItem(path("gone.rtf"), &error).isEmpty());
    EXPECT_TRUE(error.isError());
}

} // namespace
