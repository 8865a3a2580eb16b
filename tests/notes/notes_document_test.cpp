// Note and folder documents: the note file format, RTF <-> RTFD switching,
// unreadable files, failed saves, reverts, closing, search.
#include "NotesTestSupport.h"

#include "notes/NoteSearch.h"
#include "themes/Theme.h"

#include "platform/documents/VersionStore.h"

#include <QTemporaryDir>
#include <QTextCursor>

#include <sys/stat.h>
#include <sys/xattr.h>

using namespace notes_test;
using platform::DocumentError;
using platform::SaveOperation;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// As the macOS text system writes a note: Cocoa header, font and colour
// tables, the window state in the document comment, the background shape.
const char kCocoaNote[] =
    "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n"
    "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
    "{\\colortbl;\\red255\\green255\\blue255;\\red0\\green0\\blue0;}\n"
    "{\\*\\expandedcolortbl;;\\cssrgb\\c0\\c0\\c0;}\n"
    "{\\info\n{\\doccomm "
    "\\{\"anchor\":0,\"windowWidth\":300,\"windowHeight\":400,\"detached\":false,\"expanded\":false,"
    "\"vertical\":false,\"headerPositionX\":0,\"headerPositionY\":0,\"locationX\":0.25,\"locationY\":0,"
    "\"folderStackType\":0,\"ascending\":false,\"screenIndex\":0\\}}}"
    "{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shpfhdr0\\shpbxmargin"
    "\\shpbxignore\\shpbymargin\\shpbyignore\\shpwr0\\shpwrk0\\shpfblwtxt1\\shpz0\\shplid1025"
    "{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}"
    "{\\sp{\\sn fillColor}{\\sv 11788031}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}"
    "{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn bWMode}{\\sv 9}}{\\sp{\\sn fBackground}{\\sv 1}}}}}\n"
    "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
    "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n\n"
    "\\f0\\fs24 \\cf2 Groceries: caf\\'e9, th\\'e9\\\n"
    "and bread}";

// Adds nothing to NotesTest but a name for the cases about single documents. A save or close asked
// of a note is written later, in clock->runPending(), which lets a case change the file or the
// text in between. A revert has done its work when the call returns.
class NoteDocumentTest : public NotesTest {};

// "Unchanged" means the text, the colour and the window state, each read back from the file. The
// bytes are not compared, since the note is written anew.
TEST_F(NoteDocumentTest, CocoaNoteIsReadAndWrittenBackUnchanged) {
    ASSERT_TRUE(writeFile(docPath("Groceries.rtf"), kCocoaNote));
    start();
    KXDocument* note = document("Groceries.rtf");
    ASSERT_NE(note, nullptr);
    const ReadNote before = readNote(docPath("Groceries.rtf"));
    ASSERT_TRUE(before.ok);
    // In the RTF source \'e9 is é in code page 1252, and a backslash at the end of a line is a
    // paragraph break, hence the newline before "and bread".
    EXPECT_EQ(note->model()->attributedString()->toPlainText(), QStringLiteral("Groceries: café, thé\nand bread"));
    EXPECT_EQ(note->model()->windowSize().width, 300);
    EXPECT_EQ(note->model()->windowSize().height, 400);
    EXPECT_DOUBLE_EQ(note->model()->location().x, 0.25);
    ASSERT_TRUE(note->backgroundColor().isValid());
    EXPECT_EQ(note->backgroundColor(), before.info.backgroundColor.value());
    // The title comes from the file name without its ending.
    EXPECT_EQ(note->model()->theme()->title(), QStringLiteral("Groceries"));
    EXPECT_FALSE(note->isTextReadOnly());

    note->model()->setDirty(true);
    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_FALSE(note->model()->isDirty());
    // A single entry shows that the save replaced the file in place, with no second copy or
    // temporary file left over.
    EXPECT_EQ(entries(docsFolder()), QStringList{"Groceries.rtf"});
    const ReadNote after = readNote(docPath("Groceries.rtf"));
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.text, before.text);
    EXPECT_EQ(after.info.backgroundColor, before.info.backgroundColor);
    ASSERT_TRUE(after.info.hasDocumentComment);
    // The comment holds the window state, which is unchanged.
    DataModel reread;
    // Loads the written comment into a fresh model, so the values compared come from the file and
    // not from the open note.
    reread.loadFromJsonString(after.info.documentComment);
    EXPECT_EQ(reread.windowSize().width, 300);
    EXPECT_DOUBLE_EQ(reread.location().x, 0.25);
}

TEST_F(NoteDocumentTest, NoteWithoutColourOrCommentKeepsDefaultsAndWritesNoColour) {
    ASSERT_TRUE(writeFile(docPath("Plain.rtf"), noteRtf("just text")));
    start();
    KXDocument* note = document("Plain.rtf");
    ASSERT_NE(note, nullptr);
    // An invalid colour is how "no colour stored" is told apart from a stored one. The save below
    // must not turn it into a real colour in the file.
    EXPECT_FALSE(note->backgroundColor().isValid());
    EXPECT_EQ(note->model()->theme()->title(), QStringLiteral("Plain"));
    EXPECT_FALSE(note->model()->bookmarkData().isEmpty()); // the note file's own bookmark
    // The note was not marked dirty; a save asked for through the controller writes all the same,
    // as the new document comment shows.
    controller->saveThisDocument(note);
    clock->runPending();
    const ReadNote after = readNote(docPath("Plain.rtf"));
    EXPECT_EQ(after.text, QStringLiteral("just text"));
    EXPECT_FALSE(after.info.backgroundColor.has_value());
    EXPECT_TRUE(after.info.hasDocumentComment);
}

TEST_F(NoteDocumentTest, MismatchedFormAndExtensionAreBothRead) {
    // "rtf" that is a package, "rtfd" that is a plain file.
    QTextDocument doc;
    doc.setPlainText("package text");
    const platform::rtf::RtfdPackage package = platform::rtf::writeRtfd(doc, {});
    // package.files maps names inside the package to their bytes. They are written under a folder
    // ending in ".rtf", so that ending and form disagree.
    QDir().mkpath(docPath("Package.rtf"));
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it)
        ASSERT_TRUE(writeFile(docPath("Package.rtf/" + it.key()), it.value()));
    ASSERT_TRUE(writeFile(docPath("Flat.rtfd"), noteRtf("flat text")));
    start();
    ASSERT_NE(document("Package.rtf"), nullptr);
    ASSERT_NE(document("Flat.rtfd"), nullptr);
    // What lies on disk decides how a note is read: a folder as a package, a plain file as RTF,
    // whatever the ending says.
    EXPECT_EQ(document("Package.rtf")->model()->attributedString()->toPlainText(), QStringLiteral("package text"));
    EXPECT_EQ(document("Flat.rtfd")->model()->attributedString()->toPlainText(), QStringLiteral("flat text"));
    EXPECT_FALSE(document("Package.rtf")->isTextReadOnly());
}

TEST_F(NoteDocumentTest, PictureSwitchesToPackageAndBackWithoutTouchingAnotherNote) {
    ASSERT_TRUE(writeFile(docPath("Plan.rtf"), noteRtf("plan")));
    // Another note that happens to carry the name the switch would use.
    ASSERT_TRUE(writeFile(docPath("Plan.rtfd"), noteRtf("the other note")));
    // Kept to show at the end that the other note has not changed by a single byte through either
    // switch.
    const QByteArray otherBytes = readFile(docPath("Plan.rtfd"));
    start();
    KXDocument* note = document("Plan.rtf");
    ASSERT_NE(note, nullptr);
    RecordingWindowController* window = recorder(note);
    ASSERT_NE(window, nullptr);
    window->openTextView("plan with a picture ");
    // Plain RTF is not used for a note with a picture, so the next save has to switch to the
    // package form.
    appendPicture(window->textView.get());

    note->model()->setDirty(true);
    controller->saveThisDocument(note);
    clock->runPending();
    // "Plan.rtfd" belongs to the other note, so the package takes "Plan-2.rtfd", and "Plan.rtf" is
    // gone because the note now lives in the package.
    EXPECT_EQ(entries(docsFolder()), (QStringList{"Plan-2.rtfd", "Plan.rtfd"}));
    EXPECT_EQ(readFile(docPath("Plan.rtfd")), otherBytes);
    EXPECT_EQ(note->fileType(), kRTFDDocumentType);
    // The document must follow to the new path and type, otherwise the next save would write to
    // the file it has just left.
    EXPECT_EQ(note->filePath(), docPath("Plan-2.rtfd"));
    const ReadNote package = readNote(docPath("Plan-2.rtfd"));
    EXPECT_TRUE(package.ok);
    EXPECT_TRUE(package.hasPictures);
    EXPECT_TRUE(QFileInfo(docPath("Plan-2.rtfd")).isDir());

    // The picture goes: back to RTF, under a free name again.
    removePictures(window->textView.get());
    controller->saveThisDocument(note);
    clock->runPending();
    // The way back starts from the present name, so the note becomes "Plan-2.rtf" and does not
    // return to "Plan.rtf".
    EXPECT_EQ(entries(docsFolder()), (QStringList{"Plan-2.rtf", "Plan.rtfd"}));
    EXPECT_EQ(note->fileType(), kRTFDocumentType);
    EXPECT_EQ(readFile(docPath("Plan.rtfd")), otherBytes);
    const ReadNote flat = readNote(docPath("Plan-2.rtf"));
    EXPECT_FALSE(flat.hasPictures);
    // Only the start is compared, because the typed text ended in a blank in front of the picture.
    EXPECT_TRUE(flat.text.startsWith("plan with a picture"));
}

TEST_F(NoteDocumentTest, ANoteThatAppearsUnderTheNewNameMeanwhileIsNotReplaced) {
    ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("trip")));
    start();
    KXDocument* note = document("Trip.rtf");
    ASSERT_NE(note, nullptr);
    recorder(note)->openTextView("trip with a picture ");
    appendPicture(recorder(note)->textView.get());
    note->model()->setDirty(true);
    controller->saveThisDocument(note); // the new name is chosen now, written later
    // Appears after the name was chosen and before it is written, so checking for a free name when
    // the save is asked is not enough; the write itself must refuse to replace a file.
    ASSERT_TRUE(writeFile(docPath("Trip.rtfd"), noteRtf("synced from another device")));
    const QByteArray synced = readFile(docPath("Trip.rtfd"));
    clock->runPending();
    EXPECT_EQ(readFile(docPath("Trip.rtfd")), synced);
    // A switch that fails must leave the old file in place, as it is then the only copy of the
    // note on disk.
    EXPECT_EQ(readNote(docPath("Trip.rtf")).text, QStringLiteral("trip"));
    EXPECT_EQ(note->filePath(), docPath("Trip.rtf"));
    EXPECT_TRUE(note->model()->isDirty()) << "the text with the picture is still to be saved";

    // The next save takes the next free name.
    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_EQ(note->filePath(), docPath("Trip-2.rtfd"));
    EXPECT_TRUE(readNote(docPath("Trip-2.rtfd")).hasPictures);
    EXPECT_EQ(readFile(docPath("Trip.rtfd")), synced);
    // The old form goes away once the new one has been written under its own name.
    EXPECT_FALSE(QFileInfo::exists(docPath("Trip.rtf")));
}

TEST_F(NoteDocumentTest, APictureAddedWhileASaveWaitsIsNeverWrittenAsPlainRtf) {
    ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("trip")));
    start();
    KXDocument* note = document("Trip.rtf");
    ASSERT_NE(note, nullptr);
    RecordingWindowController* window = recorder(note);
    window->openTextView("trip ");
    note->model()->setDirty(true);
    controller->saveThisDocument(note); // plain RTF is chosen now, written later
    // Comes after the plain form was chosen. Writing the text as plain RTF now would drop the
    // picture, so this save has to give up and leave the file alone.
    appendPicture(window->textView.get());
    clock->runPending();
    EXPECT_EQ(readNote(docPath("Trip.rtf")).text, QStringLiteral("trip"));
    EXPECT_TRUE(note->model()->isDirty()) << "the text with the picture is still to be saved";

    // This save looks at the note afresh, sees the picture and chooses the package. "Trip.rtfd" is
    // free, so no number is added.
    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_EQ(note->filePath(), docPath("Trip.rtfd"));
    EXPECT_TRUE(readNote(docPath("Trip.rtfd")).hasPictures);
}

TEST_F(NoteDocumentTest, SavesAskedBeforeASwitchFollowTheNote) {
    ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("trip")));
    start();
    KXDocument* note = document("Trip.rtf");
    RecordingWindowController* window = recorder(note);
    window->openTextView("trip ");
    appendPicture(window->textView.get());
    // Two saves asked at once: the second must not write "Trip.rtf" again.
    controller->saveThisDocument(note);
    // When this second save runs, the first has already turned the note into "Trip.rtfd". It has
    // to use the path the note has by then, not the one it had when the save was asked for.
    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_EQ(entries(docsFolder()), QStringList{"Trip.rtfd"});
}

// The label, the version key and any other user attribute, and the
// permission bits, go with the note from one form to the other and back.
TEST_F(NoteDocumentTest, SwitchingFormsKeepsTheAttributesAndTheMode) {
    ASSERT_TRUE(writeFile(docPath("Plan.rtf"), noteRtf("plan")));
    // The system calls below take the path as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray native = QFile::encodeName(docPath("Plan.rtf"));
    // Some file systems refuse user attributes. The case is then skipped, since nothing about our
    // own code could be learnt from it.
    if (::setxattr(native.constData(), "user.quiver.label", "5", 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    // An uncommon mode, so that a file made with default permissions cannot pass by chance.
    ASSERT_EQ(::chmod(native.constData(), 0604), 0);
    start();
    KXDocument* note = document("Plan.rtf");
    ASSERT_NE(note, nullptr);
    // Versions are found through this key. If it changed with the form, the note would lose sight
    // of the versions kept before the switch.
    const QString key = platform::VersionStore().identifierForItem(docPath("Plan.rtf"));
    RecordingWindowController* window = recorder(note);
    window->openTextViewOnModel();

    // A folder needs the execute bit to be entered, so the package gets it wherever the file had
    // the read bit: 6 becomes 7, 0 stays 0 and 4 becomes 5, which makes 0604 into 0705. The way
    // back removes those bits again.
    struct Step {
        bool picture;
        const char* name;
        unsigned mode;
    } const steps[] = {{true, "Plan.rtfd", 0705}, {false, "Plan.rtf", 0604}};
    for (const Step& step : steps) {
        if (step.picture) appendPicture(window->textView.get());
        else removePictures(window->textView.get());
        note->model()->setDirty(true);
        controller->saveThisDocument(note);
        clock->runPending();
        ASSERT_EQ(entries(docsFolder()), QStringList{step.name});
        const QByteArray path = QFile::encodeName(docPath(step.name));
        // Filled with zeros because the attribute is stored without an ending zero; the one byte
        // read then forms a proper string for the comparison.
        char label[8] = {};
        EXPECT_EQ(::getxattr(path.constData(), "user.quiver.label", label, sizeof label), 1) << step.name;
        EXPECT_STREQ(label, "5") << step.name;
        EXPECT_EQ(platform::VersionStore().identifierForItem(docPath(step.name)), key) << step.name;
        struct stat st {};
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        // The mask drops the file type bits, which differ between a folder and a plain file.
        EXPECT_EQ(st.st_mode & 07777, step.mode) << step.name;
        EXPECT_EQ(readNote(docPath(step.name)).hasPictures, step.picture) << step.name;
    }
}

// Another program rewrites the old file after the switch was decided and
// before it completed: its text is kept as a version of the note.
TEST_F(NoteDocumentTest, ASwitchKeepsAVersionOfAnOldFileChangedMeanwhile) {
    ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("trip")));
    start();
    KXDocument* note = document("Trip.rtf");
    ASSERT_NE(note, nullptr);
    RecordingWindowController* window = recorder(note);
    window->openTextView("trip ");
    appendPicture(window->textView.get());
    note->model()->setDirty(true);
    controller->saveThisDocument(note);
    // Written after the save was asked for and before it runs, so the file that the switch is
    // about to remove is no longer the one the note read.
    ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("written by the other program")));
    setFileTime(docPath("Trip.rtf"), 5);
    clock->runPending();
    EXPECT_EQ(note->filePath(), docPath("Trip.rtfd"));
    // Collects the versions under the note's new path and, if the old file still exists, its text
    // too. Either place will do, as long as the other program's text can be found somewhere.
    QStringList kept;
    for (const platform::FileVersion& version : platform::VersionStore().versionsOfItem(docPath("Trip.rtfd")))
        kept.append(readNote(version.path).text);
    if (QFileInfo::exists(docPath("Trip.rtf"))) kept.append(readNote(docPath("Trip.rtf")).text);
    EXPECT_TRUE(kept.contains(QStringLiteral("written by the other program"))) << kept.join(" | ").toStdString();
}

// One file that cannot be read as a note. The base name of the file also names the test, so it has
// to be unique.
struct UnreadableCase {
    const char* name;
    QByteArray contents; // empty: an empty package folder
};

class UnreadableNoteTest : public NotesTest, public ::testing::WithParamInterface<UnreadableCase> {};

// An unreadable file may hold something of value, so the note is shown empty and locked, and both
// ways to write, an asked save and the close, must leave the file alone.
TEST_P(UnreadableNoteTest, OpensEmptyReadOnlyAndIsNeverWritten) {
    const UnreadableCase& c = GetParam();
    const QString path = docPath(c.name);
    // A row without contents is made as an empty folder, which by its ending passes for a package
    // but has no text inside.
    if (c.contents.isEmpty()) ASSERT_TRUE(QDir().mkpath(path));
    else ASSERT_TRUE(writeFile(path, c.contents));
    // Taken before the start. An unchanged date at the end shows that the file was not written,
    // which equal bytes alone would not prove.
    const QDateTime date = QFileInfo(path).lastModified();
    start();
    KXDocument* note = document(c.name);
    ASSERT_NE(note, nullptr) << "the note opens all the same";
    EXPECT_TRUE(note->isTextReadOnly());
    EXPECT_TRUE(note->model()->attributedString()->isEmpty());

    // Set by hand to make both the save and the close believe that there is something to write.
    note->model()->setDirty(true);
    controller->saveThisDocument(note);
    clock->runPending();
    note->close();
    clock->runPending();
    if (!c.contents.isEmpty()) EXPECT_EQ(readFile(path), c.contents);
    else EXPECT_TRUE(entries(path).isEmpty());
    EXPECT_EQ(QFileInfo(path).lastModified(), date);
    // The empty text must not turn up in a second file beside the original either.
    EXPECT_EQ(entries(docsFolder()), QStringList{c.name});
}

// The binary row gives its length, 16, because the data contains zero bytes and would otherwise
// end at the first of them.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableNoteTest,
                         ::testing::Values(UnreadableCase{"NotRtf.rtf", "This is a plain text file, not RTF."},
                                           UnreadableCase{"Binary.rtf",
                                                          QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
                                           UnreadableCase{"EmptyPackage.rtfd", {}}),
                         [](const auto& info) { return QFileInfo(info.param.name).completeBaseName().toStdString(); });

// Unlike the files that cannot be read at all, these give up part of their text. It is shown, but
// writing the part back would destroy whatever the reader did not understand.
TEST_F(NoteDocumentTest, NoteCutShortShowsItsTextButIsNeverWritten) {
    struct Case {
        const char* name;
        QByteArray contents;
    };
    // The outer group is opened here and left open, so every row starts out as readable RTF with
    // "kept text".
    const QByteArray head = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 kept text";
    // Each row breaks off differently: the last brace is missing, an inner group stays open, \bin
    // announces far more bytes than follow and so swallows the closing braces as data, or the hex
    // digits of a picture stop midway.
    const Case cases[] = {
        {"NoEnd.rtf", head + "\\par more"},
        {"OpenGroup.rtf", head + "{\\b bold and then nothing}{\\i "},
        {"LongBin.rtf", head + "{\\*\\data\\bin999999 only a few bytes}} and text}"},
        {"HalfPicture.rtf", head + "{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a0000"},
    };
    for (const Case& c : cases) ASSERT_TRUE(writeFile(docPath(c.name), c.contents));
    start();
    for (const Case& c : cases) {
        KXDocument* note = document(c.name);
        ASSERT_NE(note, nullptr) << c.name;
        EXPECT_TRUE(note->model()->attributedString()->toPlainText().startsWith(QStringLiteral("kept text"))) << c.name;
        EXPECT_TRUE(note->isTextReadOnly()) << c.name;
        note->model()->setDirty(true);
        controller->saveThisDocument(note);
        clock->runPending();
        note->close();
        clock->runPending();
        EXPECT_EQ(readFile(docPath(c.name)), c.contents) << c.name;
    }
    // As many entries as rows, so no note was saved as a copy beside its file.
    EXPECT_EQ(entries(docsFolder()).size(), qsizetype(std::size(cases)));
}

TEST_F(NoteDocumentTest, UnreadableNoteKeepsItsWindowStateFromAReadableComment) {
    // A comment, then groups nested beyond what the reader follows.
    QByteArray rtf = "{\\rtf1\\ansi{\\info{\\doccomm \\{\"windowWidth\":321,\"windowHeight\":222,"
                     "\"locationX\":0.5,\"locationY\":0\\}}}";
    // Ten groups more than the reader allows make the text unreadable, whatever the limit is set
    // to.
    rtf += QByteArray(platform::rtf::kMaxGroupDepth + 10, '{');
    rtf += "text";
    ASSERT_TRUE(writeFile(docPath("Deep.rtf"), rtf));
    start();
    KXDocument* note = document("Deep.rtf");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isTextReadOnly());
    // The comment came before the part that could not be read, so its window size is still used
    // although the text is locked.
    EXPECT_EQ(note->model()->windowSize().width, 321);
}

TEST_F(NoteDocumentTest, FailedSaveKeepsDirtyFlagAndTextAndAlertsOnce) {
    ASSERT_TRUE(writeFile(docPath("Draft.rtf"), noteRtf("draft")));
    start();
    KXDocument* note = document("Draft.rtf");
    RecordingWindowController* window = recorder(note);
    window->openTextView("unsaved words");
    note->model()->setDirty(true);
    // The folder goes away under the note: nothing can be written.
    const QString away = docsFolder() + " away";
    // With the whole folder gone, neither the note's file nor a new file next to it can be
    // written.
    ASSERT_TRUE(QDir().rename(docsFolder(), away));
    platform::LogCapture log;
    controller->saveThisDocument(note);
    clock->runPending();
    // The flag has to survive the failure, as it tells that the text still needs saving.
    EXPECT_TRUE(note->model()->isDirty());
    EXPECT_TRUE(log.contains("** saveThisDocument error"));
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("unsaved words"));
    // The save copies the window's text into the model before it writes, so the model holds the
    // new words although the write failed.
    EXPECT_EQ(note->model()->attributedString()->toPlainText(), QStringLiteral("unsaved words"));
    // A save that failed has written nothing, so there is nothing to keep a version of.
    EXPECT_FALSE(controller->isVersioningTimerActive());

    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_EQ(alerts.size(), 1) << "one alert, not one per attempt";

    // With the folder back, the same save goes through without the text being typed again, which
    // shows that nothing was lost in between.
    ASSERT_TRUE(QDir().rename(away, docsFolder()));
    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_FALSE(note->model()->isDirty());
    EXPECT_EQ(readNote(docPath("Draft.rtf")).text, QStringLiteral("unsaved words"));
}

TEST_F(NoteDocumentTest, CloseSavesTheLiveTextBeforeTheWindowsGo) {
    ASSERT_TRUE(writeFile(docPath("Live.rtf"), noteRtf("old text")));
    start();
    KXDocument* note = document("Live.rtf");
    RecordingWindowController* window = recorder(note);
    // The dirty flag is left alone on purpose: the close has to notice by itself that the window's
    // text differs.
    window->openTextView("typed just now");
    note->close();
    clock->runPending();
    // The window's close must come last. If it came before the save, the text view would be gone
    // and the old text would be written.
    EXPECT_EQ(window->calls.last(), QStringLiteral("close"));
    EXPECT_EQ(readNote(docPath("Live.rtf")).text, QStringLiteral("typed just now"));
    EXPECT_EQ(document("Live.rtf"), nullptr);
}

// One row: the state of the note at the moment its file was changed by another program, and the
// text that must win when it is closed.
struct CloseAfterOutsideChangeCase {
    bool dirty;         // the note has changes of its own
    const char* window; // text shown in the open note, or null when closed
    const char* onDisk; // what the file holds after closing
    bool bold = false;  // the shown text was made bold (its characters unchanged)
};

// GoogleTest finds this function through the namespace of its argument and uses it to describe a
// failing row, so it has to stay beside the type.
void PrintTo(const CloseAfterOutsideChangeCase& c, std::ostream* os) {
    *os << (c.dirty ? "dirty" : "clean") << ", window " << (c.window ? c.window : "closed") << (c.bold ? ", bold" : "");
}

class CloseAfterOutsideChangeTest : public NotesTest,
                                    public ::testing::WithParamInterface<CloseAfterOutsideChangeCase> {};

// Another program rewrote the file a moment ago (the watch has not seen it yet).
TEST_P(CloseAfterOutsideChangeTest, OnlyOurOwnChangesAreWrittenOverIt) {
    const CloseAfterOutsideChangeCase& c = GetParam();
    ASSERT_TRUE(writeFile(docPath("Shared.rtf"), noteRtf("as read")));
    start();
    KXDocument* note = document("Shared.rtf");
    ASSERT_NE(note, nullptr);
    // With no window text the note stays closed, and the close has nothing but the model and the
    // dirty flag to go by.
    if (c.window) recorder(note)->openTextView(QString::fromUtf8(c.window));
    if (c.bold) {
        // Selects everything and merges in just the font weight. The characters stay the same, so
        // a comparison of plain text would miss this change.
        QTextCursor all(recorder(note)->textView.get());
        all.select(QTextCursor::Document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        all.mergeCharFormat(bold);
    }
    // Set after the edits, so that the row's value counts whatever the edits may have done to the
    // flag.
    note->model()->setDirty(c.dirty);
    ASSERT_TRUE(writeFile(docPath("Shared.rtf"), noteRtf("newer, from the other device")));
    setFileTime(docPath("Shared.rtf"), 5);
    note->close();
    clock->runPending();
    EXPECT_EQ(document("Shared.rtf"), nullptr);
    EXPECT_EQ(readNote(docPath("Shared.rtf")).text, QString::fromUtf8(c.onDisk));
}

// Text in the window equal to what was read is no change of ours, so the newer file stays. "typed
// just now" wins even though the note is not marked dirty. In the last row the flag alone makes
// the model's text, "as read", replace the file.
INSTANTIATE_TEST_SUITE_P(Table, CloseAfterOutsideChangeTest,
                         ::testing::Values(CloseAfterOutsideChangeCase{false, nullptr, "newer, from the other device"},
                                           CloseAfterOutsideChangeCase{false, "as read",
                                                                       "newer, from the other device"},
                                           CloseAfterOutsideChangeCase{false, "typed just now", "typed just now"},
                                           // Only the attributes changed: still ours, and written.
                                           CloseAfterOutsideChangeCase{false, "as read", "as read", true},
                                           CloseAfterOutsideChangeCase{true, nullptr, "as read"}));

// The opposite of closing: neither the dirty flag nor the changed window text may cause a write.
TEST_F(NoteDocumentTest, DeleteClosesWithoutWriting) {
    ASSERT_TRUE(writeFile(docPath("Keep.rtf"), noteRtf("on disk")));
    const QByteArray bytes = readFile(docPath("Keep.rtf"));
    start();
    KXDocument* note = document("Keep.rtf");
    recorder(note)->openTextView("changed in the window");
    note->model()->setDirty(true);
    note->delete_(nullptr);
    clock->runPending();
    // The file is not removed by this call either; it keeps its old bytes while the note leaves
    // the controller.
    EXPECT_EQ(readFile(docPath("Keep.rtf")), bytes);
    EXPECT_EQ(document("Keep.rtf"), nullptr);
}

TEST_F(NoteDocumentTest, RevertOfADirtyNoteKeepsTheLocalTextBesideIt) {
    ASSERT_TRUE(writeFile(docPath("Shared.rtf"), noteRtf("first")));
    start();
    KXDocument* note = document("Shared.rtf");
    RecordingWindowController* window = recorder(note);
    window->openTextView("my local edit");
    note->model()->setDirty(true);
    // The outside text also brings a red background, so the checks can tell that the colour is
    // taken over along with the words.
    ASSERT_TRUE(writeFile(docPath("Shared.rtf"), noteRtf("their edit", {}, QColor(255, 0, 0))));
    note->revertDocumentToSaved(nullptr);
    EXPECT_FALSE(note->isRevertingDocumentToSaved());
    // The local words go to a new name beside the note before its own file is read again, so
    // neither text is lost.
    EXPECT_EQ(entries(docsFolder()), (QStringList{"Shared-2.rtf", "Shared.rtf"}));
    EXPECT_EQ(readNote(docPath("Shared-2.rtf")).text, QStringLiteral("my local edit"));
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("their edit"));
    EXPECT_EQ(note->backgroundColor(), QColor(255, 0, 0));
    // A revert changes the model, and the window has to be told, or it would go on showing the old
    // title and colour.
    EXPECT_TRUE(window->calls.contains("updateHeaderWindow"));
    EXPECT_TRUE(window->calls.contains("setBackgroundColor"));
    // The local edit now lives in the copy and the note equals its file, so nothing is left to
    // save.
    EXPECT_FALSE(note->model()->isDirty());
}

TEST_F(NoteDocumentTest, RevertOfACleanNoteWritesNoCopy) {
    ASSERT_TRUE(writeFile(docPath("Clean.rtf"), noteRtf("first")));
    start();
    KXDocument* note = document("Clean.rtf");
    // The window shows exactly what was read, so there is no local text worth a copy, even though
    // the note is open.
    recorder(note)->openTextView("first");
    ASSERT_TRUE(writeFile(docPath("Clean.rtf"), noteRtf("second")));
    note->revertDocumentToSaved(nullptr);
    EXPECT_EQ(entries(docsFolder()), QStringList{"Clean.rtf"});
    EXPECT_EQ(recorder(note)->textView->toPlainText(), QStringLiteral("second"));
}

// The file written closed elsewhere, while the note is open here: the note
// takes the text and the stored place, and stays open where it is (its model
// saying so too, or the next click on its tab would open it again).
TEST_F(NoteDocumentTest, RevertOfAnOpenNoteKeepsItOpenWhereItIs) {
    ASSERT_TRUE(writeFile(docPath("Open.rtf"), noteRtf("first")));
    start();
    KXDocument* note = document("Open.rtf");
    note->expand(nullptr);
    recorder(note)->openTextView("first");
    note->model()->setHeaderPosition({400, 300});
    ASSERT_TRUE(writeFile(docPath("Open.rtf"),
                          noteRtf("second", R"({"anchor":0,"locationX":0.75,"locationY":0,"expanded":false,)"
                                            R"("detached":false,"headerPositionX":10,"headerPositionY":20})")));
    note->revertDocumentToSaved(nullptr);
    EXPECT_EQ(recorder(note)->textView->toPlainText(), QStringLiteral("second"));
    // The place, 0.75, is taken from the file. The next two checks go the other way: the note
    // stays expanded at (400, 300) although the file says closed and (10, 20).
    EXPECT_EQ(note->model()->location(), (platform::Point{0.75, 0}));
    EXPECT_TRUE(note->model()->isExpanded());
    EXPECT_EQ(note->model()->headerPosition(), (platform::Point{400, 300}));
}

// A file may be caught half written, so a revert that cannot read it gives up and changes nothing.
// Opening such a file is different: there is no earlier text to keep, and the note comes up empty
// and read-only.
TEST_F(NoteDocumentTest, RevertToUnreadableContentsLeavesTheNoteAsItWas) {
    ASSERT_TRUE(writeFile(docPath("Sync.rtf"), noteRtf("good text")));
    start();
    KXDocument* note = document("Sync.rtf");
    recorder(note)->openTextView("good text");
    ASSERT_TRUE(writeFile(docPath("Sync.rtf"), "half-written garbage"));
    note->revertDocumentToSaved(nullptr);
    EXPECT_EQ(recorder(note)->textView->toPlainText(), QStringLiteral("good text"));
    EXPECT_FALSE(note->isTextReadOnly());
}

TEST_F(NoteDocumentTest, EverySaveStoresTheNewDate) {
    ASSERT_TRUE(writeFile(docPath("Print.rtf"), noteRtf("before")));
    // Dated back, so that the coming save is sure to give the file a different date.
    setFileTime(docPath("Print.rtf"), -100);
    start();
    KXDocument* note = document("Print.rtf");
    recorder(note)->openTextView("after");
    // A save that does not come through the controller (printing, renaming).
    note->saveToURL(note->fileURL(), note->fileType(), SaveOperation::Save, {});
    clock->runPending();
    // The date has to be stored by the save itself, as this one does not pass through the
    // controller. With the old date still stored, the check that follows would take our own file
    // for a changed one and load it over the window's text.
    EXPECT_EQ(note->modificationDate(), platform::Document::modificationDateOfItem(docPath("Print.rtf")));
    outsideChangeSeen();
    EXPECT_FALSE(recorder(note)->calls.contains("setText")) << "our own save is no outside change";
    EXPECT_EQ(recorder(note)->textView->toPlainText(), QStringLiteral("after"));
}

TEST_F(NoteDocumentTest, FolderRecordThatIsNotUtf8DoesNotOpen) {
    const QString path = DefaultFolderDocumentsFolderPath() + "/Bad.kxqvr";
    // The bytes ff and fe never occur in UTF-8, so decoding has to fail before the JSON is looked
    // at.
    ASSERT_TRUE(writeFile(path, QByteArray("{\"anchor\":\xff\xfe}")));
    // The document is used on its own, without start() or the controller, because only the result
    // and the error of reading matter here.
    KXDocument document;
    DocumentError error;
    EXPECT_FALSE(document.initWithContentsOfURL(QUrl::fromLocalFile(path), kFolderDocumentType, &error));
    EXPECT_EQ(error.domain, QString::fromLatin1(platform::kOSStatusErrorDomain));
    EXPECT_EQ(error.code, -4);
}

// The bytes are valid UTF-8 this time, and that is all that opening asks for. Text that is not
// JSON leaves the model at its defaults, with no bookmark and no colour.
TEST_F(NoteDocumentTest, FolderRecordThatIsNotJsonOpensWithDefaults) {
    const QString path = DefaultFolderDocumentsFolderPath() + "/Text.kxqvr";
    ASSERT_TRUE(writeFile(path, "not json at all"));
    KXDocument document;
    DocumentError error;
    ASSERT_TRUE(document.initWithContentsOfURL(QUrl::fromLocalFile(path), kFolderDocumentType, &error));
    ASSERT_NE(document.model(), nullptr);
    EXPECT_TRUE(document.model()->bookmarkData().isEmpty());
    EXPECT_FALSE(document.backgroundColor().isValid());
}

TEST_F(NoteDocumentTest, FolderRecordThatIsNotJsonIsNeverReplacedByTheDefaults) {
    const QString path = DefaultFolderDocumentsFolderPath() + "/Cut.kxqvr";
    // Breaks off inside the bookmark's string. The record therefore opens with defaults, and
    // saving those would wipe out the values that can still be read in the file.
    const QByteArray cutShort("{\"anchor\":2,\"windowWidth\":310,\"bookmarkData\":\"AAAA");
    ASSERT_TRUE(writeFile(path, cutShort));
    start();
    KXDocument* record = document("Cut.kxqvr");
    ASSERT_NE(record, nullptr);
    record->model()->setDirty(true);
    controller->saveThisDocument(record);
    clock->runPending();
    record->close();
    clock->runPending();
    EXPECT_EQ(readFile(path), cutShort);
    // The save and the close are both refused, yet the user is told only once.
    EXPECT_EQ(alerts.size(), 1);

    // A record that reads is written as usual.
    const QString good = DefaultFolderDocumentsFolderPath() + "/Good.kxqvr";
    ASSERT_TRUE(writeFile(good, "{\"anchor\":2}"));
    // The record was added after the start, so the controller has to look for documents again to
    // find it.
    controller->openDocuments();
    clock->runPending();
    ASSERT_NE(document("Good.kxqvr"), nullptr);
    document("Good.kxqvr")->close();
    clock->runPending();
    // Closing alone rewrites a readable record. It is enough that the bytes differ, which shows
    // that the refusal above concerns only records that cannot be read.
    EXPECT_NE(readFile(good), QByteArray("{\"anchor\":2}"));
}

// location and length count UTF-16 units in the original text, as QString does, not in the folded
// text the search compares.
struct FindCase {
    const char* text;
    const char* search;
    int location; // -1: not found
    int length;
};

// Built on the plain GoogleTest fixture, as the search works on two strings and needs neither
// files nor a controller.
class FindNotesTest : public ::testing::TestWithParam<FindCase> {};

// Folding can change the length of a text, so a match has to be mapped back to the characters the
// user sees. In "summer été here" the search "ETE" gives 7 and 3.
TEST_P(FindNotesTest, FindsIgnoringCaseDiacriticsAndWidthInTheOriginalRange) {
    const FindCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const auto found = NoteSearch::find(text, QString::fromUtf8(c.search));
    if (c.location < 0) {
        EXPECT_FALSE(found.has_value());
    } else {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->location, c.location);
        EXPECT_EQ(found->length, c.length);
    }
}

// With separate accents "été" takes five units: e, mark, t, e, mark. The emoji takes two, so
// "Ünïcode" starts at 1 + 2 + 1 + 1 = 5. ß is not turned into "ss", and an empty search finds
// nothing.
INSTANTIATE_TEST_SUITE_P(Table, FindNotesTest,
                         ::testing::Values(FindCase{"summer été here", "ETE", 7, 3},
                                           FindCase{"summer e\xcc\x81te\xcc\x81 here", "été", 7,
                                                    5},                          // decomposed accents
                                           FindCase{"ＡＢＣ wide", "abc", 0, 3}, // full width
                                           FindCase{"Straße", "STRASSE", -1, 0}, // no expansion of ß
                                           FindCase{"naïve café", "CAFE", 6, 4},
                                           FindCase{"x😀y Ünïcode", "unicode", 5, 7}, // surrogates before
                                           FindCase{"nothing here", "absent", -1, 0}, FindCase{"anything", "", -1, 0},
                                           FindCase{"e\xcc\x81", "e", 0, 2})); // the mark goes with its letter

// Long notes are folded a block at a time and searched as they grow; a match
// across a block's edge, or ending at it before a combining mark, is found
// whole.
TEST(NoteSearchLong, MatchesAcrossAndAtTheEdgesOfTheFoldedBlocks) {
    // Padding that puts the matches around offset 2048. After 2046 letters "Café" covers 2046 to
    // 2049; after 2047 letters the e stands at 2047 and its combining mark at 2048.
    const QString pad2046(2046, QLatin1Char('x')), pad2047(2047, QLatin1Char('x'));
    const QString mark = QString::fromUtf8("\xcc\x81");
    struct Case {
        QString text;
        QString search;
        int location; // -1: not found
        int length;
    };
    // The mark belongs to the letter before it, so "e" is found with length 2 and "xe" with length
    // 3. "needles" must fail at the very end of the text, where its last letter is missing. The
    // lone surrogate counts as one unit, which puts "b" at 2.
    const Case cases[] = {
        {pad2046 + QString::fromUtf8("Café tail"), "CAFE", 2046, 4},
        {pad2047 + "e" + mark + "tail", "e", 2047, 2},
        {pad2047 + "e" + mark, "xe", 2046, 3},
        {QString(5000, QLatin1Char('x')) + "Needle", "needle", 5000, 6},
        {QString(5000, QLatin1Char('x')) + "Needle", "needles", -1, 0},
        {QString("a") + QChar(0xD800) + "b", "b", 2, 1}, // a lone surrogate half stays
    };
    for (const Case& c : cases) {
        const auto found = NoteSearch::find(c.text, c.search);
        if (c.location < 0) {
            EXPECT_FALSE(found.has_value()) << c.search.toStdString();
            // Leaves before the lines below, which read a result that this row must not have.
            continue;
        }
        ASSERT_TRUE(found.has_value()) << c.search.toStdString();
        EXPECT_EQ(found->location, c.location) << c.search.toStdString();
        EXPECT_EQ(found->length, c.length) << c.search.toStdString();
    }
}

TEST_F(NoteDocumentTest, FindOpensAMatchingNoteAndClosesAnOpenOneThatDoesNotMatch) {
    ASSERT_TRUE(writeFile(docPath("Summer.rtf"), noteRtf("Notes from the été trip")));
    ASSERT_TRUE(writeFile(docPath("Winter.rtf"), noteRtf("Snow")));
    start();
    KXDocument* summer = document("Summer.rtf");
    KXDocument* winter = document("Winter.rtf");
    // Open from the beginning, so that there is something for the search to close.
    winter->model()->setExpanded(true);
    controller->findNotes("ETE");
    EXPECT_TRUE(recorder(summer)->calls.contains("expandWithoutMakingKeyWindow"));
    // "Notes from the " is 15 characters long, so "été" starts at 15 and covers 3.
    EXPECT_TRUE(recorder(summer)->calls.contains("find 15 3"));
    EXPECT_TRUE(recorder(winter)->calls.contains("collapse"));

    // An empty search closes open docked notes but leaves detached ones.
    summer->model()->setExpanded(true);
    // Both notes are open now and differ only in this flag, so it alone decides which one the
    // empty search closes.
    summer->model()->setDetached(true);
    winter->model()->setExpanded(true);
    // The first search left calls in both lists; without clearing them, the old "collapse" of the
    // Winter note would satisfy the last check.
    recorder(summer)->calls.clear();
    recorder(winter)->calls.clear();
    controller->findNotes("");
    EXPECT_FALSE(recorder(summer)->calls.contains("collapse"));
    EXPECT_TRUE(recorder(winter)->calls.contains("collapse"));
}

} // namespace

namespace {

TEST_F(NoteDocumentTest, ABookmarkInTheNoteNeverRedirectsWrites) {
    // A note whose stored window state names a file elsewhere.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/victim.rtf";
    ASSERT_TRUE(writeFile(outside, "precious"));
    DataModel hostile;
    hostile.setFolderURL(QUrl::fromLocalFile(outside));
    // Makes sure that the stored state really carries a bookmark; without one the rest of the case
    // would prove nothing.
    ASSERT_FALSE(hostile.bookmarkData().isEmpty());
    ASSERT_TRUE(writeFile(docPath("Odd.rtf"), noteRtf("odd", hostile.jsonData())));
    start();
    KXDocument* note = document("Odd.rtf");
    // On opening, the bookmark from the file gives way to the note's own path. The model's URL
    // therefore tells where the note is, not what its contents claim.
    EXPECT_EQ(note->model()->folderURL().toLocalFile(), docPath("Odd.rtf"));
    recorder(note)->openTextView("edited");
    note->model()->setDirty(true);
    controller->saveThisDocument(note);
    // Closing follows at once, so both the save and the close have the chance to write, and
    // neither may reach the outside file.
    note->close();
    clock->runPending();
    EXPECT_EQ(readFile(outside), QByteArray("precious"));
    // Nothing may have been added next to the outside file either, such as a numbered copy or a
    // temporary file.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"victim.rtf"});
    EXPECT_EQ(readNote(docPath("Odd.rtf")).text, QStringLiteral("edited"));
}

} // namespace

namespace {

TEST_F(NoteDocumentTest, ACopyElsewhereLeavesTheNoteDirty) {
    ASSERT_TRUE(writeFile(docPath("Copy.rtf"), noteRtf("on disk")));
    start();
    KXDocument* note = document("Copy.rtf");
    recorder(note)->openTextView("unsaved");
    note->model()->setDirty(true);
    QTemporaryDir elsewhere;
    // SaveTo writes a copy and leaves the document attached to its own file. If it cleared the
    // dirty flag, the note would count as saved while the new words stood only in the copy.
    note->saveToURL(QUrl::fromLocalFile(elsewhere.path() + "/copy.rtf"), kRTFDocumentType, SaveOperation::SaveTo, {});
    clock->runPending();
    EXPECT_EQ(readNote(elsewhere.path() + "/copy.rtf").text, QStringLiteral("unsaved"));
    EXPECT_TRUE(note->model()->isDirty()) << "the note's own file still holds the old text";
    EXPECT_EQ(note->filePath(), docPath("Copy.rtf"));
}

} // namespace
