// Saving a note's text by itself: the save a few seconds after the last edit,
// and what a failing write (a full disk, a failing device) leaves: the file on
// disk whole, the note dirty with its text, one alert, and a later save that
// succeeds by itself once the disk takes it again.
#include "NotesTestSupport.h"
#include "FailingFileSystem.h"
#include "ScopedMount.h"

#include "platform/documents/FileWrapper.h"
#include "platform/documents/VersionStore.h"

#include <QDirIterator>

#include <cerrno>
#include <cstring>

using namespace notes_test;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Tests here put a note on disk, call start(), change the text with type() and move the test clock
// on. advance() lets the time pass and runPending() does the work that has come due, so a check on
// the disk needs both calls before it.
class SaveTest : public NotesTest {
protected:
    void SetUp() override {
        NotesTest::SetUp();
        // Sends the documents' own save requests to the controller, one way for plain saves and
        // one for autosaves. The lambdas look controller up at each call, so a test may drop it
        // and start a new one.
        autosaves_.emplace([this](KXDocument* document) { controller->saveThisDocument(document); },
                           [this](KXDocument* document) { controller->autosaveThisDocument(document); });
    }
    void TearDown() override {
        // Goes before the base class takes down the controller that these lambdas use: the reverse
        // of the order in SetUp().
        autosaves_.reset();
        NotesTest::TearDown();
    }

    // Every file under the folder with its bytes (hidden ones included).
    static std::map<QString, QByteArray> snapshot(const QString& folder) {
        std::map<QString, QByteArray> files;
        // Hidden and system entries are asked for because a temporary file left by a failed save
        // would otherwise go unnoticed.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Keys are paths with the folder cut off, such as "/Note.rtfd/TXT.rtf". Folders get a
            // fixed mark, so an empty folder left behind also counts as a difference.
            files[path.mid(folder.size())] = it.fileInfo().isFile() ? readFile(path) : QByteArray("(folder)");
        }
        return files;
    }

    // Opens the note's text view on the text, as typing leaves it: dirty,
    // and the edit told to the document.
    static void type(KXDocument* document, const QString& text, bool withPicture = false) {
        recorder(document)->openTextView(text);
        if (withPicture) appendPicture(recorder(document)->textView.get());
        document->model()->setDirty(true);
        document->noteTextEdited();
    }

    // Optional, so that its life can begin after the base set-up and end before the base
    // tear-down.
    std::optional<platform::ScopedFake<DocumentSaver, note_fakes::SavingDocuments>> autosaves_;
};

TEST_F(SaveTest, TheTextIsSavedAFewSecondsAfterTheLastEditAndNoVersionIsKept) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("old", kOwnWindowState)));
    start();
    KXDocument* note = document("a.rtf");
    ASSERT_NE(note, nullptr);
    application->active = false; // versions would be added now

    type(note, "first");
    clock->advance(KXDocument::kAutosaveDelay - 1);
    type(note, "first and second"); // the wait starts again
    // By now 2 * kAutosaveDelay - 1.5 has passed since the first edit but just kAutosaveDelay -
    // 0.5 since the last. A wait that did not start again would have saved already.
    clock->advance(KXDocument::kAutosaveDelay - 0.5);
    clock->runPending();
    EXPECT_EQ(readNote(docPath("a.rtf")).text, "old") << "saved before the edits stopped";
    EXPECT_TRUE(note->model()->isDirty());

    // This makes the wait exactly kAutosaveDelay since the last edit, and that is enough.
    clock->advance(0.5);
    clock->runPending();
    EXPECT_EQ(readNote(docPath("a.rtf")).text, "first and second");
    EXPECT_FALSE(note->model()->isDirty());
    EXPECT_FALSE(note->hasUnsavedTextEdits());
    // Only the saves the user's actions make keep versions.
    EXPECT_FALSE(controller->isVersioningTimerActive());
    EXPECT_FALSE(note->shouldAddVersion());
    // Twice the delay, so a version timer that had been started by mistake would have run out by
    // now.
    clock->advance(KXDocumentController::kVersioningDelay * 2);
    clock->runPending();
    EXPECT_TRUE(platform::VersionStore().versionsOfItem(docPath("a.rtf")).isEmpty());
    EXPECT_TRUE(alerts.isEmpty());

    // A clean note has nothing to write: the file is not touched again.
    const QDateTime date = platform::Document::modificationDateOfItem(docPath("a.rtf"));
    // The edit is told, then the note is made clean before the wait ends. The unchanged file date
    // shows that the state at the end of the wait decides.
    note->noteTextEdited();
    note->model()->setDirty(false);
    clock->advance(KXDocument::kAutosaveDelay);
    clock->runPending();
    EXPECT_EQ(platform::Document::modificationDateOfItem(docPath("a.rtf")), date);
}

// Each write step of each kind of save fails in turn, as a full disk and a
// failing device make it fail.
TEST_F(SaveTest, AFailingWriteStepKeepsTheOldFileWholeTellsOnceAndTheNextSaveSucceedsByItself) {
    // The form of the note on disk and what the save makes of it: it stays as it is, gains a
    // picture and becomes a package, loses its picture and becomes plain RTF, or finds that the
    // file was changed since it was opened.
    enum class Form { PlainRtf, Package, ToPackage, ToPlainRtf, OutsideChange };
    struct Case {
        const char* name;
        Form form;
        // The name of the write step that failAt() makes fail.
        const char* step;
    } cases[] = {
        {"plain RTF, contents", Form::PlainRtf, "write"},
        {"plain RTF, fsync", Form::PlainRtf, "sync"},
        {"plain RTF, rename", Form::PlainRtf, "commit"},
        {"package, contents", Form::Package, "write"},
        {"package, fsync", Form::Package, "sync"},
        {"package, its folder's fsync", Form::Package, "folder"},
        {"package, exchange", Form::Package, "exchange"},
        {"switch to a package, contents", Form::ToPackage, "write"},
        {"switch to a package, its folder's fsync", Form::ToPackage, "folder"},
        {"switch to a package, rename", Form::ToPackage, "commit"},
        {"switch to plain RTF, fsync", Form::ToPlainRtf, "sync"},
        {"switch to plain RTF, rename", Form::ToPlainRtf, "commit"},
        {"another program's change, its version", Form::OutsideChange, "version"},
    };
    // 13 cases with two errors each give 26 runs. Every run starts from an empty folder and a new
    // controller.
    for (const int err : {ENOSPC, EIO}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(std::strerror(err));
            // The old controller and its notes go before their folder is removed, so none of them
            // is left open on files that vanish.
            controller.reset();
            QDir(docsFolder()).removeRecursively();
            QDir().mkpath(docsFolder());
            // Whether the note starts as a package. Whether it ends as one is set by picture
            // below; the two differ in the cases that switch form.
            const bool package = c.form == Form::Package || c.form == Form::ToPlainRtf;
            if (package) ASSERT_NO_FATAL_FAILURE(writePackageNote(docPath("Note.rtfd"), "old"));
            else ASSERT_TRUE(writeFile(docPath("Note.rtf"), noteRtf("old", kOwnWindowState)));
            start();
            ASSERT_EQ(controller->kxDocuments().size(), 1);
            KXDocument* note = controller->kxDocuments().first();
            if (c.form == Form::OutsideChange) {
                // Written after start(), so the open note still holds "old". The save is about to
                // replace this text and has to keep it as a version first.
                ASSERT_TRUE(writeFile(docPath("Note.rtf"), noteRtf("another program's")));
                setFileTime(docPath("Note.rtf"), 5);
            }
            // Alerts from opening the note do not count; from here on just those of the save do.
            alerts.clear();
            const bool picture = c.form == Form::Package || c.form == Form::ToPackage;
            type(note, "typed", picture);
            // Taken after typing and before the clock moves, so it is the state that the failed
            // save must leave behind.
            const auto before = snapshot(docsFolder());

            // Optional, so that the failure can be ended in the middle of the run, while the note
            // and its waiting retry live on.
            std::optional<testing_support::ScopedFailingFileSystem> failing;
            failing.emplace();
            (*failing)->failAt(c.step, err);
            clock->advance(KXDocument::kAutosaveDelay);
            clock->runPending();

            // Compared inside EXPECT_TRUE, so a failure prints this message and not the bytes of
            // every file.
            EXPECT_TRUE(snapshot(docsFolder()) == before) << "the file on disk changed";
            EXPECT_TRUE(note->model()->isDirty());
            EXPECT_TRUE(note->hasUnsavedTextEdits());
            ASSERT_NE(recorder(note)->textView, nullptr);
            // The user's text stays in the open view. In the cases with a picture an attachment
            // follows it, so just the beginning is compared.
            EXPECT_TRUE(recorder(note)->textView->toPlainText().startsWith("typed"));
            ASSERT_EQ(alerts.size(), 1);
            // The alert has to carry the system's own words for the error that was set, which
            // differ between the two errors of the outer loop.
            EXPECT_TRUE(alerts.first().contains(QString::fromLocal8Bit(std::strerror(err))))
                << alerts.first().toStdString();

            // Tried again, and told no more.
            for (int retry = 0; retry < 2; ++retry) {
                clock->advance(KXDocument::kAutosaveRetryDelay);
                clock->runPending();
            }
            // Three tries have failed by now, the first one and two retries, with one alert among
            // them.
            EXPECT_TRUE(snapshot(docsFolder()) == before);
            EXPECT_EQ(alerts.size(), 1);

            // The disk takes it again: the next try writes it, unasked.
            failing.reset();
            // No edit and no call to save comes before this: the retry that is still waiting does
            // the work.
            clock->advance(KXDocument::kAutosaveRetryDelay);
            clock->runPending();
            EXPECT_FALSE(note->model()->isDirty());
            const ReadNote saved = readNote(note->filePath());
            EXPECT_TRUE(saved.text.startsWith("typed"));
            EXPECT_EQ(saved.hasPictures, picture);
            // One item is left, in the form that the text asks for. After a switch the old form
            // must be gone: Note.rtf gives way to Note.rtfd, or the other way round.
            EXPECT_EQ(entries(docsFolder()), QStringList{picture ? "Note.rtfd" : "Note.rtf"});
            EXPECT_EQ(alerts.size(), 1);
            if (c.form == Form::OutsideChange) {
                // The text that was replaced on disk can still be found among the versions of the
                // note.
                const QList<platform::FileVersion> kept = platform::VersionStore().versionsOfItem(note->filePath());
                ASSERT_FALSE(kept.isEmpty());
                EXPECT_EQ(readNote(kept.last().path).text, "another program's");
            }
        }
    }
}

// A real full disk: a small tmpfs holds the documents folder.
TEST_F(SaveTest, OnARealFullDiskThePlainNoteSaysNoSpaceAndIsSavedOnceSpaceComesBack) {
    // The mount covers the documents folder, so the notes and whatever a save puts beside them
    // share 256 KiB. Mounting takes rights that a test run may not have; the test is then skipped.
    testing_support::ScopedMount disk = testing_support::ScopedMount::tmpfs(docsFolder(), 256 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << disk.error().toStdString();
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("old", kOwnWindowState)));
    const QByteArray before = readFile(docPath("a.rtf"));
    // Everything else the disk can take.
    QFile filler(docsFolder() + "/filler.bin");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // QFile keeps written bytes in a buffer, so a full disk may show at the flush and not at the
    // write. The loop ends when either of them fails.
    while (filler.write(block) == block.size() && filler.flush()) {}
    filler.close();
    start();
    KXDocument* note = document("a.rtf");
    ASSERT_NE(note, nullptr);

    // At least 20000 bytes, which is five blocks of 4096, so the text cannot fit into a little
    // space left at the end of the disk.
    type(note, QString(20000, QLatin1Char('t')));
    clock->advance(KXDocument::kAutosaveDelay);
    clock->runPending();
    EXPECT_EQ(readFile(docPath("a.rtf")), before);
    // Nothing half written is left beside the note, where it would take up space on a disk that
    // has none.
    EXPECT_EQ(entries(docsFolder()), (QStringList{"a.rtf", "filler.bin"}));
    EXPECT_TRUE(note->model()->isDirty());
    ASSERT_EQ(alerts.size(), 1);
    // The real error from the system reaches the alert in readable words, as the simulated one
    // does in the test above.
    EXPECT_TRUE(alerts.first().contains("No space left on device")) << alerts.first().toStdString();
    EXPECT_FALSE(alerts.first().contains("Unknown error"));

    // The disk is still full, so this retry fails too, but without a second alert.
    clock->advance(KXDocument::kAutosaveRetryDelay);
    clock->runPending();
    EXPECT_EQ(alerts.size(), 1);

    // Gives the space back. The next retry saves the note without any edit in between.
    ASSERT_TRUE(QFile::remove(docsFolder() + "/filler.bin"));
    clock->advance(KXDocument::kAutosaveRetryDelay);
    clock->runPending();
    EXPECT_FALSE(note->model()->isDirty());
    EXPECT_EQ(readNote(docPath("a.rtf")).text, QString(20000, QLatin1Char('t')));
    EXPECT_EQ(alerts.size(), 1);
    // The controller must let go of its notes before disk goes out of scope and the folder is
    // unmounted. Waiting for TearDown() would be too late, as that runs after the locals are gone.
    controller.reset();
}

} // namespace
