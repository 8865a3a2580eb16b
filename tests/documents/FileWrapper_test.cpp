// Reading and atomic writing of files and packages.
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "FailingFileSystem.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::DocumentError;
using platform::FileWrapper;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Checks how FileWrapper trees are read from and written to disk, both when the write succeeds and
// when a chosen step of it fails. Most tests write an old item, write a new one over or beside it,
// then read the result back and list the folder to catch temporary leftovers.
// ScopedFailingFileSystem makes a named step fail or turns the exchange of two items off, and it
// is kept in a small scope so that set-up and reading back are not affected. ReadLimits decide
// what reading refuses, loads or leaves on disk.
class FileWrapperTest : public testing_support::IsolatedTest {
protected:
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    // Every entry of the folder, hidden ones included (temporary leftovers show).
    QStringList entries() const {
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The two children let a test see whether a package was replaced as a whole: a mix of old and
    // new, or a picture that should have gone, shows up at once.
    static FileWrapper package(const QByteArray& text, const QByteArray& picture) {
        FileWrapper w = FileWrapper::directory();
        w.addRegularFile("TXT.rtf", text);
        w.addRegularFile("file.tiff", picture);
        return w;
    }
    // Flags of 0 create the attribute or replace its value. The size is passed along, so the value
    // is stored without a closing zero byte.
    static bool setAttribute(const QString& p, const char* name, const QByteArray& value) {
        return ::setxattr(QFile::encodeName(p).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
    }
    // A missing attribute, an unsupported one and a value over 256 bytes all give an empty array,
    // so a test should compare with a value that is not empty.
    static QByteArray attribute(const QString& p, const char* name) {
        char buffer[256];
        const ssize_t n = ::getxattr(QFile::encodeName(p).constData(), name, buffer, sizeof buffer);
        // getxattr adds no closing zero, so the array has to be built from the returned length.
        return n < 0 ? QByteArray() : QByteArray(buffer, n);
    }
    QTemporaryDir dir_;
};

// The link leads out of the package to a file that exists, so a reader or writer that followed it
// would bring "secret" into the tree. The link has to survive as a link with its text unchanged.
TEST_F(FileWrapperTest, PackageRoundTripKeepsChildrenAndLinksWithoutFollowingThem) {
    writeFile(path("outside.txt"), "secret");
    FileWrapper w = package("{\\rtf1 hi}", "TIFFDATA");
    FileWrapper sub = FileWrapper::directory();
    sub.addRegularFile("inner", "x");
    w.addFileWrapper("sub", sub);
    w.addFileWrapper("link", FileWrapper::symbolicLink("../outside.txt"));
    ASSERT_TRUE(w.writeToPath(path("Note.rtfd")));

    DocumentError error;
    const FileWrapper read = FileWrapper::readFromPath(path("Note.rtfd"), &error);
    // Fatal, because the lines below go straight through the children and have nothing to look at
    // if the read failed.
    ASSERT_TRUE(read.isDirectory()) << error.description.toStdString();
    EXPECT_EQ(read.filename(), "Note.rtfd");
    EXPECT_EQ(read.child("TXT.rtf")->regularFileContents(), "{\\rtf1 hi}");
    EXPECT_EQ(read.child("file.tiff")->regularFileContents(), "TIFFDATA");
    EXPECT_EQ(read.child("sub")->child("inner")->regularFileContents(), "x");
    ASSERT_TRUE(read.child("link")->isSymbolicLink());
    EXPECT_EQ(read.child("link")->symbolicLinkDestination(), "../outside.txt");
    // Asking a link for file contents gives nothing, not the bytes of its target.
    EXPECT_TRUE(read.child("link")->regularFileContents().isEmpty());
}

TEST_F(FileWrapperTest, ReadRefusesWhatItMustNotRead) {
    // 2000 bytes against the limit of 1000 set below, while the default limits apply to the rows
    // that pass {}.
    writeFile(path("big.rtf"), QByteArray(2000, 'a'));
    ::mkfifo(QFile::encodeName(path("pipe.rtf")).constData(), 0600);
    QDir().mkpath(path("Deep.rtfd/a/b/c"));
    writeFile(path("Deep.rtfd/a/b/c/TXT.rtf"), "x");
    FileWrapper::ReadLimits small;
    small.maxFileSize = 1000;
    FileWrapper::ReadLimits shallow;
    // The text lies three folders down inside Deep.rtfd, well past a depth of one. Too deep is
    // reported with the same code as too large.
    shallow.maxDepth = 1;

    struct Case {
        const char* name;
        QString path;
        FileWrapper::ReadLimits limits;
        QString domain;
        int code;
    } cases[] = {
        {"missing", path("none.rtf"), {}, platform::kCocoaErrorDomain, platform::kFileReadNoSuchFileError},
        {"too large", path("big.rtf"), small, platform::kCocoaErrorDomain, platform::kFileReadTooLargeError},
        {"pipe", path("pipe.rtf"), {}, platform::kCocoaErrorDomain, platform::kFileReadUnknownError},
        {"too deep", path("Deep.rtfd"), shallow, platform::kCocoaErrorDomain, platform::kFileReadTooLargeError},
    };
    for (const Case& c : cases) {
        DocumentError error;
        // The pipe has no writer, and a plain blocking open for reading would wait forever. The
        // row therefore also checks that the kind of item is looked at before anything waits on
        // it.
        const FileWrapper w = FileWrapper::readFromPath(c.path, c.limits, &error);
        // A refused read gives an invalid wrapper, not a partly filled one, so a caller can test
        // isValid before using it.
        EXPECT_FALSE(w.isValid()) << c.name;
        EXPECT_EQ(error.domain, c.domain) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_FALSE(error.description.isEmpty()) << c.name;
    }
}

TEST_F(FileWrapperTest, AFailedWriteLeavesTheOldItemWholeAndNoLeftovers) {
    // Each row: what is on disk, what is written, the step that fails.
    struct Case {
        const char* name;
        bool oldIsPackage;
        bool newIsPackage;
        // The name of the step that is made to fail. Steps up to the commit or exchange leave the
        // old item untouched, while a failure after it was set aside means it has to be put back.
        const char* failingStep;
        // Without an exchange, a package cannot be swapped in one step and the write has to go by
        // way of setting the old item aside. Only the "aside" rows turn it off.
        bool withoutExchange;
    } cases[] = {
        {"file, contents", false, false, "write", false},
        {"file, its fsync", false, false, "sync", false},
        {"file, commit", false, false, "commit", false},
        {"package, contents", true, true, "write", false},
        {"package, a file's fsync", true, true, "sync", false},
        {"package, its folder's fsync", true, true, "folder", false},
        {"package, exchange", true, true, "exchange", false},
        {"package, new one in", true, true, "aside", true},
        {"file to package", false, true, "exchange", false},
        {"package to file", true, false, "exchange", false},
        {"package to file, new one in", true, false, "aside", true},
    };
    // A full disk and a failing device: the error names the cause.
    for (const int err : {ENOSPC, EIO}) {
        // Eleven rows for each of the two errors, all on the same target name, so each one starts
        // by removing what the last left there.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(std::strerror(err));
            const QString target = path("Note");
            platform::removeItemRecursively(target);
            const FileWrapper old = c.oldIsPackage ? package("old text", "old picture")
                                                   : FileWrapper::regularFile("old");
            // Written before the failing file system is set up, so the old item is complete when
            // the failure comes.
            ASSERT_TRUE(old.writeToPath(target));
            const QStringList before = entries();

            {
                // The inner block limits the failure to this one write. Reading back below and the
                // next row's set-up have to run without it.
                testing_support::ScopedFailingFileSystem failing;
                failing->setExchangeSupported(!c.withoutExchange);
                failing->failAt(c.failingStep, err);
                const FileWrapper fresh = c.newIsPackage ? package("new text", "new picture")
                                                         : FileWrapper::regularFile("new");
                DocumentError error;
                EXPECT_FALSE(fresh.writeToPath(target, &error));
                // A failed system call is reported in the POSIX domain with its errno as the code,
                // unlike refusals such as "file exists", which use the Cocoa codes.
                EXPECT_EQ(error.domain, platform::kPosixErrorDomain);
                EXPECT_EQ(error.code, err);
                EXPECT_TRUE(error.description.endsWith(QString::fromLocal8Bit(std::strerror(err))))
                    << error.description.toStdString();
                // The item is named as the user knows it, not by a temporary name.
                EXPECT_TRUE(error.description.contains(target)) << error.description.toStdString();
                EXPECT_FALSE(error.description.contains(".tmp")) << error.description.toStdString();
            }

            const FileWrapper now = FileWrapper::readFromPath(target);
            if (c.oldIsPackage) {
                // Fatal, because the children are used right after and a plain file has none.
                ASSERT_TRUE(now.isDirectory());
                EXPECT_EQ(now.child("TXT.rtf")->regularFileContents(), "old text");
                EXPECT_EQ(now.child("file.tiff")->regularFileContents(), "old picture");
            } else {
                ASSERT_TRUE(now.isRegularFile());
                EXPECT_EQ(now.regularFileContents(), "old");
            }
            // The listing from before includes hidden names, so a temporary file, or an old item
            // still set aside under another name, makes the two differ.
            EXPECT_EQ(entries(), before);
        }
    }
}

// Covers all four changes between file and package, and repeats the two that start from a package
// without the exchange, where the old folder has to be moved out of the way first.
TEST_F(FileWrapperTest, ASuccessfulWriteReplacesEveryKindOfItem) {
    // clang-format off
    struct Case {
        const char* name;
        bool oldIsPackage;
        bool newIsPackage;
        bool withoutExchange;
    } cases[] = {
        {"file over file", false, false, false},   {"package over package", true, true, false},
        {"package over file", false, true, false}, {"file over package", true, false, false},
        {"package over package, no exchange", true, true, true},
        {"file over package, no exchange", true, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        const QString target = path("Note");
        platform::removeItemRecursively(target);
        ASSERT_TRUE((c.oldIsPackage ? package("old", "old") : FileWrapper::regularFile("old")).writeToPath(target));
        {
            // No step is told to fail here; the object only switches the exchange off for the rows
            // that ask for it.
            testing_support::ScopedFailingFileSystem noExchange;
            noExchange->setExchangeSupported(!c.withoutExchange);
            FileWrapper fresh = c.newIsPackage ? FileWrapper::directory() : FileWrapper::regularFile("new");
            if (c.newIsPackage) fresh.addRegularFile("TXT.rtf", "new"); // the old picture must go
            ASSERT_TRUE(fresh.writeToPath(target)) << c.name;
        }

        const FileWrapper now = FileWrapper::readFromPath(target);
        if (c.newIsPackage) {
            ASSERT_TRUE(now.isDirectory()) << c.name;
            // The old package held TXT.rtf and file.tiff and the new one holds only TXT.rtf. A
            // count of one shows that the package was replaced and not merged.
            EXPECT_EQ(now.fileWrappers().size(), 1u) << c.name;
            EXPECT_EQ(now.child("TXT.rtf")->regularFileContents(), "new") << c.name;
        } else {
            EXPECT_EQ(now.regularFileContents(), "new") << c.name;
        }
        EXPECT_EQ(entries(), QStringList{"Note"}) << c.name;
    }
}

// A replacing write keeps what belongs to the item; a new item made from
// another (a note changing between file and package) takes it over. A
// package takes the search bits its reader needs, a file sheds them.
TEST_F(FileWrapperTest, UserAttributesAndPermissionsOfTheReplacedItemAreKept) {
    struct Case {
        const char* name;
        bool oldIsPackage;
        bool newIsPackage;
        // Such rows go through writeToNewPath, with the old item named as the source of attributes
        // and permissions.
        bool newName; // written under a new name, taking over the old item's
        unsigned oldMode;
        // For a package, each class that may read also gets the search bit, so 0640 becomes 0750.
        // For a file the execute bits go, so 0750 becomes 0640 and 0710 becomes 0600. Where the
        // kind stays the same the mode is unchanged, as with 0604.
        unsigned newMode;
    } cases[] = {{"file", false, false, false, 0640, 0640},
                 {"package", true, true, false, 0750, 0750},
                 {"file to package", false, true, false, 0640, 0750},
                 {"package to file", true, false, false, 0750, 0640},
                 {"new package from a file", false, true, true, 0640, 0750},
                 {"new file from a package", true, false, true, 0710, 0600},
                 {"new file from a file", false, false, true, 0604, 0604}};
    for (const Case& c : cases) {
        const QString old = path("Labelled");
        const QString target = c.newName ? path("Labelled.new") : old;
        platform::removeItemRecursively(old);
        // For rows that write in place this is the same path again and there is nothing left to
        // remove. For the others it clears what an earlier row wrote under the new name.
        platform::removeItemRecursively(target);
        ASSERT_TRUE((c.oldIsPackage ? package("a", "b") : FileWrapper::regularFile("old")).writeToPath(old));
        // Not every file system takes user attributes. Without them the label could not be kept by
        // any write, so the test is skipped instead of failing.
        if (!setAttribute(old, "user.quiver.label", "3")) GTEST_SKIP() << "no user extended attributes here";
        ::chmod(QFile::encodeName(old).constData(), c.oldMode);
        const FileWrapper fresh = c.newIsPackage ? package("c", "d") : FileWrapper::regularFile("new");
        // The third argument names the item whose label and mode are taken over. That item stays
        // where it is, and the target has to be a free name.
        ASSERT_TRUE(c.newName ? fresh.writeToNewPath(target, nullptr, old) : fresh.writeToPath(target)) << c.name;
        EXPECT_EQ(attribute(target, "user.quiver.label"), "3") << c.name;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file
        // type, which the next line checks.
        EXPECT_EQ(st.st_mode & 07777, c.newMode) << c.name;
        EXPECT_EQ(S_ISDIR(st.st_mode), c.newIsPackage) << c.name;
    }
}

// Putting a new file in place by renaming it onto link.rtf would replace the link and leave
// real.rtf old. The write therefore has to work out the target first and replace the item there.
TEST_F(FileWrapperTest, WritingThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
    QDir().mkpath(path("elsewhere"));
    writeFile(path("elsewhere/real.rtf"), "old");
    ASSERT_EQ(::symlink(QFile::encodeName(path("elsewhere/real.rtf")).constData(),
                        QFile::encodeName(path("link.rtf")).constData()),
              0);
    ASSERT_TRUE(FileWrapper::regularFile("new").writeToPath(path("link.rtf")));
    EXPECT_TRUE(QFileInfo(path("link.rtf")).isSymLink());
    EXPECT_EQ(readFile(path("elsewhere/real.rtf")), "new");
}

TEST_F(FileWrapperTest, AReadOnlyFolderFailsTheWriteAndKeepsTheFile) {
    // Root may write to a folder whatever its mode, so the writes below would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    QDir().mkpath(path("locked"));
    writeFile(path("locked/a.rtf"), "old");
    ::chmod(QFile::encodeName(path("locked")).constData(), 0555);
    DocumentError error;
    // The file itself is writable, but a replacement needs a new entry in its folder, and mode
    // 0555 forbids that. These checks are not fatal, so the mode is restored even if one fails and
    // the temporary folder can be removed.
    EXPECT_FALSE(FileWrapper::regularFile("new").writeToPath(path("locked/a.rtf"), &error));
    // The same must hold when the new item is a package, which would have to be built as a folder
    // beside the file.
    EXPECT_FALSE(package("x", "y").writeToPath(path("locked/a.rtf"), &error));
    ::chmod(QFile::encodeName(path("locked")).constData(), 0755);
    EXPECT_EQ(readFile(path("locked/a.rtf")), "old");
    EXPECT_EQ(QDir(path("locked")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"a.rtf"});
}

// writeToNewPath must refuse a taken name at the moment the item is put in place, for files and
// packages alike, and clear away whatever it had prepared.
TEST_F(FileWrapperTest, WritingToANewPathNeverReplacesAnything) {
    writeFile(path("taken.rtf"), "mine");
    QDir().mkpath(path("empty.rtfd")); // rename(2) would replace an empty folder
    struct Case {
        const char* name;
        QString target;
        FileWrapper wrapper;
    } cases[] = {
        {"file over file", path("taken.rtf"), FileWrapper::regularFile("x")},
        {"package over file", path("taken.rtf"), package("x", "y")},
        {"package over empty folder", path("empty.rtfd"), package("x", "y")},
    };
    for (const Case& c : cases) {
        DocumentError error;
        EXPECT_FALSE(c.wrapper.writeToNewPath(c.target, &error)) << c.name;
        EXPECT_EQ(error.code, platform::kFileWriteFileExistsError) << c.name;
    }
    EXPECT_EQ(readFile(path("taken.rtf")), "mine");
    EXPECT_TRUE(QDir(path("empty.rtfd")).isEmpty());
    // Only the two items made at the start remain, so the refused writes left no temporary file or
    // folder.
    EXPECT_EQ(entries(), (QStringList{"empty.rtfd", "taken.rtf"}));
}

// A file over maxLoadedFileSize, or one that no longer fits into maxTotalSize, keeps only its path
// in the tree. Writing then takes it from that path, so the source has to be there until the write
// is done.
TEST_F(FileWrapperTest, LargeFilesInsideAPackageStayOnDiskAndAreCarriedOverAsTheyAre) {
    QDir().mkpath(path("Note.rtfd"));
    const QByteArray big(5000, 'b');
    writeFile(path("Note.rtfd/TXT.rtf"), "{\\rtf1 hi}");
    writeFile(path("Note.rtfd/big.mov"), big);
    ::chmod(QFile::encodeName(path("Note.rtfd/big.mov")).constData(), 0640);
    writeFile(path("Note.rtfd/a.png"), QByteArray(800, 'a'));
    writeFile(path("Note.rtfd/b.png"), QByteArray(800, 'b'));
    FileWrapper::ReadLimits limits;
    limits.maxLoadedFileSize = 1000;
    // The text takes 10 bytes, so with one picture the total is 810 and fits, while both pictures
    // would make 1610.
    limits.maxTotalSize = 1000; // a.png and b.png fit one at a time
    DocumentError error;
    const FileWrapper read = FileWrapper::readFromPath(path("Note.rtfd"), limits, &error);
    ASSERT_TRUE(read.isDirectory()) << error.description.toStdString();
    EXPECT_TRUE(read.child("TXT.rtf")->isContentsLoaded());
    ASSERT_FALSE(read.child("big.mov")->isContentsLoaded());
    EXPECT_EQ(read.child("big.mov")->contentsSourcePath(), path("Note.rtfd/big.mov"));
    // Exactly one picture is loaded. Which one depends on the order of reading, so the test does
    // not fix it.
    EXPECT_NE(read.child("a.png")->isContentsLoaded(), read.child("b.png")->isContentsLoaded());

    // Access and modification time are set a year back. A copy that did not carry the time over
    // would get today's and fail the comparison below.
    const struct timespec lastYear[2] = {{::time(nullptr) - 365 * 86400, 0}, {::time(nullptr) - 365 * 86400, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path("Note.rtfd/big.mov")).constData(), lastYear, 0);
    struct stat original {};
    ::stat(QFile::encodeName(path("Note.rtfd/big.mov")).constData(), &original);
    // A hard link where the file system allows one, else a copy.
    for (const bool linksRefused : {false, true}) {
        const QString target = path(linksRefused ? "Copied.rtfd" : "Linked.rtfd");
        testing_support::ScopedFailingFileSystem failing;
        // With links refused, the write has to fall back to copying the bytes and then setting
        // mode and time itself.
        if (linksRefused) failing->failAt("link");
        ASSERT_TRUE(read.writeToPath(target, &error)) << error.description.toStdString();
        EXPECT_EQ(readFile(target + "/big.mov"), big) << linksRefused;
        // One picture comes from memory and the other from disk, and both have to arrive whole.
        EXPECT_EQ(readFile(target + "/a.png") + readFile(target + "/b.png"),
                  QByteArray(800, 'a') + QByteArray(800, 'b'));
        struct stat carried {};
        ::stat(QFile::encodeName(target + "/big.mov").constData(), &carried);
        EXPECT_EQ(carried.st_mode & 07777, 0640u) << linksRefused;
        EXPECT_EQ(carried.st_mtim.tv_sec, original.st_mtim.tv_sec) << linksRefused;
        if (linksRefused) {
            // A different inode shows that a real copy was made and that the refused link was not
            // used after all.
            EXPECT_NE(carried.st_ino, original.st_ino);
        } else {
            // With a hard link both packages share one file, so mode and time match by themselves.
            // It also means that changing the file in place through one package would change it in
            // the other.
            EXPECT_EQ(carried.st_ino, original.st_ino); // the very same file
        }
    }
    // Gone from disk meanwhile: the write fails and leaves nothing behind.
    QFile::remove(path("Note.rtfd/big.mov"));
    // The bytes still exist through the link in Linked.rtfd, but the tree knows only the path it
    // read from. A missing child has to fail the whole write, not yield a package without it.
    EXPECT_FALSE(read.writeToPath(path("Gone.rtfd"), &error));
    EXPECT_EQ(entries(), (QStringList{"Copied.rtfd", "Linked.rtfd", "Note.rtfd"}));
}

TEST_F(FileWrapperTest, PipesInsideAPackageAreKeptUnopenedOnlyWhenAskedAndNeverWritten) {
    QDir().mkpath(path("Note.rtfd"));
    writeFile(path("Note.rtfd/TXT.rtf"), "{\\rtf1 hi}");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("Note.rtfd/pipe")).constData(), 0600), 0);
    DocumentError error;
    // By default one pipe makes the whole package unreadable, so a caller does not get a tree that
    // silently lacks an item.
    EXPECT_FALSE(FileWrapper::readFromPath(path("Note.rtfd"), &error).isValid());
    EXPECT_EQ(error.code, platform::kFileReadUnknownError);
    FileWrapper::ReadLimits limits;
    // With this set the pipe becomes a special child, known by name but without contents, and the
    // rest of the package can be read.
    limits.keepSpecialItems = true;
    const FileWrapper read = FileWrapper::readFromPath(path("Note.rtfd"), limits, &error);
    ASSERT_TRUE(read.isDirectory());
    EXPECT_TRUE(read.child("pipe")->isSpecial());
    // A tree with a special child cannot be written, because a copy without the pipe would lose it
    // unnoticed.
    EXPECT_FALSE(read.writeToPath(path("Copy.rtfd"), &error));
    // Neither Copy.rtfd nor a temporary folder may remain, although TXT.rtf could have been
    // written before the pipe was reached.
    EXPECT_EQ(entries(), QStringList{"Note.rtfd"});
}

} // namespace
