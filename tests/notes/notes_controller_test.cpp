// The document controller: folders at start, New, importing, the version
// timer, moving the documents folder, the commands on all documents.
#include "NotesTestSupport.h"
#include "FailingFileSystem.h"

#include "settings/Settings.h"
#include "windowstate/Bookmark.h"
#include "windowstate/DataModelJSON.h"
#include "platform/UserDefaults.h"
#include "platform/documents/VersionStore.h"

#include <QTemporaryDir>

using namespace notes_test;
using platform::DocumentError;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// The cases put files on disk, call start(), and then ask the controller to import, save, move
// folders or expand notes. Such requests are queued, so a case calls clock->runPending() before it
// looks at the result, and clock->advance() to bring the version timer due. Results are read from
// the files and kept versions on disk, from the calls that recorder(document) collected, and from
// the alerts list, whose answer is set beforehand in alertAnswer. Settings that should shape the
// start must be stored before start(). Three parameterised fixtures run one body over a table: the
// folder setting, the header size and expand-all.
class ControllerTest : public NotesTest {};

// The texts of the versions kept of a note, oldest first, joined by " | ".
static std::string keptTextsOf(const platform::VersionStore& store, const QString& path) {
    // The text is read out of the version's own copy, so two versions that differ only in colour
    // or window state show up as the same text twice. Nothing kept gives an empty string.
    QStringList texts;
    for (const platform::FileVersion& version : store.versionsOfItem(path)) texts.append(readNote(version.path).text);
    return texts.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(ControllerTest, StartOpensNotesAndFolderRecordsWithTheirDates) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    ASSERT_TRUE(writeFile(docPath("Plan.RTF"), noteRtf("upper case")));
    ASSERT_TRUE(writeFile(docPath("ignored.txt"), "text"));
    // Folder records live in a folder of their own, so this entry shows that start() reads that
    // folder as well as the notes folder.
    ASSERT_TRUE(writeFile(DefaultFolderDocumentsFolderPath() + "/f.kxqvr", "{}"));
    start();
    EXPECT_EQ(documentNames(), (QStringList{"Plan.RTF", "a.rtf", "f.kxqvr"}));
    for (KXDocument* document : controller->kxDocuments()) {
        // The document's date has to match its file from the start; a different date is how a
        // change made by another program is told from our own writing.
        EXPECT_EQ(document->modificationDate(), platform::Document::modificationDateOfItem(document->filePath()));
        EXPECT_NE(recorder(document), nullptr);
    }
    EXPECT_TRUE(controller->folderWatcher()->isWatching());
}

TEST_F(ControllerTest, TheEndingsDecideWhatTakesPartWithoutADotRequired) {
    // clang-format off
    const struct {
        // Only the last letters of the name count: "memo-rtf" and "budgetrtf" pass without a dot,
        // while "rtf.bak" and a name ending in ".tmp" fail although both contain "rtf".
        const char* name;
        bool takesPart;
    } cases[] = {{"Notes.RTFD", true}, {"memo-rtf", true}, {"budgetrtf", true}, {"a.kxqvr", true},
                 {"Notes.txt", false}, {"rtf.bak", false}, {".Plan.rtf.new-1a.tmp", false}};
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(KXDocumentController::hasSupportedExtension(c.name), c.takesPart) << c.name;

    // A folder record lying in the documents folder is opened with the notes.
    ASSERT_TRUE(writeFile(docPath("Stray.kxqvr"), "{\"anchor\":1}"));
    start();
    ASSERT_NE(document("Stray.kxqvr"), nullptr);
    // The record lies among the notes here, so its type can only have come from its ending, not
    // from the folder it was found in.
    EXPECT_EQ(document("Stray.kxqvr")->fileType(), kFolderDocumentType);
}

// One row of the folder table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct FolderSettingCase {
    const char* name;
    int kind; // 0 no bookmark, 1 folder, 2 missing folder (made), 3 a file
    // True when the controller must end up on the chosen path, false when it must fall back to the
    // default folder.
    bool usesChosen;
};

class DocumentsFolderSettingTest : public NotesTest, public ::testing::WithParamInterface<FolderSettingCase> {};

TEST_P(DocumentsFolderSettingTest, ChosenFolderOrDefault) {
    const FolderSettingCase& c = GetParam();
    const QString chosen = xdg_->root() + "/Chosen";
    // Kind 2 needs the folder at this point too: the bookmark is taken while the folder exists,
    // and the folder is removed afterwards.
    if (c.kind == 1 || c.kind == 2) QDir().mkpath(chosen);
    if (c.kind == 3) writeFile(chosen, "a file");
    if (c.kind != 0)
        settings::store().setObject(Bookmark::create(chosen), Settings::KXDocumentControllerDocumentsFolderPath);
    // Removed after the bookmark is stored and before start(), so the controller meets a setting
    // that names a folder no longer there. The isDir() check below then proves it was made again.
    if (c.kind == 2) QDir(chosen).removeRecursively();
    start();
    EXPECT_EQ(controller->documentsFolderPath(), c.usesChosen ? chosen : DefaultDocumentsFolderPath());
    EXPECT_TRUE(QFileInfo(controller->documentsFolderPath()).isDir());
    // The default folder has to exist in the rows that use the chosen one as well.
    EXPECT_TRUE(QFileInfo(DefaultDocumentsFolderPath()).isDir());
    EXPECT_TRUE(QFileInfo(controller->qvrFolderPath()).isDir());
}

INSTANTIATE_TEST_SUITE_P(Table, DocumentsFolderSettingTest,
                         ::testing::Values(FolderSettingCase{"NoBookmark", 0, false},
                                           FolderSettingCase{"Folder", 1, true},
                                           FolderSettingCase{"MissingFolderIsMade", 2, true},
                                           FolderSettingCase{"FileMeansDefault", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The setting before the start, the size the controller reports, and the setting afterwards. The
// last two are separate because a value out of range is corrected in the stored setting too, not
// just when it is read.
struct HeaderSizeCase {
    qint64 stored;
    double applied;
    qint64 storedAfter;
};

class HeaderSizeTest : public NotesTest, public ::testing::WithParamInterface<HeaderSizeCase> {};

// The accepted range is 0 to 100 with both ends included. A stored 101 gives a header size of 100
// and leaves 100 in the settings; -1 does the same, while 0 and 50 are left alone.
TEST_P(HeaderSizeTest, OutOfRangeBecomes100) {
    settings::store().setInteger(GetParam().stored, Settings::HeaderWindowSize);
    start();
    EXPECT_DOUBLE_EQ(controller->headerSize(), GetParam().applied);
    EXPECT_EQ(settings::store().integerForKey(Settings::HeaderWindowSize), GetParam().storedAfter);
}

// 0 and 100 test the ends of the range, -1 and 101 the first values outside it.
INSTANTIATE_TEST_SUITE_P(Table, HeaderSizeTest,
                         ::testing::Values(HeaderSizeCase{0, 0, 0}, HeaderSizeCase{50, 50, 50},
                                           HeaderSizeCase{100, 100, 100}, HeaderSizeCase{101, 100, 100},
                                           HeaderSizeCase{-1, 100, 100}));

// The second New finds "Untitled.rtf" taken and moves on to "-2". In the sorted listing
// "Untitled-2.rtf" comes first because "-" sorts before ".".
TEST_F(ControllerTest, NewTwiceMakesUntitledAndUntitled2EachOpened) {
    start();
    controller->newDocument(nullptr);
    // Run before the second New, so that the first note's file exists when the second name is
    // chosen.
    clock->runPending();
    controller->newDocument(nullptr);
    clock->runPending();
    EXPECT_EQ(entries(docsFolder()), (QStringList{"Untitled-2.rtf", "Untitled.rtf"}));
    for (const char* name : {"Untitled.rtf", "Untitled-2.rtf"}) {
        KXDocument* note = document(name);
        ASSERT_NE(note, nullptr) << name;
        EXPECT_TRUE(recorder(note)->calls.contains("expand")) << name;
        EXPECT_TRUE(note->modificationDate().isValid());
        // A new note carries its document comment from the first write, so it already has the
        // place where window state is stored.
        EXPECT_TRUE(readNote(docPath(name)).info.hasDocumentComment);
    }
}

TEST_F(ControllerTest, ImportMovesTheFileInWhenTheUserAgrees) {
    start();
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/Recipe.rtf";
    ASSERT_TRUE(writeFile(outside, noteRtf("soup")));
    // Takes the name the imported file would like to have, which forces the import to choose
    // "Recipe-2.rtf" and leave this note untouched.
    ASSERT_TRUE(writeFile(docPath("Recipe.rtf"), noteRtf("another recipe")));
    // Must be set before the request, since the import question is answered with it when it comes
    // up.
    alertAnswer = KXAlertResponse::Default;
    KXDocument* opened = nullptr;
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(outside), true,
                                              [&](platform::Document* d, bool, const DocumentError&) {
                                                  // A null document, or one of another class, leaves
                                                  // the pointer null, as does a callback that never
                                                  // runs; the assertion below catches all three.
                                                  opened = qobject_cast<KXDocument*>(d);
                                              });
    clock->runPending();
    EXPECT_EQ(alerts, QStringList{platform::localizedString("Import")});
    // The file is moved, not copied: nothing may stay at the old place.
    EXPECT_FALSE(QFileInfo::exists(outside));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->filePath(), docPath("Recipe-2.rtf"));
    EXPECT_EQ(readNote(docPath("Recipe.rtf")).text, QStringLiteral("another recipe"));
}

TEST_F(ControllerTest, ImportCancelledMovesNothing) {
    start();
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + "/Recipe.rtf";
    ASSERT_TRUE(writeFile(outside, noteRtf("soup")));
    alertAnswer = KXAlertResponse::Alternate;
    // Needed because the expectations inside the callback would go unnoticed if it were never
    // called.
    bool called = false;
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(outside), true,
                                              [&](platform::Document* d, bool wasOpen, const DocumentError& error) {
                                                  called = true;
                                                  EXPECT_EQ(d, nullptr);
                                                  EXPECT_FALSE(wasOpen);
                                                  // Cancelling is not a failure: the callback gets no
                                                  // document and no error, and a caller has to expect
                                                  // both at once.
                                                  EXPECT_FALSE(error.isError());
                                              });
    clock->runPending();
    EXPECT_TRUE(called);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(entries(docsFolder()).isEmpty());
}

// The other folder's path is the documents folder's path plus " Archive", so it starts with the
// same characters. A plain prefix comparison would take "Old.rtf" for a note inside; the path has
// to match up to a folder boundary.
TEST_F(ControllerTest, AFolderThatOnlySharesThePrefixIsOutside) {
    start();
    const QString lookalike = docsFolder() + " Archive";
    QDir().mkpath(lookalike);
    ASSERT_TRUE(writeFile(lookalike + "/Old.rtf", noteRtf("old")));
    alertAnswer = KXAlertResponse::Alternate;
    // No callback is passed; the outcome is read from the alerts and from the list of documents.
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(lookalike + "/Old.rtf"), true, {});
    clock->runPending();
    EXPECT_EQ(alerts.size(), 1) << "asked to import, not opened in place";
    EXPECT_EQ(document("Old.rtf"), nullptr);
}

// A file another program wrote (no window state of ours) is kept as a version
// before the first save replaces it, whatever the version timing; a note of
// our own is not, and neither save after the first keeps another.
TEST_F(ControllerTest, TheFirstSaveOverAnotherProgramsFileKeepsItsOriginal) {
    // This file has no document comment at all, which is one way to recognise that another program
    // wrote it.
    const QByteArray foreign = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}{\\stylesheet{\\s1 Heading;}}"
                               "\\trowd\\cellx2000\\cellx4000 a\\cell b\\cell\\row\\par}";
    // Here a comment exists but is no window state, so the mere presence of a comment must not
    // make the file count as ours.
    const QByteArray commentNotOurs = "{\\rtf1\\ansi{\\info{\\doccomm reviewed by Ann}}text}";
    ASSERT_TRUE(writeFile(docPath("word.rtf"), foreign));
    ASSERT_TRUE(writeFile(docPath("commented.rtf"), commentNotOurs));
    ASSERT_TRUE(writeFile(docPath("own.rtf"), noteRtf("own", kOwnWindowState)));
    start();
    platform::VersionStore store;
    // The first round replaces the other programs' files, the second finds files we wrote. A count
    // of one at the end shows that only the first round kept a version.
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"word.rtf", "commented.rtf", "own.rtf"}) {
            KXDocument* note = document(name);
            ASSERT_NE(note, nullptr) << name;
            note->model()->setDirty(true);
            controller->saveThisDocument(note);
        }
        // The clock is run but not advanced, so the 20 s version timer never comes due and the
        // versions counted below cannot come from it.
        clock->runPending();
    }
    ASSERT_EQ(store.versionsOfItem(docPath("word.rtf")).size(), 1);
    // Compared byte for byte: the version has to be the file as it was found, not a rendering of
    // what we read from it.
    EXPECT_EQ(readFile(store.versionsOfItem(docPath("word.rtf")).first().path), foreign);
    ASSERT_EQ(store.versionsOfItem(docPath("commented.rtf")).size(), 1);
    EXPECT_EQ(readFile(store.versionsOfItem(docPath("commented.rtf")).first().path), commentNotOurs);
    EXPECT_TRUE(store.versionsOfItem(docPath("own.rtf")).isEmpty());
    EXPECT_NE(readFile(docPath("word.rtf")), foreign) << "the note was written";
}

TEST_F(ControllerTest, VersionTimerRestartsOnEverySaveAndWaitsForInactivity) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a", kOwnWindowState)));
    ASSERT_TRUE(writeFile(docPath("b.rtf"), noteRtf("b", kOwnWindowState)));
    start();
    KXDocument* a = document("a.rtf");
    KXDocument* b = document("b.rtf");
    platform::VersionStore store;
    controller->saveThisDocument(a);
    clock->runPending();
    clock->advance(10);
    // This save, 10 s after the first, starts the 20 s wait again. After another 19.9 s the clock
    // stands at 29.9 s and the timer is due at 30 s.
    controller->saveThisDocument(b);
    clock->runPending();
    clock->advance(19.9);
    EXPECT_TRUE(controller->isVersioningTimerActive()) << "due 20 s after the second save";
    // Active the whole time: the timer keeps re-arming, no version.
    clock->advance(100);
    EXPECT_TRUE(controller->isVersioningTimerActive());
    EXPECT_TRUE(store.versionsOfItem(a->filePath()).isEmpty());
    // The timer has been re-arming every 20 s, so one more wait of 20 s is sure to reach a firing
    // that finds the application inactive.
    application->active = false;
    clock->advance(20);
    EXPECT_EQ(store.versionsOfItem(a->filePath()).size(), 1);
    EXPECT_EQ(store.versionsOfItem(b->filePath()).size(), 1);
    // Once the versions are kept the timer is not armed again; a further 100 s must leave the
    // counts as they are.
    EXPECT_FALSE(controller->isVersioningTimerActive());
    clock->advance(100);
    EXPECT_EQ(store.versionsOfItem(a->filePath()).size(), 1) << "no timer until the next save";
}

TEST_F(ControllerTest, VersionOnlyForDocumentsSavedSinceTheLastVersions) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a", kOwnWindowState)));
    ASSERT_TRUE(writeFile(docPath("b.rtf"), noteRtf("b", kOwnWindowState)));
    start();
    // Inactive from the outset, so the first firing keeps versions instead of re-arming.
    application->active = false;
    platform::VersionStore store;
    controller->saveThisDocument(document("a.rtf"));
    clock->runPending();
    clock->advance(20);
    controller->saveThisDocument(document("b.rtf"));
    clock->runPending();
    clock->advance(20);
    EXPECT_EQ(store.versionsOfItem(docPath("a.rtf")).size(), 1);
    EXPECT_EQ(store.versionsOfItem(docPath("b.rtf")).size(), 1);
}

// The end of every tab drag, flick or resize saves the note. A save that
// changed only the window state keeps no new version, so moving a tab around
// never pushes older texts out of the fifty versions kept; a new text or
// colour still keeps one.
TEST_F(ControllerTest, FiftyTabMovesKeepTheOlderTextVersions) {
    ASSERT_TRUE(writeFile(docPath("Plan.rtf"), noteRtf("first draft", kOwnWindowState)));
    start();
    application->active = false;
    KXDocument* note = document("Plan.rtf");
    ASSERT_NE(note, nullptr);
    platform::VersionStore store;
    // One whole cycle: save, write, and wait until the timer has fired. With a shorter wait
    // several saves would share one firing, and the count of versions would say nothing about each
    // single save.
    auto saveAndWait = [&] {
        note->model()->setDirty(true);
        controller->saveThisDocument(note);
        clock->runPending();
        clock->advance(20);
    };
    auto keptTexts = [&] { return keptTextsOf(store, docPath("Plan.rtf")); };
    saveAndWait();
    // The new text goes into the note's window; the save picks it up from there.
    recorder(note)->openTextView("second draft");
    saveAndWait();
    ASSERT_EQ(keptTexts(), "first draft | second draft");

    // Moves the tab from 0.01 to 0.5 in steps of 0.01. Each step changes nothing but the window
    // state, and the last value is looked for in the file below.
    for (int move = 1; move <= 50; ++move) {
        note->model()->setLocation({move / 100.0, 0});
        saveAndWait();
    }
    EXPECT_EQ(keptTexts(), "first draft | second draft");
    // The window state is stored as JSON in the note's document comment, so the saved place is
    // read back from the file and not from the model.
    const auto stored = DataModelJSON::parseObject(readNote(docPath("Plan.rtf")).info.documentComment.toUtf8());
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->value("locationX").toDouble(), 0.5) << "the moves themselves are saved";

    note->setBackgroundColor(QColor(255, 255, 0));
    saveAndWait();
    recorder(note)->openTextView("third draft");
    saveAndWait();
    // "second draft" stands twice: the copy in the old colour, then the copy kept because the
    // background became yellow.
    EXPECT_EQ(keptTexts(), "first draft | second draft | second draft | third draft");
}

// The version decision compares what the note last wrote with the newest
// version; a version kept by another path (another program's change, kept
// before our save replaced it) is the newest one from then on, so the note's
// own text is kept again after it.
TEST_F(ControllerTest, AVersionOfAnOutsideChangeIsTheNewestTheNextDecisionComparesWith) {
    const QString path = docPath("Plan.rtf");
    ASSERT_TRUE(writeFile(path, noteRtf("mine", kOwnWindowState)));
    start();
    application->active = false;
    KXDocument* note = document("Plan.rtf");
    ASSERT_NE(note, nullptr);
    platform::VersionStore store;
    // Changes only the tab's place, so whether a version is kept depends on the text of the newest
    // version alone.
    auto moveAndSave = [&](double x) {
        note->model()->setLocation({x, 0});
        note->model()->setDirty(true);
        controller->saveThisDocument(note);
        clock->runPending();
        clock->advance(20);
    };
    auto keptTexts = [&] { return keptTextsOf(store, path); };
    moveAndSave(0.2);
    moveAndSave(0.3);
    ASSERT_EQ(keptTexts(), "mine");
    // Another program writes before the watch has looked: our save keeps its
    // text as a version, then writes ours over it.
    ASSERT_TRUE(writeFile(path, noteRtf("theirs", kOwnWindowState)));
    // Gives the file a date apart from the one the note remembers, so the change can be told even
    // though the two writes follow closely.
    setFileTime(path, 5);
    moveAndSave(0.4);
    // Saving at 0.4 first keeps "theirs" and writes "mine" over it. When the timer fires, "mine"
    // differs from the newest version, "theirs", and is kept again. At 0.5 the newest is "mine"
    // once more and nothing is added.
    EXPECT_EQ(keptTexts(), "mine | theirs | mine");
    moveAndSave(0.5);
    EXPECT_EQ(keptTexts(), "mine | theirs | mine");
    EXPECT_EQ(readNote(path).text, "mine");
}

TEST_F(ControllerTest, MovingWithEntriesKeepsBothNotesOfOneName) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("moved")));
    start();
    const QString target = xdg_->root() + "/Synced";
    QDir().mkpath(target);
    ASSERT_TRUE(writeFile(target + "/a.rtf", noteRtf("already there")));
    // These words exist only in the window, so they reach the new folder only if the note is saved
    // as part of the move.
    recorder(document("a.rtf"))->openTextView("moved, with live edits");
    controller->moveDocumentsFolderPathToMoveDocuments(target, true);
    clock->runPending();
    EXPECT_EQ(controller->documentsFolderPath(), target);
    // The note that was already in the target keeps its name; the one moved in gets the "-2".
    EXPECT_EQ(entries(target), (QStringList{"a-2.rtf", "a.rtf"}));
    EXPECT_EQ(readNote(target + "/a-2.rtf").text, QStringLiteral("moved, with live edits"));
    EXPECT_EQ(readNote(target + "/a.rtf").text, QStringLiteral("already there"));
    EXPECT_EQ(documentNames(), (QStringList{"a-2.rtf", "a.rtf"}));
    EXPECT_EQ(controller->folderWatcher()->folder(), target);
    // The setting holds a bookmark, not a plain path, so it must be resolved before it can be
    // compared.
    const auto stored = Bookmark::resolve(
        settings::store().dataForKey(Settings::KXDocumentControllerDocumentsFolderPath));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->path, target);
}

TEST_F(ControllerTest, FailedMoveMovesEntriesBackAndReopens) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    ASSERT_TRUE(writeFile(docPath("b.rtf"), noteRtf("b")));
    // Made before the snapshot below, so that "sub" belongs to the entries that must be there
    // afterwards.
    QDir().mkpath(docPath("sub"));
    start();
    const QStringList before = entries(docsFolder());
    // A folder inside the one in use: the folder "sub" cannot move into itself.
    controller->moveDocumentsFolderPathToMoveDocuments(docPath("sub"), true);
    clock->runPending();
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(controller->documentsFolderPath(), docsFolder());
    EXPECT_EQ(entries(docsFolder()), before);
    // Notes that had already gone into "sub" before the move failed must have been brought back
    // out.
    EXPECT_TRUE(entries(docPath("sub")).isEmpty());
    EXPECT_EQ(documentNames(), (QStringList{"a.rtf", "b.rtf"}));
    // A failed move may not leave the new folder in the settings, or the next start would open the
    // wrong place.
    EXPECT_TRUE(settings::store().dataForKey(Settings::KXDocumentControllerDocumentsFolderPath).isEmpty());
}

TEST_F(ControllerTest, ANoteThatCannotBeSavedKeepsTheFolderFromMoving) {
    QTextDocument text;
    text.setPlainText("with a picture ");
    // With a picture the note has to be a package folder. The loop below writes it out file by
    // file, with the names in package.files taken relative to that folder.
    appendPicture(&text);
    const platform::rtf::RtfdPackage package = platform::rtf::writeRtfd(text, {});
    ASSERT_TRUE(package.ok());
    QDir().mkpath(docPath("Album.rtfd"));
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it)
        ASSERT_TRUE(writeFile(docPath("Album.rtfd/" + it.key()), it.value()));
    start();
    KXDocument* album = document("Album.rtfd");
    ASSERT_NE(album, nullptr);
    // Unsaved changes force the move to save the note first, which is the step made to fail here.
    album->model()->setDirty(true);
    const QString target = xdg_->root() + "/Elsewhere";
    QDir().mkpath(target);

    // Neither the package nor a copy beside it can be written.
    {
        testing_support::ScopedFailingFileSystem failing;
        failing->failAt("write");
        controller->moveDocumentsFolderPathToMoveDocuments(target, true);
        // Has to run inside this block, while writing still fails. The block ends before the
        // checks, which then look at the disk with the ordinary file system back.
        clock->runPending();
    }

    EXPECT_EQ(controller->documentsFolderPath(), docsFolder());
    EXPECT_TRUE(entries(target).isEmpty());
    EXPECT_TRUE(QFileInfo(docPath("Album.rtfd")).isDir());
    // The same object, not one reopened from disk: closing it would have lost the text that could
    // not be saved.
    EXPECT_EQ(document("Album.rtfd"), album) << "still holds its unsaved text";
    EXPECT_TRUE(alerts.size() >= 1);
    EXPECT_TRUE(settings::store().dataForKey(Settings::KXDocumentControllerDocumentsFolderPath).isEmpty());
}

TEST_F(ControllerTest, MovingToTheSamePathDoesNothingAndNilReopensTheDefault) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    start();
    KXDocument* before = document("a.rtf");
    controller->moveDocumentsFolderPathTo(docsFolder());
    clock->runPending();
    // An unchanged pointer shows that the note was not closed and opened again for a move to where
    // it already is.
    EXPECT_EQ(document("a.rtf"), before);
    // A null path stands for the default folder. Unlike the call above it goes through closing and
    // reopening, and it stores a bookmark to the default folder.
    controller->moveDocumentsFolderPathTo(QString());
    clock->runPending();
    ASSERT_NE(document("a.rtf"), nullptr);
    EXPECT_NE(document("a.rtf"), before) << "closed and opened again";
    const auto stored = Bookmark::resolve(
        settings::store().dataForKey(Settings::KXDocumentControllerDocumentsFolderPath));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->path, docsFolder());
}

// states[i] and expected[i] both belong to the note "n<i>.rtf", so the two lists must have the
// same length.
struct ExpandAllCase {
    const char* name;
    std::vector<std::pair<bool, bool>> states; // expanded, detached
    std::vector<const char*> expected;         // the call each document gets ("" none)
};

class ExpandAllTest : public NotesTest, public ::testing::WithParamInterface<ExpandAllCase> {};

// Expand-all opens the closed notes that are attached. Only when there is none does it collapse,
// and then it collapses the open notes, detached ones included.
TEST_P(ExpandAllTest, ExpandsClosedAttachedOrCollapsesAll) {
    const ExpandAllCase& c = GetParam();
    for (size_t i = 0; i < c.states.size(); ++i)
        ASSERT_TRUE(writeFile(docPath(QString("n%1.rtf").arg(i)), noteRtf("x")));
    start();
    for (size_t i = 0; i < c.states.size(); ++i) {
        KXDocument* note = document(QString("n%1.rtf").arg(i));
        note->model()->setExpanded(c.states[i].first);
        note->model()->setDetached(c.states[i].second);
        // Cleared after the states are set, so that the list holds nothing but what expandAll()
        // causes.
        recorder(note)->calls.clear();
    }
    controller->expandAll(nullptr);
    for (size_t i = 0; i < c.states.size(); ++i) {
        const QStringList calls = recorder(document(QString("n%1.rtf").arg(i)))->calls;
        // The whole list is compared, so a second or unexpected call fails the row just as a
        // missing one does.
        if (QString(c.expected[i]).isEmpty()) EXPECT_TRUE(calls.isEmpty()) << i;
        else EXPECT_EQ(calls, QStringList{c.expected[i]}) << i;
    }
}

// In AllOpen nothing is left to expand, so both notes collapse. In OneClosedAttached only n1 is
// called, n0 being open already. In OnlyClosedDetached the detached note does not count as one to
// expand, and it is not open, so no call is made.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandAllTest,
    ::testing::Values(ExpandAllCase{"AllOpen", {{true, false}, {true, true}}, {"collapse", "collapse"}},
                      ExpandAllCase{"OneClosedAttached", {{true, false}, {false, false}}, {"", "expand"}},
                      ExpandAllCase{"OnlyClosedDetached", {{false, true}}, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing changes its state here: an open attached note is told to expand again and a closed one
// to collapse again, which puts each back in its place. A detached note is left where it is.
TEST_F(ControllerTest, AlignAllReappliesAttachedStates) {
    ASSERT_TRUE(writeFile(docPath("open.rtf"), noteRtf("x")));
    ASSERT_TRUE(writeFile(docPath("closed.rtf"), noteRtf("x")));
    ASSERT_TRUE(writeFile(docPath("detached.rtf"), noteRtf("x")));
    start();
    document("open.rtf")->model()->setExpanded(true);
    document("detached.rtf")->model()->setDetached(true);
    // Drops the calls recorded since the start, as the lists are compared in full below.
    for (KXDocument* d : controller->kxDocuments()) recorder(d)->calls.clear();
    controller->alignAll(nullptr);
    EXPECT_EQ(recorder(document("open.rtf"))->calls, QStringList{"expand"});
    EXPECT_EQ(recorder(document("closed.rtf"))->calls, QStringList{"collapse"});
    EXPECT_TRUE(recorder(document("detached.rtf"))->calls.isEmpty());
}

TEST_F(ControllerTest, ResignActiveCollapsesOpenAttachedNotesWhenAsked) {
    ASSERT_TRUE(writeFile(docPath("open.rtf"), noteRtf("x")));
    start();
    document("open.rtf")->model()->setExpanded(true);
    controller->applicationWillResignActive();
    EXPECT_FALSE(recorder(document("open.rtf"))->calls.contains("collapse"));
    // The first pass ran without this setting and had to leave the note open. The same note then
    // goes through the same call again, so the setting alone makes the difference.
    settings::store().setBool(true, Settings::KXCloseWhenInactive);
    controller->applicationWillResignActive();
    EXPECT_TRUE(recorder(document("open.rtf"))->calls.contains("collapse"));
}

} // namespace
