// Containment, free names, exclusive creation, moves and the trash.
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::DocumentError;
using platform::FileWrapper;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Exercises the free functions of platform/documents/FileOperations.h on a real temporary folder,
// checking both what a call reports and what is on disk afterwards. Each fixture test lays out
// files with writeFile and path, makes the call, then reads contents and folder listings back, so
// an overwritten file or a leftover shows up as a failure. Tables of cases that share the folder
// depend on row order, except where the folder is emptied between rows. The last test builds the
// half-finished states of an interrupted write by hand and lets settleInterruptedWrites sort them
// out.
class FileOperationsTest : public testing_support::IsolatedTest {
protected:
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    // Hidden lets dot files through, and System lets through dangling links and pipes, which QDir
    // would otherwise leave out. Sorting by name allows a direct comparison with a literal list,
    // as long as that list is written in the same order.
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    QTemporaryDir dir_;
};

// The rows pin down what a plain prefix test gets wrong: "/x/Notes Archive" begins with "/x/Notes"
// but is a sibling, ".." has to be resolved before comparing, and the root folder already ends in
// the separator. A folder is not inside itself, letter case counts, and an empty path or folder
// gives false.
TEST(IsInsideFolder, ComparesWholePathComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/x/Notes/a.rtf", "/x/Notes", true},
        {"/x/Notes/sub/a.rtf", "/x/Notes", true},
        {"/x/Notes/a.rtf", "/x/Notes/", true},
        {"/x/Notes Archive/a.rtf", "/x/Notes", false},
        {"/x/Notesa.rtf", "/x/Notes", false},
        {"/x/Notes", "/x/Notes", false},
        {"/x/Notes/", "/x/Notes", false},
        {"/x/Notes/../Other/a.rtf", "/x/Notes", false},
        {"/x/Other/../Notes/a.rtf", "/x/Notes", true},
        {"/x/notes/a.rtf", "/x/Notes", false},
        {"/a.rtf", "/", true},
        {"", "/x/Notes", false},
        {"/x/Notes/a.rtf", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

// Works in both directions: the link may be in the folder argument or in the item's path.
// Comparing cleaned path strings would fail here, since "real" and "alias" differ as text, so the
// links have to be resolved.
TEST_F(FileOperationsTest, IsInsideFolderSeesThroughALinkedFolder) {
    QDir().mkpath(path("real"));
    // The file has to exist on disk, because resolving a link needs a real item at the end of the
    // path.
    writeFile(path("real/a.rtf"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(path("real")).constData(), QFile::encodeName(path("alias")).constData()), 0);
    EXPECT_TRUE(platform::isInsideFolder(path("real/a.rtf"), path("alias")));
    EXPECT_TRUE(platform::isInsideFolder(path("alias/a.rtf"), path("real")));
}

TEST_F(FileOperationsTest, FreePathsCountFromTwoBeforeTheExtension) {
    for (const char* taken : {"a.rtf", "a-2.rtf", "Notes.rtfd", "README", ".hidden", "b.tar.gz"})
        writeFile(path(taken), "x");
    // clang-format off
    struct Case {
        const char* wanted;
        const char* expected;
    } cases[] = {
        {"new.rtf", "new.rtf"},          {"a.rtf", "a-3.rtf"},       {"Notes.rtfd", "Notes-2.rtfd"},
        {"README", "README-2"},          {".hidden", ".hidden-2"},   {"b.tar.gz", "b.tar-2.gz"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(platform::freePathFor(path(c.wanted)), path(c.expected)) << c.wanted;
}

TEST_F(FileOperationsTest, ExclusiveCreationNeverTouchesAnExistingFile) {
    writeFile(path("a.rtf"), "mine");
    DocumentError error;
    // The refusal has to come with the "file exists" code, because a caller can tell a taken name
    // from a real write failure only by that.
    EXPECT_FALSE(platform::createFileExclusively(path("a.rtf"), "theirs", &error));
    EXPECT_EQ(error.code, platform::kFileWriteFileExistsError);
    EXPECT_EQ(readFile(path("a.rtf")), "mine");
    // A dangling link is taken too: creating must not write through it.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(path("target.rtf")).constData(), QFile::encodeName(path("l.rtf")).constData()), 0);
    // An existence check that follows links, such as QFileInfo::exists, calls l.rtf free because
    // its target is missing. An ordinary open for writing would then create target.rtf, which the
    // next line rules out.
    EXPECT_FALSE(platform::createFileExclusively(path("l.rtf"), "x", &error));
    EXPECT_FALSE(QFileInfo::exists(path("target.rtf")));
    // The error object still holds the earlier refusal, so success is judged by the return value
    // alone.
    EXPECT_TRUE(platform::createFileExclusively(path("b.rtf"), "new", &error));
    EXPECT_EQ(readFile(path("b.rtf")), "new");
}

TEST_F(FileOperationsTest, NewItemsTakeTheNextFreeName) {
    writeFile(path("Untitled.rtf"), "first");
    // The rows run in order in one folder, and each item created takes a name away from the later
    // rows. "second" gets -2 because Untitled.rtf exists, "third" then gets -3, and the directory
    // gets -4, since files and folders share one set of names.
    struct Case {
        const char* name;
        FileWrapper contents;
        const char* expected;
    } cases[] = {
        {"Untitled.rtf", FileWrapper::regularFile("second"), "Untitled-2.rtf"},
        {"Untitled.rtf", FileWrapper::regularFile("third"), "Untitled-3.rtf"},
        {"Other.rtf", FileWrapper::regularFile("other"), "Other.rtf"},
        {"Untitled.rtf", FileWrapper::directory(), "Untitled-4.rtf"},
    };
    for (const Case& c : cases) {
        DocumentError error;
        // The return value is the path really used, which can differ from the name asked for, so a
        // caller has to go on with the returned path.
        EXPECT_EQ(platform::createNewItemInFolder(dir_.path(), c.name, c.contents, &error), path(c.expected))
            << c.expected << " " << error.description.toStdString();
    }
    EXPECT_EQ(readFile(path("Untitled.rtf")), "first");
    EXPECT_EQ(readFile(path("Untitled-2.rtf")), "second");
    EXPECT_TRUE(QFileInfo(path("Untitled-4.rtf")).isDir());
}

// Covers a clash of names, a package without a clash and a missing source. The clash is solved by
// numbering the newcomer, so a.rtf arrives as a-2.rtf and the file already in the folder keeps its
// name and contents.
TEST_F(FileOperationsTest, MovingIntoAFolderNeverOverwrites) {
    QDir().mkpath(path("from"));
    QDir().mkpath(path("to"));
    writeFile(path("to/a.rtf"), "already there");
    writeFile(path("from/a.rtf"), "moved");
    QDir().mkpath(path("from/P.rtfd"));
    writeFile(path("from/P.rtfd/TXT.rtf"), "package");

    DocumentError error;
    EXPECT_EQ(platform::moveItemIntoFolder(path("from/a.rtf"), path("to"), &error), path("to/a-2.rtf"));
    EXPECT_EQ(platform::moveItemIntoFolder(path("from/P.rtfd"), path("to"), &error), path("to/P.rtfd"));
    EXPECT_EQ(readFile(path("to/a.rtf")), "already there");
    EXPECT_EQ(readFile(path("to/a-2.rtf")), "moved");
    EXPECT_EQ(readFile(path("to/P.rtfd/TXT.rtf")), "package");
    // An empty source folder shows that the items were moved, not copied.
    EXPECT_TRUE(entries(path("from")).isEmpty());

    // An empty path is the sign of failure, and the code tells a missing source from other causes.
    EXPECT_TRUE(platform::moveItemIntoFolder(path("from/none.rtf"), path("to"), &error).isEmpty());
    EXPECT_EQ(error.code, platform::kFileReadNoSuchFileError);
}

// Unlike moveItemIntoFolder, moveItemToPath looks for no other name: a taken target is an error,
// and both items stay as they are.
TEST_F(FileOperationsTest, MovingToAPathThatIsTakenChangesNothing) {
    writeFile(path("Plan.rtf"), "note");
    QDir().mkpath(path("Plan.rtfd")); // an empty folder: rename(2) alone would replace it
    writeFile(path("Other.rtfd"), "another note");
    struct Case {
        const char* from;
        const char* to;
        bool moved;
    } cases[] = {{"Plan.rtf", "Plan.rtfd", false}, {"Plan.rtf", "Other.rtfd", false}, {"Plan.rtf", "Plan2.rtfd", true}};
    // The row that succeeds has to come last, since it takes Plan.rtf away and the two refusals
    // before it need the source in place.
    for (const Case& c : cases) {
        // A fresh error for each row keeps the code of one refusal from passing for that of the
        // next.
        DocumentError error;
        EXPECT_EQ(platform::moveItemToPath(path(c.from), path(c.to), &error), c.moved) << c.to;
        if (!c.moved) {
            EXPECT_EQ(error.code, platform::kFileWriteFileExistsError) << c.to;
        }
    }
    EXPECT_TRUE(QDir(path("Plan.rtfd")).isEmpty());
    EXPECT_EQ(readFile(path("Other.rtfd")), "another note");
    EXPECT_EQ(readFile(path("Plan2.rtfd")), "note");
    EXPECT_FALSE(platform::itemExistsAtPath(path("Plan.rtf")));
}

TEST_F(FileOperationsTest, MovingAcrossFileSystemsCopiesEverythingThenRemovesTheOriginal) {
    struct stat here {
    }, shm{};
    // rename(2) cannot cross file systems, so the copying path runs only when the two folders are
    // on different devices. Where /dev/shm is missing, read-only or on the same device, the test
    // would prove nothing about copying and is skipped.
    if (::stat(QFile::encodeName(dir_.path()).constData(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    QTemporaryDir other(QStringLiteral("/dev/shm/quiver-move-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    // This file is not moved. It has to be the only entry left in the source folder at the end,
    // which shows that removing the originals touches nothing beside them.
    writeFile(other.path() + "/a.rtf", "in the way");
    QDir().mkpath(other.path() + "/Note.rtfd");
    writeFile(other.path() + "/Note.rtfd/TXT.rtf", "text");
    // The target is relative, so after the move the same link text has to lead to the copy of
    // TXT.rtf in the new package.
    ASSERT_EQ(::symlink("TXT.rtf", QFile::encodeName(other.path() + "/Note.rtfd/link").constData()), 0);
    writeFile(other.path() + "/b.rtf", "plain");
    ::chmod(QFile::encodeName(other.path() + "/b.rtf").constData(), 0640);
    writeFile(path("a.rtf"), "already here");

    DocumentError error;
    EXPECT_EQ(platform::moveItemIntoFolder(other.path() + "/Note.rtfd", dir_.path(), &error), path("Note.rtfd"))
        << error.description.toStdString();
    EXPECT_EQ(platform::moveItemIntoFolder(other.path() + "/b.rtf", dir_.path(), &error), path("b.rtf"));
    EXPECT_EQ(readFile(path("Note.rtfd/TXT.rtf")), "text");
    // symLinkTarget gives an absolute path worked out from where the link now lies, so a link
    // still pointing into the old folder would fail here.
    EXPECT_EQ(QFileInfo(path("Note.rtfd/link")).symLinkTarget(), path("Note.rtfd/TXT.rtf"));
    EXPECT_EQ(readFile(path("b.rtf")), "plain");
    // Mode 0640 lets the group read but not write. Masking with both group bits and expecting only
    // ReadGroup catches a lost bit as well as an added one.
    EXPECT_EQ(QFileInfo(path("b.rtf")).permissions() & (QFile::ReadGroup | QFile::WriteGroup), QFile::ReadGroup);
    EXPECT_EQ(readFile(path("a.rtf")), "already here");
    EXPECT_EQ(entries(other.path()), QStringList{"a.rtf"});
}

TEST_F(FileOperationsTest, TrashingMovesTheItemIntoTheFreedesktopTrash) {
    writeFile(path("old.rtf"), "bye");
    QDir().mkpath(path("Old.rtfd"));
    writeFile(path("Old.rtfd/TXT.rtf"), "bye too");
    // The same lookup as for the user's data folder, so the expected place follows the environment
    // the test runs in.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    // Starting without a trash folder makes the first move create it along with its files and info
    // subfolders. A folder left by an earlier run would hide a failure to do so.
    ASSERT_FALSE(QFileInfo::exists(trash)); // made by the move

    for (const char* name : {"old.rtf", "Old.rtfd"}) {
        DocumentError error;
        // The result is the item's place inside the trash, which can differ from its old name, so
        // the checks below use the returned path.
        const QString inTrash = platform::moveItemToTrash(path(name), &error);
        ASSERT_FALSE(inTrash.isEmpty()) << name << " " << error.description.toStdString();
        EXPECT_TRUE(inTrash.startsWith(trash + "/files/")) << inTrash.toStdString();
        EXPECT_FALSE(platform::itemExistsAtPath(path(name)));
        EXPECT_TRUE(platform::itemExistsAtPath(inTrash));
    }
    // The freedesktop trash pairs each item under files with a record of the same name under info,
    // and file managers need that record to put the item back.
    EXPECT_TRUE(QFileInfo::exists(trash + "/info/old.rtf.trashinfo"));

    DocumentError error;
    // old.rtf went into the trash in the loop, so this second call has no source and must report
    // an error with an empty path.
    EXPECT_TRUE(platform::moveItemToTrash(path("old.rtf"), &error).isEmpty());
    EXPECT_TRUE(error.isError());
}

} // namespace

// What a crash leaves beside a note, and what start-up makes of it: the last
// complete contents stand, once, and nothing of ours stays behind.
TEST_F(FileOperationsTest, InterruptedWritesAreSettledToTheLastCompleteContents) {
    struct Case {
        const char* name;
        std::function<void(const QDir&)> make;
        // Compared with the sorted listing, hidden names included, so a marker or temporary file
        // that stays behind fails the row.
        QStringList left;                    // the folder afterwards
        std::map<QString, QByteArray> holds; // files and what they hold afterwards
    };
    // A fatal assertion needs a function that returns void, and it leaves only this lambda. The
    // set-up goes on after a failed put, though the test is already marked as failed.
    const auto put = [](const QDir& t, const char* name, const char* text) {
        ASSERT_TRUE(writeFile(t.filePath(name), text));
    };
    // clang-format off
    const Case cases[] = {
        {"a new version never put in place goes",
         [&](const QDir& t) { put(t, "Note.rtf", "old"); put(t, ".Note.rtf.new-1a2b.tmp", "half"); },
         {"Note.rtf"}, {{"Note.rtf", "old"}}},
        {"an old version set aside goes back where its place stayed empty",
         [&](const QDir& t) { put(t, ".Note.rtf.old-ff.tmp", "old"); put(t, ".Note.rtf.new-ee.tmp", "new"); },
         {"Note.rtf"}, {{"Note.rtf", "old"}}},
        {"an old version set aside goes once its place is taken",
         [&](const QDir& t) { put(t, "Note.rtf", "new"); put(t, ".Note.rtf.old-ff.tmp", "old"); },
         {"Note.rtf"}, {{"Note.rtf", "new"}}},
        {"a switch whose new form is in place removes the old form",
         [&](const QDir& t) {
             put(t, "Note.rtf", "old form");
             put(t, "Note.rtfd", "new form");
             // The new form is the first argument and the old form the second. An empty result
             // means that no mark was made, and without one the two files would look like
             // unrelated notes.
             ASSERT_FALSE(platform::markReplacement(t.filePath("Note.rtfd"), t.filePath("Note.rtf")).isEmpty());
         },
         {"Note.rtfd"}, {{"Note.rtfd", "new form"}}},
        {"a switch whose new form never landed keeps the old form",
         [&](const QDir& t) {
             put(t, "Note.rtf", "old form");
             // The mark is made while Note.rtfd does not exist, as if the crash came before the
             // new form was put in place. Settling has to drop the mark and keep Note.rtf.
             ASSERT_FALSE(platform::markReplacement(t.filePath("Note.rtfd"), t.filePath("Note.rtf")).isEmpty());
         },
         {"Note.rtf"}, {{"Note.rtf", "old form"}}},
        {"an old form another program wrote since is kept beside the new",
         [&](const QDir& t) {
             put(t, "Note.rtf", "old form");
             put(t, "Note.rtfd", "new form");
             // The mark has to come before the change below, because it is the old form as it was
             // at this moment that counts.
             ASSERT_FALSE(platform::markReplacement(t.filePath("Note.rtfd"), t.filePath("Note.rtf")).isEmpty());
             ::usleep(10000);
             // Written after a short pause, so the time of change differs as well as the size,
             // which goes from 8 to 17 bytes. Removing the file now would lose the other program's
             // work, so both forms stay.
             ASSERT_TRUE(writeFile(t.filePath("Note.rtf"), "changed elsewhere"));
         },
         {"Note.rtf", "Note.rtfd"}, {{"Note.rtf", "changed elsewhere"}}},
        {"hidden files that are not ours stay",
         [&](const QDir& t) { put(t, ".Note.rtf.new-xyz.tmp", "a"); put(t, ".hidden", "b"); put(t, ".x.old-1.tmpl", "c"); },
         {".Note.rtf.new-xyz.tmp", ".hidden", ".x.old-1.tmpl"}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The rows share one folder, so it is emptied first. The listing includes hidden names,
        // which keeps one row's temporary files from being settled in the next.
        for (const QString& name : entries(dir_.path())) platform::removeItemRecursively(path(name));
        c.make(QDir(dir_.path()));
        platform::settleInterruptedWrites(dir_.path());
        EXPECT_EQ(entries(dir_.path()), c.left) << c.name;
        // The last row has no expected contents, so only its names are checked.
        for (const auto& [name, text] : c.holds)
            EXPECT_EQ(readFile(path(name)), text) << c.name << ": " << qPrintable(name);
    }
}
