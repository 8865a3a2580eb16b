// Opening reads a note's window state and colour; its text stays in the
// file until something asks for it. Whatever asks (a save, a search, a
// close, an opening) gets the whole text, and a file changed in between is
// taken as it is then.
#include "NotesTestSupport.h"

#include "windowstate/DataModelJSON.h"
#include "platform/documents/ItemContents.h"
#include "platform/documents/VersionStore.h"

#include <QTextBlock>

using namespace notes_test;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class OpenTest : public NotesTest {};

// The window state with the tab at this place along the bottom edge.
QByteArray windowStateAt(double x) {
    return QStringLiteral("{\"anchor\":0,\"windowWidth\":300,\"windowHeight\":400,\"locationX\":%1,\"locationY\":0}")
        .arg(x)
        .toUtf8();
}

double storedLocationX(const QString& path) {
    const auto stored = DataModelJSON::parseObject(readNote(path).info.documentComment.toUtf8());
    return stored ? stored->value("locationX").toDouble() : -1;
}

// Every way a note never opened gets written: its whole text and pictures
// are in the file afterwards, with the window state it has now.
TEST_F(OpenTest, ANoteNeverOpenedIsWrittenWithItsWholeTextAndPictures) {
    enum class Way { Save, Close, CopyBeside };
    const struct {
        const char* name;
        bool package;
        Way way;
    } cases[] = {{"Plain.rtf", false, Way::Save},
                 {"Pictures.rtfd", true, Way::Save},
                 {"Closed.rtf", false, Way::Close},
                 {"ClosedPictures.rtfd", true, Way::Close},
                 {"Copied.rtfd", true, Way::CopyBeside}};
    const QString text = QStringLiteral("Milk, eggs and the long list of everything else");
    for (const auto& c : cases) {
        if (c.package) ASSERT_NO_FATAL_FAILURE(writePackageNote(docPath(c.name), text, windowStateAt(0.25)));
        else ASSERT_TRUE(writeFile(docPath(c.name), noteRtf(text, windowStateAt(0.25), QColor(250, 230, 120))));
    }
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KXDocument* note = document(c.name);
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isTextLoaded()) << "opening reads no text";
        EXPECT_DOUBLE_EQ(note->model()->location().x, 0.25);
        if (!c.package) EXPECT_EQ(note->backgroundColor(), QColor(250, 230, 120)) << "the tab has its colour";
        note->model()->setLocation({0.75, 0}); // the tab moved
        note->model()->setDirty(true);
        QString written = docPath(c.name);
        switch (c.way) {
        case Way::Save: controller->saveThisDocument(note); break;
        case Way::Close: note->close(); break;
        case Way::CopyBeside: written = note->writeCopyBesideFile(); break;
        }
        clock->runPending();
        const ReadNote read = readNote(written);
        ASSERT_TRUE(read.ok);
        EXPECT_TRUE(read.text.startsWith(text)) << read.text.toStdString();
        EXPECT_EQ(read.hasPictures, c.package);
        if (!c.package) EXPECT_EQ(read.info.backgroundColor, QColor(250, 230, 120));
        EXPECT_DOUBLE_EQ(storedLocationX(written), 0.75);
    }
}

TEST_F(OpenTest, SearchFindsTextInNotesNeverOpened) {
    ASSERT_TRUE(writeFile(docPath("Shopping.rtf"), noteRtf("Remember the café au lait", kOwnWindowState)));
    ASSERT_TRUE(writeFile(docPath("Work.rtf"), noteRtf("Quarterly figures", kOwnWindowState)));
    start();
    controller->findNotes(QStringLiteral("CAFE"));
    EXPECT_TRUE(recorder(document("Shopping.rtf"))->calls.contains("expandWithoutMakingKeyWindow"));
    EXPECT_TRUE(recorder(document("Shopping.rtf"))->calls.contains("find 13 4"));
    EXPECT_FALSE(recorder(document("Work.rtf"))->calls.contains("expandWithoutMakingKeyWindow"));
}

// Another program changed the file after start and before the note was first
// opened (the watch has not looked yet): the note shows the file as it is,
// a tab moved meanwhile keeps its new place (written with the new text at
// the next save), and nothing is lost: no copy, no alert, no version, and
// the watch finds nothing more to do.
TEST_F(OpenTest, AFileChangedBeforeTheFirstOpeningShowsTheNewText) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved before" : "not moved");
        const QString name = moved ? "Moved.rtf" : "Still.rtf";
        const QString path = docPath(name);
        ASSERT_TRUE(writeFile(path, noteRtf("old text", windowStateAt(0.25))));
        start();
        KXDocument* note = document(name);
        ASSERT_NE(note, nullptr);
        if (moved) {
            note->model()->setLocation({0.75, 0});
            note->model()->setDirty(true);
        }
        ASSERT_TRUE(writeFile(path, noteRtf("new text from the phone", windowStateAt(0.5))));
        setFileTime(path, 5);
        platform::DocumentError error;
        ASSERT_TRUE(note->loadAttributedString(&error, nullptr)); // as opening its tab does
        EXPECT_EQ(note->model()->attributedString()->toPlainText(), "new text from the phone");
        EXPECT_DOUBLE_EQ(note->model()->location().x, moved ? 0.75 : 0.5);
        EXPECT_EQ(note->fileModificationDate(), platform::Document::modificationDateOfItem(path));
        EXPECT_FALSE(note->hasUnsavedTextEdits());

        outsideChangeSeen();
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_EQ(entries(docsFolder()), QStringList{name});
        EXPECT_EQ(recorder(note)->calls.count("setText"), 0) << "no revert after the note took the change";
        EXPECT_EQ(note->needsSave(), moved);
        controller->saveThisDocument(note); // its next save, whatever asks for it
        clock->runPending();
        EXPECT_EQ(readNote(path).text.trimmed(), "new text from the phone");
        EXPECT_DOUBLE_EQ(storedLocationX(path), moved ? 0.75 : 0.5) << "a moved tab is written with the new text";
        EXPECT_TRUE(platform::VersionStore().versionsOfItem(path).isEmpty());
        controller.reset();
        clock->runPending();
        ASSERT_TRUE(QFile::remove(path));
    }
}

// Text that turns out unreadable when it is first asked for (the head with
// the window state reads; the rest does not) makes the note read-only then,
// and nothing is ever written over the file, nor beside it.
TEST_F(OpenTest, ATextThatCannotBeReadLateIsNeverWritten) {
    const QByteArray head = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}{\\info{\\doccomm \\{\"anchor\":0\\}}}\\f0 kept";
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"CutShort.rtf", head + "{\\b bold and then nothing}{\\i "},
        {"TooDeep.rtf", head + QByteArray(1200, '{') + "deep" + QByteArray(1200, '}') + "}"},
    };
    for (const auto& c : cases) ASSERT_TRUE(writeFile(docPath(c.name), c.contents));
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KXDocument* note = document(c.name);
        ASSERT_NE(note, nullptr);
        note->model()->setLocation({0.6, 0});
        note->model()->setDirty(true);
        EXPECT_FALSE(note->needsSave()) << "asking reads the text, which cannot be written back";
        controller->saveThisDocument(note);
        clock->runPending();
        note->close();
        clock->runPending();
        EXPECT_TRUE(note->isTextReadOnly());
        EXPECT_EQ(readFile(docPath(c.name)), c.contents);
    }
    EXPECT_EQ(entries(docsFolder()).size(), qsizetype(std::size(cases)));
}

// A save asked for while the text still waits reads it first, and refuses
// when it cannot (the text is gone with its package's pictures).
TEST_F(OpenTest, ASaveOfANoteWhosePackageLostItsTextWritesNothing) {
    const QString path = docPath("Album.rtfd");
    ASSERT_NO_FATAL_FAILURE(writePackageNote(path, "pictures of the trip"));
    start();
    KXDocument* note = document("Album.rtfd");
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(QFile::remove(path + "/TXT.rtf")); // a sync half-way
    const QStringList left = entries(path);
    note->model()->setDirty(true);
    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_TRUE(note->isTextReadOnly());
    EXPECT_EQ(entries(path), left);
    EXPECT_EQ(entries(docsFolder()), QStringList{"Album.rtfd"});
}

// A note renamed by another program before it was first opened follows the
// rename, and its text then comes from the new name.
TEST_F(OpenTest, ARenamedNoteReadsItsTextUnderTheNewName) {
    ASSERT_TRUE(writeFile(docPath("Draft.rtf"), noteRtf("the letter", kOwnWindowState)));
    start();
    KXDocument* note = document("Draft.rtf");
    ASSERT_TRUE(QFile::rename(docPath("Draft.rtf"), docPath("Letter.rtf")));
    outsideChangeSeen();
    ASSERT_EQ(document("Letter.rtf"), note);
    EXPECT_EQ(note->model()->attributedString()->toPlainText(), "the letter");
    EXPECT_FALSE(note->isTextReadOnly());
}

// The digests a save records are those of what it wrote, so a new date on
// the same bytes is still no change, and versions compare what is recorded.
TEST_F(OpenTest, ASaveRecordsTheDigestOfWhatItWrote) {
    const QString plain = docPath("Plain.rtf");
    const QString package = docPath("Album.rtfd");
    ASSERT_TRUE(writeFile(plain, noteRtf("text", kOwnWindowState)));
    ASSERT_NO_FATAL_FAILURE(writePackageNote(package, "pictures"));
    start();
    for (const QString& path : {plain, package}) {
        KXDocument* note = document(QFileInfo(path).fileName());
        ASSERT_NE(note, nullptr);
        note->model()->setLocation({0.4, 0});
        note->model()->setDirty(true);
        controller->saveThisDocument(note);
        clock->runPending();
        EXPECT_EQ(note->recordedDigest(), platform::contentDigestOfItem(path)) << path.toStdString();
        EXPECT_TRUE(note->fileHoldsRecordedContents());
    }
}

} // namespace
