// Notes with their real tab windows: moving a note to the trash, and closing
// a note whose file could not be read.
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

} // namespace
