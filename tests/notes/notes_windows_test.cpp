// Notes with their real tab windows: moving a note to the trash, and notes
// whose file could not be read.
#include "NotesTestSupport.h"

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "docked/KXWindowController.h"
#include "notes/KXTextViewWindowController.h"
#include "platform/UserDefaults.h"
#include "platform/documents/FileOperations.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QStandardPaths>

#include <unistd.h>

using namespace notes_test;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class NoteWindowsTest : public NotesTest {
protected:
    void SetUp() override {
        NotesTest::SetUp();
        settings::installDefaults();
        auto& defaults = settings::store();
        defaults.setFloat(0, QLatin1String(Settings::KXFoldAnimationSpeed));
        defaults.setBool(false, QLatin1String(Settings::KXAutoHide));
        useNoteWindows();
    }
    void TearDown() override {
        NotesTest::TearDown();
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static KXWindowController* windows(KXDocument* document) {
        return document ? dynamic_cast<KXWindowController*>(document->windowController()) : nullptr;
    }
    static QStringList trashedFiles() {
        const QString files = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
        return entries(files);
    }
};

// The delete command saves, closes and trashes; nothing writes the note
// again afterwards, so the watch finds nothing to open.
TEST_F(NoteWindowsTest, MoveToTrashLeavesTheNoteInTheTrashOnly) {
    struct Case {
        const char* name;
        bool picture; // the last save turns the note into a package
        const char* trashed;
    } const cases[] = {{"plain note", false, "Gone.rtf"}, {"note gaining a picture", true, "Gone.rtfd"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(docPath("Gone.rtf"), noteRtf("to be thrown away")));
        start();
        KXDocument* note = document("Gone.rtf");
        ASSERT_NE(windows(note), nullptr) << c.name;
        if (c.picture) appendPicture(note->model()->attributedString());
        note->model()->setLocation({0.7, 0});
        note->model()->setDirty(true);
        windows(note)->delete_(nullptr);
        windows(note)->save(); // the application resigning meanwhile
        clock->runPending();
        EXPECT_TRUE(controller->kxDocuments().isEmpty()) << c.name;
        EXPECT_TRUE(entries(docsFolder()).isEmpty()) << c.name;
        outsideChangeSeen();
        EXPECT_TRUE(controller->kxDocuments().isEmpty()) << c.name;
        EXPECT_TRUE(entries(docsFolder()).isEmpty()) << c.name;
        EXPECT_EQ(trashedFiles(), QStringList{c.trashed}) << c.name;
        EXPECT_EQ(readNote(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/" +
                           c.trashed)
                      .hasPictures,
                  c.picture)
            << c.name;
        controller.reset();
        clock->runPending();
        platform::removeItemRecursively(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                        "/Trash");
    }
}

// A note whose text could not be read, its tab moved (so its window state is
// unsaved): it closes at once, keeps its place in memory, and its file is
// never written.
TEST_F(NoteWindowsTest, AReadOnlyNoteWithAMovedTabClosesAndIsNeverWritten) {
    const QByteArray broken = "This is a plain text file, not RTF.";
    ASSERT_TRUE(writeFile(docPath("Broken.rtf"), broken));
    start();
    KXDocument* note = document("Broken.rtf");
    ASSERT_NE(windows(note), nullptr);
    ASSERT_TRUE(note->isTextReadOnly());
    note->expand(nullptr);
    clock->advance(1);
    ASSERT_TRUE(note->model()->isExpanded());
    clock->runPending();
    EXPECT_EQ(alerts.size(), 1) << "opening says why the note is read-only";
    alerts.clear();
    note->model()->setLocation({0.7, 0});
    note->model()->setDirty(true);

    note->collapse(nullptr);
    clock->advance(1);
    EXPECT_FALSE(note->model()->isExpanded()) << "closed without waiting for a save";
    EXPECT_FALSE(windows(note)->isWaitingForSaveToClose());
    EXPECT_EQ(note->model()->location().x, 0.7);
    windows(note)->save(); // the application resigning, or quitting
    clock->runPending();
    EXPECT_TRUE(alerts.isEmpty()) << "nothing is due, so nothing fails";
    EXPECT_TRUE(note->model()->isDirty()) << "the place stays in memory";

    note->close();
    clock->runPending();
    EXPECT_EQ(document("Broken.rtf"), nullptr) << "the document closes";
    EXPECT_EQ(readFile(docPath("Broken.rtf")), broken);
    EXPECT_EQ(entries(docsFolder()), QStringList{"Broken.rtf"});
}

// A file named like a note that cannot be read at all gets its tab with the
// default window state and an empty read-only text. Opening the tab tells
// the user why (naming the file); nothing writes the file: not the end of a
// drag, not resigning, not quitting.
struct UnreadableFileCase {
    const char* name;
    enum Kind { Bytes, Package, NoPermission } kind;
    QByteArray bytes; // of the file, or of the package's only (unreferenced) part
};

class UnreadableNoteWindowsTest : public NoteWindowsTest, public ::testing::WithParamInterface<UnreadableFileCase> {};

TEST_P(UnreadableNoteWindowsTest, GetsATabTellsTheUserAndIsNeverWritten) {
    const UnreadableFileCase& c = GetParam();
    if (c.kind == UnreadableFileCase::NoPermission && geteuid() == 0) {
        GTEST_SKIP() << "root reads a file without permissions";
    }
    const QString path = docPath(c.name);
    const QString file = c.kind == UnreadableFileCase::Package ? path + "/picture.png" : path;
    if (c.kind == UnreadableFileCase::Package) {
        ASSERT_TRUE(QDir().mkpath(path));
    }
    ASSERT_TRUE(writeFile(file, c.bytes));
    if (c.kind == UnreadableFileCase::NoPermission) {
        ASSERT_TRUE(QFile::setPermissions(path, {}));
    }
    setFileTime(path, -100);
    const QDateTime date = QFileInfo(path).lastModified();

    start();
    KXDocument* note = document(c.name);
    ASSERT_NE(windows(note), nullptr) << "the note has its tab";
    ASSERT_NE(windows(note)->headerWindow(), nullptr);
    EXPECT_TRUE(note->isTextReadOnly());
    EXPECT_TRUE(note->model()->attributedString()->isEmpty());
    const auto defaults = DataModel::defaultModelForType(note->fileType());
    EXPECT_DOUBLE_EQ(note->model()->location().x, defaults->location().x);
    EXPECT_EQ(note->model()->anchor(), defaults->anchor());
    EXPECT_TRUE(alerts.isEmpty()) << "nothing is shown at start-up";

    note->expand(nullptr);
    clock->advance(1);
    clock->runPending();
    ASSERT_EQ(alerts.size(), 1) << "opening the tab tells the user";
    EXPECT_TRUE(alerts.first().contains(QFileInfo(path).fileName())) << alerts.first().toStdString();
    note->collapse(nullptr);
    clock->advance(1);
    clock->runPending();

    note->model()->setLocation({0.7, 0});
    note->model()->setDirty(true);
    windows(note)->save(); // what the end of a drag does
    clock->runPending();
    application->active = true;
    controller->applicationWillResignActive();
    clock->runPending();
    windows(note)->save(); // quitting, as on SIGTERM
    controller->flushPendingSaves();
    note->close();
    clock->runPending();
    EXPECT_EQ(document(c.name), nullptr) << "the document closes";
    EXPECT_EQ(alerts.size(), 1) << alerts.join(" | ").toStdString();

    if (c.kind == UnreadableFileCase::NoPermission) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readFile(file), c.bytes);
    EXPECT_EQ(QFileInfo(path).lastModified(), date);
    EXPECT_EQ(entries(docsFolder()), QStringList{c.name});
    if (c.kind == UnreadableFileCase::Package) {
        EXPECT_EQ(entries(path), QStringList{"picture.png"});
    }
}

// A note cut short, stored open: it opens at start-up without a word, and
// the next opening names the part that could not be read.
TEST_F(NoteWindowsTest, APartlyReadNoteStoredOpenSaysWhyOnlyWhenOpenedAgain) {
    const QByteArray cutShort =
        "{\\rtf1\\ansi{\\info{\\doccomm \\{\"expanded\":true,\"detached\":true\\}}}{\\fonttbl\\f0 Helvetica;}"
        "\\f0 kept text\\par more";
    ASSERT_TRUE(writeFile(docPath("Cut.rtf"), cutShort));
    start();
    KXDocument* note = document("Cut.rtf");
    ASSERT_NE(windows(note), nullptr);
    ASSERT_TRUE(note->isTextReadOnly());
    ASSERT_TRUE(note->model()->isExpanded());
    ASSERT_NE(windows(note)->contentWindow(), nullptr);
    clock->runPending();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(" | ").toStdString();

    note->collapse(nullptr);
    clock->advance(1);
    note->expand(nullptr);
    clock->advance(1);
    clock->runPending();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains("Cut.rtf")) << alerts.first().toStdString();
    EXPECT_TRUE(alerts.first().contains("cut short")) << alerts.first().toStdString();
    EXPECT_EQ(readFile(docPath("Cut.rtf")), cutShort);
}

// Opening a clean note reads its file only when the file changed since it
// was last read or written: an unchanged date means the text in memory is
// the file's.
TEST_F(NoteWindowsTest, OpeningACleanNoteReadsItsFileOnlyWhenItChanged) {
    auto rtf = [](const char* text) { return QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 ") + text + "}"; };
    const QString path = docPath("Plain.rtf");
    ASSERT_TRUE(writeFile(path, rtf("first text")));
    start();
    KXDocument* note = document("Plain.rtf");
    ASSERT_NE(windows(note), nullptr);
    auto shown = [&] {
        note->expand(nullptr);
        clock->advance(1);
        clock->runPending();
        const QString text = note->model()->attributedString()->toPlainText();
        note->collapse(nullptr);
        clock->advance(1);
        clock->runPending();
        return text;
    };
    EXPECT_EQ(shown(), "first text");
    // Other bytes under the date the note last read: not read again.
    QFile file(path);
    const QDateTime date = QFileInfo(path).lastModified();
    ASSERT_TRUE(writeFile(path, rtf("other bytes")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(shown(), "first text");
    // Another program's change (a new date) is read when the note opens.
    ASSERT_TRUE(writeFile(path, rtf("changed elsewhere")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(date.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(shown(), "changed elsewhere");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(" | ").toStdString();
}

QByteArray randomBytes() {
    QByteArray bytes;
    quint32 x = 2463534242u; // a fixed xorshift sequence: the same bytes every run
    for (int i = 0; i < 4096; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.append(char(x & 0xff));
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableNoteWindowsTest,
    ::testing::Values(UnreadableFileCase{"Junk.rtf", UnreadableFileCase::Bytes, randomBytes()},
                      UnreadableFileCase{"Empty.rtf", UnreadableFileCase::Bytes, {}},
                      UnreadableFileCase{"NoText.rtfd", UnreadableFileCase::Package, "\x89PNG not really"},
                      UnreadableFileCase{"Locked.rtf", UnreadableFileCase::NoPermission, "{\\rtf1 locked}"}),
    [](const auto& info) { return QFileInfo(info.param.name).completeBaseName().toStdString(); });

} // namespace
