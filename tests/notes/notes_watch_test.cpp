// The watch of the documents folder: outside edits, vanished and new files,
// our own saves, listing errors, sync-service conflict copies.
#include "NotesTestSupport.h"
#include "FailingFileSystem.h"

#include "windowstate/RimletExtension.h"
#include "platform/documents/FileOperations.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace notes_test;
using platform::Point;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

class WatchTest : public NotesTest {
protected:
    // A window state at a quarter of the primary screen's bottom edge.
    static QByteArray quarterPlace() { return R"({"anchor":0,"locationX":0.25,"locationY":0,"screenIndex":0})"; }

    // Starts with one note stored at quarterPlace() holding `saved`, open and
    // holding `typed`, unsaved.
    KXDocument* startTyping(const QString& name, const QString& saved, const QString& typed) {
        EXPECT_TRUE(writeFile(docPath(name), noteRtf(saved, quarterPlace())));
        start();
        KXDocument* note = document(name);
        recorder(note)->openTextView(typed);
        note->model()->setDirty(true);
        return note;
    }
};

// Leaves a note as its user did: its text view not loaded (typed null),
// loaded with the text as read (""), or holding the typed text; with
// handedBack, the view gave its text to the model and went (the note closed
// unsaved); and its tab moved along its edge.
void leaveNote(KXDocument* note, const char* typed, bool handedBack) {
    RecordingWindowController* window = recorder(note);
    if (typed && !*typed) window->openTextViewOnModel();
    else if (typed) window->openTextView(QString::fromUtf8(typed));
    if (handedBack) {
        note->model()->setAttributedString(window->textView.get());
        window->textView.reset();
    }
    note->model()->setLocation({0.75, 0});
    note->model()->setDirty(true);
}

TEST_F(WatchTest, OutsideEditRevertsAbout3SecondsLaterAndOnlyOnce) {
    ASSERT_TRUE(writeFile(docPath("Note.rtf"), noteRtf("mine")));
    start();
    KXDocument* note = document("Note.rtf");
    RecordingWindowController* window = recorder(note);
    window->openTextView("mine");
    ASSERT_TRUE(writeFile(docPath("Note.rtf"), noteRtf("from the other program")));
    setFileTime(docPath("Note.rtf"), 5);
    ASSERT_TRUE(folderEvents->report(controller->folderWatcher(), docPath("Note.rtf")));
    clock->advance(2.9);
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("mine"));
    clock->advance(0.1);
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("from the other program"));
    EXPECT_EQ(note->modificationDate(), platform::Document::modificationDateOfItem(docPath("Note.rtf")));

    window->calls.clear();
    ASSERT_TRUE(writeFile(docPath("unrelated.txt"), "x"));
    outsideChangeSeen();
    EXPECT_FALSE(window->calls.contains("setText"));
}

TEST_F(WatchTest, AnEditInsideAPackageIsFollowed) {
    QDir().mkpath(docPath("Board.rtfd"));
    ASSERT_TRUE(writeFile(docPath("Board.rtfd/TXT.rtf"), noteRtf("mine")));
    setFileTime(docPath("Board.rtfd/TXT.rtf"), -100);
    setFileTime(docPath("Board.rtfd"), -100);
    start();
    KXDocument* note = document("Board.rtfd");
    ASSERT_NE(note, nullptr);
    RecordingWindowController* window = recorder(note);
    window->openTextView("mine");
    // Rewritten in place: the package folder's own date does not change.
    const QByteArray folder = QFile::encodeName(docPath("Board.rtfd"));
    struct stat before {};
    ASSERT_EQ(::stat(folder.constData(), &before), 0);
    QFile text(docPath("Board.rtfd/TXT.rtf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(noteRtf("from the other program"));
    text.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.constData(), times, 0), 0);
    outsideChangeSeen();
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("from the other program"));
}

TEST_F(WatchTest, OurOwnSaveIsNotFollowed) {
    ASSERT_TRUE(writeFile(docPath("Note.rtf"), noteRtf("before")));
    setFileTime(docPath("Note.rtf"), -100);
    start();
    KXDocument* note = document("Note.rtf");
    recorder(note)->openTextView("typed");
    note->model()->setDirty(true);
    controller->saveThisDocument(note);
    clock->runPending();
    outsideChangeSeen();
    EXPECT_FALSE(recorder(note)->calls.contains("setText"));
    EXPECT_EQ(entries(docsFolder()), QStringList{"Note.rtf"});
}

TEST_F(WatchTest, ADeletedNoteClosesAndNothingIsWrittenBack) {
    ASSERT_TRUE(writeFile(docPath("Gone.rtf"), noteRtf("bye")));
    start();
    RecordingWindowController* window = recorder(document("Gone.rtf"));
    ASSERT_TRUE(QFile::remove(docPath("Gone.rtf")));
    outsideChangeSeen();
    EXPECT_EQ(document("Gone.rtf"), nullptr);
    EXPECT_TRUE(entries(docsFolder()).isEmpty());
    Q_UNUSED(window);
}

// A note deleted outside (by the user, or a sync service) with unsaved
// changes: only unsaved text is kept in a file beside it. A moved tab alone
// is nothing to keep, so that note closes and its file is not written back.
TEST_F(WatchTest, ADeletedNoteIsWrittenBackOnlyForItsUnsavedText) {
    struct Case {
        const char* name;
        const char* window; // text typed in the open note; null: closed; "": opened, not edited
        bool handedBack;    // the text view gave its text to the model and went (the note closed unsaved)
        bool kept;
    } const cases[] = {
        {"closed, tab moved", nullptr, false, false},
        {"open, not edited, tab moved", "", false, false},
        {"edited, closed unsaved", "typed here", true, true},
    };
    for (const Case& c : cases) {
        alerts.clear();
        ASSERT_TRUE(writeFile(docPath("Gone.rtf"), noteRtf("bye")));
        start();
        KXDocument* note = document("Gone.rtf");
        ASSERT_NE(note, nullptr) << c.name;
        leaveNote(note, c.window, c.handedBack);
        ASSERT_TRUE(QFile::remove(docPath("Gone.rtf")));
        outsideChangeSeen();
        if (c.kept) {
            EXPECT_EQ(entries(docsFolder()), QStringList{"Gone.rtf"}) << c.name;
            EXPECT_EQ(readNote(docPath("Gone.rtf")).text, QString::fromUtf8(c.window)) << c.name;
        } else {
            outsideChangeSeen();
            EXPECT_EQ(document("Gone.rtf"), nullptr) << c.name;
            EXPECT_TRUE(entries(docsFolder()).isEmpty()) << c.name;
        }
        // The user is told where the text went.
        clock->runPending();
        if (c.kept) {
            ASSERT_EQ(alerts.size(), 1) << c.name;
            EXPECT_TRUE(alerts.first().contains(QStringLiteral("“Gone.rtf”"))) << alerts.first().toStdString();
        } else {
            EXPECT_TRUE(alerts.isEmpty()) << c.name;
        }
        controller.reset();
        clock->runPending();
        for (const QString& name : entries(docsFolder())) platform::removeItemRecursively(docPath(name));
    }
}

TEST_F(WatchTest, AVanishedDirtyNoteKeepsItsTextInAFile) {
    ASSERT_TRUE(writeFile(docPath("Work.rtf"), noteRtf("saved part")));
    start();
    KXDocument* note = document("Work.rtf");
    recorder(note)->openTextView("saved part and unsaved part");
    note->model()->setDirty(true);
    ASSERT_TRUE(QFile::remove(docPath("Work.rtf")));
    outsideChangeSeen();
    EXPECT_EQ(entries(docsFolder()), QStringList{"Work.rtf"});
    EXPECT_EQ(readNote(docPath("Work.rtf")).text, QStringLiteral("saved part and unsaved part"));
    // The kept file is a note again at the next look.
    outsideChangeSeen();
    ASSERT_NE(document("Work.rtf"), nullptr);
}

// The rescue copy cannot be written (a full disk, a read-only folder).
TEST_F(WatchTest, AVanishedDirtyNoteWhoseCopyFailsStaysOpenUntilItsTextIsWritten) {
    ASSERT_TRUE(writeFile(docPath("Work.rtf"), noteRtf("saved part")));
    start();
    KXDocument* note = document("Work.rtf");
    RecordingWindowController* window = recorder(note);
    window->openTextView("saved part and unsaved part");
    appendPicture(window->textView.get()); // the copy is a package
    note->model()->setDirty(true);
    ASSERT_TRUE(QFile::remove(docPath("Work.rtf")));
    bool diskFull = true;
    auto failing = std::make_unique<testing_support::ScopedFailingFileSystem>(
        [&diskFull](const QString&) { return diskFull; });
    for (int look = 0; look < 2; ++look) {
        outsideChangeSeen();
        ASSERT_EQ(document("Work.rtf"), note) << "look " << look;
        EXPECT_TRUE(note->model()->isDirty());
        EXPECT_FALSE(window->calls.contains("close"));
        EXPECT_TRUE(window->textView->toPlainText().startsWith(QStringLiteral("saved part and unsaved part")));
        EXPECT_TRUE(entries(docsFolder()).isEmpty());
        EXPECT_EQ(alerts.size(), 1) << "one alert, not one per look";
    }
    diskFull = false;
    outsideChangeSeen();
    failing.reset();
    EXPECT_EQ(document("Work.rtf"), nullptr);
    const ReadNote kept = readNote(docPath("Work.rtfd"));
    EXPECT_TRUE(kept.text.startsWith(QStringLiteral("saved part and unsaved part")));
    EXPECT_TRUE(kept.hasPictures);
    // Then the user learns where the text went.
    clock->runPending();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts.last().contains(QStringLiteral("“Work.rtfd”"))) << alerts.last().toStdString();
}

// A tab moved along its edge (its window state unsaved), then the file
// changed by a sync service: the note takes the new text and keeps its new
// place. Only unsaved text justifies keeping a copy beside it.
TEST_F(WatchTest, AMovedTabAndAnOutsideChangeKeepThePlaceAndForkOnlyForUnsavedText) {
    struct Case {
        const char* name;
        const char* window; // text typed in the open note; null: closed; "": opened, not edited
        bool handedBack;    // the text view gave its text to the model and went (the note closed unsaved)
        bool copy;
    } const cases[] = {
        {"closed", nullptr, false, false},
        {"open, not edited", "", false, false},
        {"open, edited", "typed here", false, true},
        {"edited, closed unsaved", "typed here", true, true},
    };
    for (const Case& c : cases) {
        const QByteArray place = R"({"anchor":0,"locationX":0.25,"locationY":0,"screenIndex":0})";
        ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("as read", place)));
        start();
        KXDocument* note = document("Trip.rtf");
        ASSERT_NE(note, nullptr) << c.name;
        RecordingWindowController* window = recorder(note);
        leaveNote(note, c.window, c.handedBack);
        ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("from the other device", place)));
        setFileTime(docPath("Trip.rtf"), 5);
        outsideChangeSeen();
        clock->runPending();

        const ReadNote onDisk = readNote(docPath("Trip.rtf"));
        EXPECT_EQ(onDisk.text, QStringLiteral("from the other device")) << c.name;
        EXPECT_EQ(note->model()->attributedString()->toPlainText(), QStringLiteral("from the other device")) << c.name;
        if (c.copy) {
            EXPECT_EQ(entries(docsFolder()), (QStringList{"Trip-2.rtf", "Trip.rtf"})) << c.name;
            EXPECT_EQ(readNote(docPath("Trip-2.rtf")).text, QStringLiteral("typed here")) << c.name;
        } else {
            EXPECT_EQ(entries(docsFolder()), QStringList{"Trip.rtf"}) << c.name;
            EXPECT_EQ(note->model()->location().x, 0.75) << c.name;
            EXPECT_TRUE(onDisk.info.documentComment.contains(R"("locationX":".75")"))
                << c.name << " " << onDisk.info.documentComment.toStdString();
            EXPECT_FALSE(note->model()->isDirty()) << c.name;
            // Our own save is not taken for another outside change.
            window->calls.clear();
            outsideChangeSeen();
            EXPECT_FALSE(window->calls.contains("setText")) << c.name;
        }
        controller.reset();
        clock->runPending();
        for (const QString& name : entries(docsFolder())) platform::removeItemRecursively(docPath(name));
    }
}

TEST_F(WatchTest, ADirtyNoteChangedOutsideKeepsBothTexts) {
    ASSERT_TRUE(writeFile(docPath("Both.rtf"), noteRtf("base")));
    start();
    KXDocument* note = document("Both.rtf");
    recorder(note)->openTextView("local");
    note->model()->setDirty(true);
    ASSERT_TRUE(writeFile(docPath("Both.rtf"), noteRtf("remote")));
    setFileTime(docPath("Both.rtf"), 5);
    outsideChangeSeen();
    EXPECT_EQ(recorder(note)->textView->toPlainText(), QStringLiteral("remote"));
    EXPECT_EQ(readNote(docPath("Both-2.rtf")).text, QStringLiteral("local"));
    outsideChangeSeen();
    EXPECT_NE(document("Both-2.rtf"), nullptr);
}

TEST_F(WatchTest, NewFilesOpenIncludingSyncConflictCopies) {
    ASSERT_TRUE(writeFile(docPath("Plan.rtf"), noteRtf("mine")));
    start();
    const QByteArray planBytes = readFile(docPath("Plan.rtf"));
    const QStringList copies{"Plan.sync-conflict-20240105-101010-ABCDEF1.rtf", "Plan (conflicted copy 2024-01-05).rtf",
                             "Fresh.rtf"};
    for (const QString& name : copies) ASSERT_TRUE(writeFile(docPath(name), noteRtf("copy " + name)));
    outsideChangeSeen();
    for (const QString& name : copies) {
        KXDocument* copy = document(name);
        ASSERT_NE(copy, nullptr) << name.toStdString();
        EXPECT_EQ(copy->model()->attributedString()->toPlainText(), "copy " + name);
    }
    EXPECT_EQ(readFile(docPath("Plan.rtf")), planBytes) << "nothing merged";
    EXPECT_EQ(entries(docsFolder()).size(), 4);
}

TEST_F(WatchTest, AListingErrorSkipsTheRescan) {
    ASSERT_TRUE(writeFile(docPath("Stay.rtf"), noteRtf("stay")));
    start();
    const QString away = docsFolder() + " away";
    ASSERT_TRUE(QDir().rename(docsFolder(), away));
    controller->fileModifiedAtPath(docsFolder());
    ASSERT_TRUE(QDir().rename(away, docsFolder()));
    EXPECT_NE(document("Stay.rtf"), nullptr);
    EXPECT_FALSE(recorder(document("Stay.rtf"))->calls.contains("close"));
}

// readdir(3) fails after the first entry: a listing cut short is no listing,
// so the notes it missed are not taken for gone.
TEST_F(WatchTest, AListingCutShortSkipsTheRescan) {
    const QStringList names{"A.rtf", "B.rtf", "C.rtf"};
    for (const QString& name : names) ASSERT_TRUE(writeFile(docPath(name), noteRtf(name)));
    start();
    for (KXDocument* note : controller->kxDocuments()) {
        recorder(note)->openTextView("unsaved");
        note->model()->setDirty(true);
    }
    struct FailsAfterOneEntry : FolderEntryReader {
        int entriesRead = 0;
        dirent* readEntry(DIR* dir) override {
            for (;;) {
                if (entriesRead == 1) {
                    errno = EIO;
                    return nullptr;
                }
                dirent* entry = ::readdir(dir);
                if (!entry || entry->d_name[0] != '.') {
                    if (entry) ++entriesRead;
                    return entry;
                }
            }
        }
    };
    {
        platform::ScopedFake<FolderEntryReader, FailsAfterOneEntry> reader;
        controller->fileModifiedAtPath(docsFolder());
        clock->runPending();
        EXPECT_EQ(reader->entriesRead, 1);
    }
    EXPECT_EQ(documentNames(), names);
    EXPECT_EQ(entries(docsFolder()), names) << "no rescue copies";
    for (KXDocument* note : controller->kxDocuments()) EXPECT_FALSE(recorder(note)->calls.contains("close"));
}

// The folder is looked at after a save has written its file and before the
// save has completed (and stored the file's new date); for a switch between
// RTF and RTFD, while both names are on disk.
TEST_F(WatchTest, ARescanBetweenTheWriteAndTheCompletionOfASaveWaitsForIt) {
    struct Case {
        const char* name;
        bool picture;       // the save switches the note to a package
        const char* result; // the one file afterwards
    } const cases[] = {{"plain save", false, "Trip.rtf"}, {"switch to a package", true, "Trip.rtfd"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("trip")));
        setFileTime(docPath("Trip.rtf"), -100);
        start();
        KXDocument* note = document("Trip.rtf");
        ASSERT_NE(note, nullptr) << c.name;
        RecordingWindowController* window = recorder(note);
        window->openTextView("typed");
        if (c.picture) appendPicture(window->textView.get());
        note->model()->setDirty(true);
        const QDateTime before = platform::Document::modificationDateOfItem(docPath("Trip.rtf"));
        controller->saveThisDocument(note);
        auto written = [&] {
            return c.picture ? QFileInfo::exists(docPath("Trip.rtfd"))
                             : platform::Document::modificationDateOfItem(docPath("Trip.rtf")) != before;
        };
        for (int step = 0; step < 20 && !written(); ++step) clock->runNextStep();
        ASSERT_TRUE(written()) << c.name;
        // The user types on meanwhile.
        window->textView->setPlainText("typed on");
        note->model()->setDirty(true);
        controller->fileModifiedAtPath(docsFolder());
        clock->runPending();
        EXPECT_EQ(entries(docsFolder()), QStringList{c.result}) << c.name;
        EXPECT_EQ(documentNames(), QStringList{c.result}) << c.name;
        EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("typed on")) << c.name;
        EXPECT_FALSE(window->calls.contains("setText")) << c.name;
        controller.reset();
        clock->runPending();
        for (const QString& name : entries(docsFolder())) platform::removeItemRecursively(docPath(name));
    }
}

// The watch's date after our save is the one our write left, not whatever is
// on disk when the save completes: another program's change landing between
// the two is still followed.
TEST_F(WatchTest, AnOutsideChangeBetweenOurWriteAndItsCompletionIsFollowed) {
    ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("trip")));
    setFileTime(docPath("Trip.rtf"), -100);
    start();
    KXDocument* note = document("Trip.rtf");
    RecordingWindowController* window = recorder(note);
    window->openTextView("typed");
    note->model()->setDirty(true);
    const QDateTime before = platform::Document::modificationDateOfItem(docPath("Trip.rtf"));
    controller->saveThisDocument(note);
    for (int step = 0; step < 20 && platform::Document::modificationDateOfItem(docPath("Trip.rtf")) == before; ++step)
        clock->runNextStep();
    ASSERT_TRUE(note->isSaving()) << "written, not yet completed";
    ASSERT_TRUE(writeFile(docPath("Trip.rtf"), noteRtf("from the other program")));
    setFileTime(docPath("Trip.rtf"), 5);
    clock->runPending();
    outsideChangeSeen();
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("from the other program"));
}

TEST_F(WatchTest, NotesOutsideTheListedFolderAreNotTakenForGone) {
    // A note opened from a folder inside the documents folder, and a note in
    // the folder-records folder: neither is in the documents folder's listing.
    QDir().mkpath(docPath("Archive"));
    ASSERT_TRUE(writeFile(docPath("Archive/old.rtf"), noteRtf("archived")));
    ASSERT_TRUE(writeFile(docPath("old.rtf"), noteRtf("current")));
    ASSERT_TRUE(writeFile(DefaultFolderDocumentsFolderPath() + "/stray.rtf", noteRtf("stray")));
    start();
    controller->openDocumentWithContentsOfURL(QUrl::fromLocalFile(docPath("Archive/old.rtf")), true, {});
    clock->runPending();
    for (KXDocument* note : controller->kxDocuments()) note->model()->setDirty(true);
    ASSERT_EQ(controller->kxDocuments().size(), 3);
    outsideChangeSeen();
    EXPECT_EQ(controller->kxDocuments().size(), 3);
    for (KXDocument* note : controller->kxDocuments())
        EXPECT_FALSE(recorder(note)->calls.contains("close")) << note->filePath().toStdString();
    EXPECT_EQ(entries(docsFolder()), (QStringList{"Archive", "old.rtf"}));
    EXPECT_EQ(entries(docPath("Archive")), QStringList{"old.rtf"});
}

TEST_F(WatchTest, FolderRecordsAreNotFollowed) {
    const QString record = DefaultFolderDocumentsFolderPath() + "/f.kxqvr";
    ASSERT_TRUE(writeFile(record, "{\"windowWidth\":300}"));
    start();
    KXDocument* folder = document("f.kxqvr");
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(writeFile(record, "{\"windowWidth\":900}"));
    setFileTime(record, 5);
    ASSERT_TRUE(folderEvents->report(controller->folderWatcher(), record));
    clock->advance(3);
    outsideChangeSeen();
    EXPECT_EQ(folder->model()->windowSize().width, 300);
    EXPECT_FALSE(recorder(folder)->calls.contains("updateHeaderWindow"));
}

TEST_F(WatchTest, AWatchThatCannotStartIsReportedOnce) {
    start();
    EXPECT_TRUE(alerts.isEmpty());
    controller->setDocumentsFolderPath(xdg_->root() + "/missing");
    controller->updateEventStream();
    EXPECT_EQ(alerts, QStringList{platform::localizedString("Unable to watch your document folder")});
}

TEST_F(WatchTest, MovingTheDocumentsFolderMovesTheWatch) {
    start();
    const QString target = xdg_->root() + "/Elsewhere";
    QDir().mkpath(target);
    controller->moveDocumentsFolderPathTo(target);
    clock->runPending();
    EXPECT_EQ(controller->folderWatcher()->folder(), target);
    ASSERT_TRUE(writeFile(DefaultDocumentsFolderPath() + "/old.rtf", noteRtf("old")));
    outsideChangeSeen();
    EXPECT_EQ(document("old.rtf"), nullptr);
}

// A sync service or a backup tool that sets a file's dates without changing
// its bytes (touch) changes nothing: the note keeps its unsaved text and no
// copy is made. A real change of the bytes keeps the unsaved text in a copy,
// tells the user which files, and docks the copy's tab beside the note's.
TEST_F(WatchTest, ANewDateAloneIsNoChangeAndARealChangeForksWithAnAlert) {
    KXDocument* note = startTyping("Ideas.rtf", "saved", "saved and typed");
    RecordingWindowController* window = recorder(note);

    setFileTime(docPath("Ideas.rtf"), 5);
    outsideChangeSeen();
    EXPECT_EQ(entries(docsFolder()), QStringList{"Ideas.rtf"});
    EXPECT_FALSE(window->calls.contains("setText"));
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("saved and typed"));
    EXPECT_TRUE(note->model()->isDirty());
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(note->modificationDate(), platform::Document::modificationDateOfItem(docPath("Ideas.rtf")));

    ASSERT_TRUE(writeFile(docPath("Ideas.rtf"), noteRtf("changed elsewhere", quarterPlace())));
    setFileTime(docPath("Ideas.rtf"), 10);
    outsideChangeSeen();
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("changed elsewhere"));
    EXPECT_EQ(entries(docsFolder()), (QStringList{"Ideas-2.rtf", "Ideas.rtf"}));
    EXPECT_EQ(readNote(docPath("Ideas-2.rtf")).text, QStringLiteral("saved and typed"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("“Ideas.rtf”")) &&
                alerts.first().contains(QStringLiteral("“Ideas-2.rtf”")))
        << alerts.first().toStdString();

    // The copy opens at the next look, beside the note, and keeps that place.
    outsideChangeSeen();
    KXDocument* copy = document("Ideas-2.rtf");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(note->model()->location(), (Point{0.25, 0}));
    EXPECT_NE(copy->model()->location(), (Point{0.25, 0}));
    EXPECT_FALSE(copy->model()->isDirty());
    EXPECT_FALSE(readNote(docPath("Ideas-2.rtf")).info.documentComment.contains(R"("locationX":".25")"));
}

// `mv Groceries.rtf Shopping.rtf` while the note holds unsaved typing: the
// note follows its file, keeping its text, its place and its tab; nothing is
// written back under the old name and no second tab opens.
TEST_F(WatchTest, ARenamedNoteFollowsItsFileWithItsUnsavedText) {
    KXDocument* note = startTyping("Groceries.rtf", "milk", "milk, eggs");
    RecordingWindowController* window = recorder(note);
    ASSERT_TRUE(QFile::rename(docPath("Groceries.rtf"), docPath("Shopping.rtf")));
    outsideChangeSeen();
    clock->runPending();
    EXPECT_EQ(document("Shopping.rtf"), note);
    EXPECT_EQ(controller->kxDocuments().size(), 1);
    EXPECT_EQ(entries(docsFolder()), QStringList{"Shopping.rtf"});
    EXPECT_EQ(window->textView->toPlainText(), QStringLiteral("milk, eggs"));
    EXPECT_TRUE(note->model()->isDirty());
    EXPECT_EQ(note->model()->location(), (Point{0.25, 0}));
    EXPECT_TRUE(window->calls.contains("updateHeaderWindow"));
    EXPECT_FALSE(window->calls.contains("close"));
    EXPECT_TRUE(alerts.isEmpty());

    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_EQ(entries(docsFolder()), QStringList{"Shopping.rtf"});
    EXPECT_EQ(readNote(docPath("Shopping.rtf")).text, QStringLiteral("milk, eggs"));
    window->calls.clear();
    outsideChangeSeen();
    EXPECT_FALSE(window->calls.contains("setText"));
    EXPECT_EQ(document("Shopping.rtf"), note);
}

// A save that comes before the watch has seen the rename (the save after
// typing, 3 seconds in) follows it too: the text goes to the new name and
// nothing comes back under the old one.
TEST_F(WatchTest, ASaveBeforeTheWatchSeesARenameWritesUnderTheNewName) {
    KXDocument* note = startTyping("Groceries.rtf", "milk", "milk, eggs");
    ASSERT_TRUE(QFile::rename(docPath("Groceries.rtf"), docPath("Shopping.rtf")));
    controller->saveThisDocument(note);
    clock->runPending();
    EXPECT_EQ(entries(docsFolder()), QStringList{"Shopping.rtf"});
    EXPECT_EQ(readNote(docPath("Shopping.rtf")).text, QStringLiteral("milk, eggs"));
    outsideChangeSeen();
    EXPECT_EQ(controller->kxDocuments().size(), 1);
    EXPECT_EQ(document("Shopping.rtf"), note);
    EXPECT_TRUE(alerts.isEmpty());
}

// A note deleted while an unrelated file takes its inode (here: a second
// link, the note's name removed, the file then rewritten in place) is not
// taken for a rename: neither the watch nor a save follows the note onto
// the other file, which keeps its own text, and the note's typing is kept.
TEST_F(WatchTest, AnUnrelatedFileOnADeletedNotesInodeIsNotFollowed) {
    for (const bool saveFirst : {false, true}) {
        SCOPED_TRACE(saveFirst ? "a save before the watch looks" : "the watch looks");
        controller.reset();
        clock->runPending();
        QDir(docsFolder()).removeRecursively();
        platform::ensureFolder(docsFolder());
        KXDocument* note = startTyping("Groceries.rtf", "milk", "milk, eggs");
        ASSERT_EQ(::link(QFile::encodeName(docPath("Groceries.rtf")).constData(),
                         QFile::encodeName(docPath("Receipt.rtf")).constData()),
                  0);
        ASSERT_TRUE(QFile::remove(docPath("Groceries.rtf")));
        ASSERT_TRUE(writeFile(docPath("Receipt.rtf"), noteRtf("a receipt")));
        ASSERT_EQ(platform::identityOfItem(docPath("Receipt.rtf")), note->recordedIdentity());
        if (saveFirst) {
            controller->saveThisDocument(note);
            clock->runPending();
        }
        outsideChangeSeen();
        clock->runPending();
        EXPECT_EQ(readNote(docPath("Receipt.rtf")).text, QStringLiteral("a receipt"));
        KXDocument* receipt = document("Receipt.rtf");
        ASSERT_NE(receipt, nullptr);
        EXPECT_NE(receipt, note);
        bool typingKept = false;
        for (const QString& name : entries(docsFolder()))
            typingKept = typingKept || readNote(docPath(name)).text == QStringLiteral("milk, eggs");
        EXPECT_TRUE(typingKept) << entries(docsFolder()).join(", ").toStdString();
    }
}

// Notes made elsewhere (no window state) dock side by side, the first on the
// default place, and keep those places; a sync service's conflict file
// arriving on the very place of a shown tab docks beside it. Tabs the user
// put on one spot stay there.
TEST_F(WatchTest, NotesWithoutAPlaceAndCopiesOnAShownPlaceDockBesideTheOthers) {
    const QByteArray spot = quarterPlace();
    for (const char* name : {"A.rtf", "B.rtf", "C.rtf"}) ASSERT_TRUE(writeFile(docPath(name), noteRtf(name)));
    for (const char* name : {"Mine 1.rtf", "Mine 2.rtf"}) ASSERT_TRUE(writeFile(docPath(name), noteRtf(name, spot)));
    start();
    clock->runPending();
    const Point at = {0.25, 0};
    EXPECT_EQ(document("Mine 1.rtf")->model()->location(), at);
    EXPECT_EQ(document("Mine 2.rtf")->model()->location(), at);

    // No tab covers another but for the user's two.
    auto covers = [](const DataModel* a, const DataModel* b) {
        if (a->anchor() != b->anchor() || a->screenIndex() != b->screenIndex()) return false;
        const platform::Rect ef = RimletExtension::edgyFrame(*a->screen());
        return std::abs(a->location().x - b->location().x) * ef.width() <
               (a->tabLengthAlongEdge() + b->tabLengthAlongEdge()) / 2 - 0.5;
    };
    auto checkNoneCovered = [&](const QStringList& names) {
        for (const QString& first : names)
            for (const QString& second : names)
                if (first < second && !(first.startsWith("Mine") && second.startsWith("Mine")))
                    EXPECT_FALSE(covers(document(first)->model(), document(second)->model()))
                        << first.toStdString() << " and " << second.toStdString();
    };
    checkNoneCovered({"A.rtf", "B.rtf", "C.rtf", "Mine 1.rtf", "Mine 2.rtf"});
    int onDefault = 0;
    for (const char* name : {"A.rtf", "B.rtf", "C.rtf"}) {
        onDefault += document(name)->model()->location() == Point{0.5, 0};
        EXPECT_FALSE(document(name)->model()->isDirty()) << name;
        const bool moved = document(name)->model()->location() != Point{0.5, 0};
        if (moved) EXPECT_TRUE(readNote(docPath(name)).info.hasDocumentComment) << name << ": its place is saved";
    }
    EXPECT_EQ(onDefault, 1);

    const QString conflict = "Mine 1.sync-conflict-20240105-101010-ABCDEF1.rtf";
    ASSERT_TRUE(writeFile(docPath(conflict), noteRtf("from the other device", spot)));
    outsideChangeSeen();
    clock->runPending();
    ASSERT_NE(document(conflict), nullptr);
    checkNoneCovered({"A.rtf", "B.rtf", "C.rtf", "Mine 1.rtf", conflict});
    EXPECT_FALSE(document(conflict)->model()->isDirty());
    EXPECT_FALSE(readNote(docPath(conflict)).info.documentComment.contains(R"("locationX":".25")"));
    EXPECT_EQ(document("Mine 1.rtf")->model()->location(), at);
}

} // namespace
