// Documents and the document controller: opening, saving in order, reverting
// and closing, with the clock in the test's hands.
#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "FailingFileSystem.h"
#include "platform/Scheduler.h"
#include "platform/documents/Document.h"
#include "platform/documents/DocumentController.h"
#include "platform/documents/FileWrapper.h"
#include "platform/documents/VersionStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/time.h>
#include <unistd.h>

using platform::Document;
using platform::DocumentController;
using platform::DocumentError;
using platform::FileWrapper;
using platform::SaveOperation;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// A document of plain text, stored as a file ("TextType", .txt) or as a
// package holding "TXT" ("PackageType", .pkg). Contents it cannot make sense of
// ("GARBAGE") open as empty text, as notes do, and mark the file unreadable.
class TextDocument : public Document {
public:
    QByteArray text;
    // May stay null, in which case nothing is logged. A list given here has to outlive the saves
    // that write to it.
    QStringList* log = nullptr;
    bool madeWindows = false;
    bool shown = false;
    // Decides where a save goes when it reaches the front of the queue.
    using Document::SaveTarget;
    // When it is empty a save goes ahead as asked. Otherwise it may change the target in place, or
    // return an error to refuse the save.
    std::function<DocumentError(SaveTarget&)> redirect;
    DocumentError willSave(SaveTarget& target) override { return redirect ? redirect(target) : DocumentError(); }

    void makeWindowControllers() override { madeWindows = true; }
    void showWindows() override { shown = true; }

    // The form is taken from the wrapper itself and not from the type; a package without "TXT"
    // reads as empty text. Unreadable contents still return true, so the document opens and only
    // the flag set here stands between its empty text and the file. The flag is never lowered
    // here; a test below expects it to be down after a good revert.
    bool readFromFileWrapper(const FileWrapper& wrapper, const QString& type, DocumentError* error) override {
        QByteArray contents;
        if (wrapper.isRegularFile()) contents = wrapper.regularFileContents();
        else if (const FileWrapper* child = wrapper.child("TXT")) contents = child->regularFileContents();
        if (contents == "GARBAGE") {
            setFileUnreadable(true);
            contents.clear();
        }
        text = contents;
        return true;
    }
    // The log entry is made when the contents are taken, before anything reaches the disk, and
    // shows the text of that moment. An unknown type is logged too, but ends in an error and an
    // empty wrapper, which gives the failing-save test its third case.
    FileWrapper fileWrapperOfType(const QString& type, DocumentError* error) override {
        if (log) log->append("write " + QString::fromUtf8(text));
        if (type == "PackageType") {
            FileWrapper package = FileWrapper::directory();
            package.addRegularFile("TXT", text);
            return package;
        }
        if (type == "TextType") return FileWrapper::regularFile(text);
        *error = DocumentError::cocoa(platform::kFileWriteUnknownError, "cannot produce " + type);
        return {};
    }
};

class DocumentTest : public testing_support::IsolatedTest {
protected:
    DocumentTest() {
        // Each type leads to a TextDocument, and the casts throughout these tests depend on that.
        controller_.setDocumentTypes({{"TextType", {"txt"}}, {"PackageType", {"pkg"}}});
        controller_.setDocumentFactory(
            [](const QString& type) -> std::unique_ptr<Document> { return std::make_unique<TextDocument>(); });
    }
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // The flag tells a completion that never ran from one that reported neither a document nor an
    // error.
    struct Opened {
        Document* document = nullptr;
        bool wasOpen = false;
        DocumentError error;
        bool called = false;
    };
    // The completion writes into a local variable, which is sound because the pending steps are
    // run before the return. The flag is checked first without running the clock: an answer given
    // inside the call would let callers see results before the call has returned. The document is
    // opened without being displayed.
    Opened open(const QUrl& u) {
        Opened result;
        controller_.openDocumentWithContentsOfURL(u, false, [&](Document* d, bool wasOpen, const DocumentError& e) {
            result = {d, wasOpen, e, true};
        });
        EXPECT_FALSE(result.called) << "the completion ran inside the call";
        clock_->runPending();
        EXPECT_TRUE(result.called);
        return result;
    }
    TextDocument* openText(const QString& name) { return static_cast<TextDocument*>(open(url(name)).document); }
    // Sets whole seconds for both access and modification. Two writes in quick succession could
    // otherwise end up with the same date, and an outside change would not be noticed.
    static void setModificationTime(const QString& p, time_t seconds) {
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimes(QFile::encodeName(p).constData(), times);
    }

    // Members are destroyed in reverse order, so the controller and its documents go first, while
    // the clock and the folder they use still exist.
    QTemporaryDir dir_;
    platform::ScopedManualScheduler clock_;
    DocumentController controller_;
};

TEST_F(DocumentTest, OpeningAFileThatIsOpenAnswersItsDocument) {
    writeFile(path("a.txt"), "hello");
    // The folder has to exist before the link is made in it. It also gives the spelling
    // "sub/../a.txt" a real folder to pass through.
    QDir().mkpath(path("sub"));
    ASSERT_EQ(::symlink(QFile::encodeName(path("a.txt")).constData(),
                        QFile::encodeName(path("sub/alias.txt")).constData()),
              0);
    const Opened first = open(url("a.txt"));
    ASSERT_NE(first.document, nullptr) << first.error.description.toStdString();
    EXPECT_FALSE(first.wasOpen);
    EXPECT_EQ(static_cast<TextDocument*>(first.document)->text, "hello");
    EXPECT_EQ(first.document->fileType(), "TextType");
    EXPECT_EQ(first.document->displayName(), "a");
    EXPECT_EQ(first.document->fileModificationDate(), Document::modificationDateOfItem(path("a.txt")));

    // A dotted path, a detour through a folder and a symbolic link all name one file. Were they
    // compared as plain text, two documents could be open on it and overwrite each other's saves.
    for (const QString& spelling : {path("a.txt"), path("sub/../a.txt"), path("./a.txt"), path("sub/alias.txt")}) {
        const Opened again = open(QUrl::fromLocalFile(spelling));
        EXPECT_EQ(again.document, first.document) << spelling.toStdString();
        EXPECT_TRUE(again.wasOpen) << spelling.toStdString();
    }
    EXPECT_EQ(controller_.documents(), QList<Document*>{first.document});
    EXPECT_EQ(controller_.documentForURL(url("sub/alias.txt")), first.document);
    EXPECT_EQ(controller_.documentForURL(url("b.txt")), nullptr);
}

TEST_F(DocumentTest, DisplayingMakesTheWindowsOfANewDocumentAndShowsAnOpenOne) {
    writeFile(path("a.txt"), "x");
    // Opened without display, so it has no windows; that makes it possible to see below what
    // displaying adds to a document that is already open.
    TextDocument* hidden = openText("a.txt");
    EXPECT_FALSE(hidden->madeWindows);
    EXPECT_FALSE(hidden->shown);
    Document* shown = nullptr;
    controller_.openDocumentWithContentsOfURL(url("a.txt"), true,
                                              [&](Document* d, bool, const DocumentError&) { shown = d; });
    clock_->runPending();
    EXPECT_EQ(shown, hidden);
    EXPECT_FALSE(hidden->madeWindows); // an open document already has its windows
    EXPECT_TRUE(hidden->shown);

    writeFile(path("b.txt"), "y");
    controller_.openDocumentWithContentsOfURL(url("b.txt"), true,
                                              [&](Document* d, bool, const DocumentError&) { shown = d; });
    clock_->runPending();
    // Until the completion runs, the variable still holds the document of a.txt. The check for
    // made windows tells the two apart, because that document never made any.
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(static_cast<TextDocument*>(shown)->madeWindows);
    EXPECT_TRUE(static_cast<TextDocument*>(shown)->shown);
}

TEST_F(DocumentTest, TypesComeFromTheDeclaredExtensions) {
    // Letter case does not matter. "budgettxt" ends in the right letters but has no dot, and
    // ".txt" is a bare name with nothing before the dot, so neither has a type. An error is
    // expected exactly where the type is empty.
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {{"a.txt", "TextType"}, {"A.TXT", "TextType"}, {"b.Pkg", "PackageType"},
                 {"budgettxt", ""},     {"c.rtf", ""},         {".txt", ""}};
    for (const Case& c : cases) {
        DocumentError error;
        EXPECT_EQ(controller_.typeForContentsOfURL(url(c.name), &error), c.type) << c.name;
        EXPECT_EQ(error.isError(), QString(c.type).isEmpty()) << c.name;
    }
}

TEST_F(DocumentTest, AFileThatCannotBeOpenedGivesAnErrorAndNoDocument) {
    writeFile(path("c.rtf"), "x");
    // The two fail for different reasons: the first has a known type but no file, the second is a
    // file of a type nobody declared.
    for (const char* name : {"missing.txt", "c.rtf"}) {
        const Opened result = open(url(name));
        EXPECT_EQ(result.document, nullptr) << name;
        EXPECT_TRUE(result.error.isError()) << name;
    }
    EXPECT_TRUE(controller_.documents().isEmpty());
}

TEST_F(DocumentTest, SavesRunOneAtATimeInOrderWithCompletionsFromTheEventLoop) {
    writeFile(path("a.txt"), "v0");
    TextDocument* document = openText("a.txt");
    ASSERT_NE(document, nullptr);
    QStringList log;
    document->log = &log;
    // The pointer captured by each completion refers to a string literal, so it stays valid after
    // the loop. It names the request, while the "write" entries show the text that was really
    // taken: by the time the first save runs the text is already "v3", so all three write "v3".
    for (const char* version : {"v1", "v2", "v3"}) {
        document->text = version;
        document->saveToURL(document->fileURL(), document->fileType(), SaveOperation::Save,
                            [&log, version](const DocumentError& e) {
                                log.append(QString("done ") + version + (e ? " failed" : ""));
                            });
    }
    EXPECT_TRUE(log.isEmpty()) << "a save ran inside saveToURL";
    EXPECT_TRUE(document->isSaving());
    clock_->runPending();
    // Each save's contents are taken when its turn comes, after the earlier completion.
    EXPECT_EQ(log, (QStringList{"write v3", "done v1", "write v3", "done v2", "write v3", "done v3"}));
    EXPECT_FALSE(document->isSaving());
    EXPECT_EQ(readFile(path("a.txt")), "v3");
    // The recorded date has to follow the document's own saves, or the next one would take its own
    // last write for a change from outside.
    EXPECT_EQ(document->fileModificationDate(), Document::modificationDateOfItem(path("a.txt")));
}

TEST_F(DocumentTest, ASaveAskedForInACompletionWaitsForTheQueue) {
    writeFile(path("a.txt"), "v0");
    TextDocument* document = openText("a.txt");
    QStringList log;
    document->log = &log;
    document->text = "first";
    // The completion changes the text and asks for another save while the second is still waiting.
    // That save joins the end of the queue, but the second takes its contents afterwards and so
    // writes "third" as well.
    document->saveToURL(document->fileURL(), "TextType", SaveOperation::Save, [&](const DocumentError&) {
        log.append("done first");
        document->text = "third";
        document->saveToURL(document->fileURL(), "TextType", SaveOperation::Save,
                            [&](const DocumentError&) { log.append("done third"); });
    });
    document->saveToURL(document->fileURL(), "TextType", SaveOperation::Save,
                        [&](const DocumentError&) { log.append("done second"); });
    clock_->runPending();
    EXPECT_EQ(log,
              (QStringList{"write first", "done first", "write third", "done second", "write third", "done third"}));
}

TEST_F(DocumentTest, QuittingRunsTheQueuedSavesAtOnceAndOnlyOnce) {
    writeFile(path("a.txt"), "v0");
    writeFile(path("b.txt"), "v0");
    TextDocument* a = openText("a.txt");
    TextDocument* b = openText("b.txt");
    QStringList log;
    a->log = &log;
    b->log = &log;
    // The text is changed at once while the write waits, so the later call for the same document
    // also changes what its earlier save will write.
    auto save = [&](TextDocument* d, const char* text) {
        d->text = text;
        d->saveToURL(d->fileURL(), "TextType", SaveOperation::Save,
                     [&log, text](const DocumentError& e) { log.append(QString("done ") + text); });
    };
    save(a, "a1");
    save(b, "b1");
    save(a, "a2");
    controller_.flushPendingSaves();
    // The flush goes document by document and not by the order of asking: both saves of the first
    // file come before "b1", although that was asked for second. The first of them already writes
    // "a2".
    const QStringList expected{"write a2", "done a1", "write a2", "done a2", "write b1", "done b1"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(readFile(path("a.txt")), "a2");
    EXPECT_EQ(readFile(path("b.txt")), "b1");
    EXPECT_FALSE(a->isSaving());
    // The steps scheduled for these saves may still be waiting on the clock. Running them must
    // find an empty queue, or a file would be written and a completion called twice.
    clock_->runPending();
    EXPECT_EQ(log, expected);
}

// Where a save writes is decided when it reaches the front of the queue: a
// Save to the document's own file follows the document, a refused save goes
// through the queue like any other, and an item a save takes the place of
// goes only after the write (a version of it is kept when another program
// changed it).
TEST_F(DocumentTest, ASaveIsDirectedWhenItReachesTheFrontOfTheQueue) {
    // The flags choose what the redirect does; the files are those left in the folder afterwards,
    // in name order. A null newText means that b.txt is never written.
    struct Case {
        const char* name;
        bool refuse;
        bool replace;
        bool oldChangedOutside;
        QStringList files;
        const char* newText;
        qsizetype versionsOfOld;
    } cases[] = {
        {"own file follows a SaveAs", false, false, false, {"a.txt", "b.txt"}, "second", 0},
        {"refused", true, false, false, {"a.txt"}, nullptr, 0},
        {"takes the old file's place", false, true, false, {"b.txt"}, "second", 0},
        {"old file changed meanwhile", false, true, true, {"b.txt"}, "second", 1},
    };
    // Counts the files at any depth below the store's root. The store is shared by the rows, so
    // each row compares the count before and after instead of expecting a total.
    auto versionsKept = [] {
        qsizetype count = 0;
        for (QDirIterator it(platform::VersionStore().root(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();
             it.next())
            ++count;
        return count;
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString a = dir.path() + "/a.txt", b = dir.path() + "/b.txt";
        const qsizetype versionsBefore = versionsKept();
        writeFile(a, "v0");
        // Made directly and not through the controller, so nothing but this row's own flush drives
        // its saves.
        TextDocument document;
        ASSERT_TRUE(document.initWithContentsOfURL(QUrl::fromLocalFile(a), "TextType")) << c.name;
        QStringList log;
        document.log = &log;
        document.redirect = [&](TextDocument::SaveTarget& target) -> DocumentError {
            if (c.refuse) return DocumentError::cocoa(platform::kFileWriteUnknownError, "refused");
            // Only a save still aimed at the old file is redirected. Once the first has moved the
            // document to b.txt, the second follows it there and passes through unchanged.
            if (c.replace && target.url == QUrl::fromLocalFile(a)) {
                target.url = QUrl::fromLocalFile(b);
                target.operation = SaveOperation::SaveAs;
                target.mustBeNew = true;
                target.replacedPath = a;
                // The date the document knows is what the file on disk is compared with before it
                // is removed. A different date means another program wrote it, and then a version
                // is kept.
                target.replacedDate = document.fileModificationDate();
                if (c.oldChangedOutside) {
                    writeFile(a, "theirs");
                    // A date far in the past is certain to differ from the recorded one, even if
                    // both writes fall within the same instant.
                    setModificationTime(a, 1000);
                }
            }
            return {};
        };
        QStringList done;
        auto completion = [&done](const char* what) {
            return [&done, what](const DocumentError& e) { done.append(QString(what) + (e ? " failed" : "")); };
        };
        document.text = "first";
        // Only the first row moves the document by an explicit SaveAs. The others ask for a plain
        // Save of its own file and leave the decision to the redirect.
        if (!c.replace && !c.refuse)
            document.saveToURL(QUrl::fromLocalFile(b), "TextType", SaveOperation::SaveAs, completion("1"));
        else document.saveToURL(document.fileURL(), "TextType", SaveOperation::Save, completion("1"));
        // Asked for while the document still belongs to a.txt. In the rows that move, this save
        // must end up in b.txt all the same, because a write to the old address would bring a.txt
        // back or change it.
        document.saveToURL(document.fileURL(), "TextType", SaveOperation::Save, completion("2"));
        // Changed after both requests, so "first" is never written anywhere; the files must hold
        // "second".
        document.text = "second";
        EXPECT_TRUE(document.isSaving()) << c.name;
        document.flushPendingSaves();
        EXPECT_FALSE(document.isSaving()) << c.name;
        const QString failed = c.refuse ? " failed" : "";
        EXPECT_EQ(done, (QStringList{"1" + failed, "2" + failed})) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), c.files) << c.name;
        // Where the old file survives, it has to be untouched: either the document moved away
        // before its first write, or the save was refused.
        if (c.files.contains("a.txt")) {
            EXPECT_EQ(readFile(a), "v0") << c.name;
        }
        if (c.newText) {
            EXPECT_EQ(readFile(b), c.newText) << c.name;
        }
        EXPECT_EQ(versionsKept() - versionsBefore, c.versionsOfOld) << c.name;
    }
}

TEST_F(DocumentTest, SaveOperationsDecideWhichFileTheDocumentKeeps) {
    writeFile(path("a.txt"), "v0");
    TextDocument* document = openText("a.txt");
    document->text = "copy";
    // Starts out as an error, so a completion that never ran would not pass for a save that
    // succeeded.
    DocumentError saveError{"unset", 1, {}};
    document->saveToURL(url("copy.pkg"), "PackageType", SaveOperation::SaveTo,
                        [&](const DocumentError& e) { saveError = e; });
    clock_->runPending();
    EXPECT_FALSE(saveError.isError());
    EXPECT_EQ(readFile(path("copy.pkg/TXT")), "copy");
    // A SaveTo only writes a copy: address, type and the original file stay as they were, although
    // the copy has another form.
    EXPECT_EQ(document->fileURL(), url("a.txt"));
    EXPECT_EQ(document->fileType(), "TextType");
    EXPECT_EQ(readFile(path("a.txt")), "v0");

    document->text = "moved";
    // An empty completion is allowed. Unlike the copy above, a SaveAs moves the document to the
    // new file and type, and the controller must then find it under the new address.
    document->saveToURL(url("b.pkg"), "PackageType", SaveOperation::SaveAs, {});
    clock_->runPending();
    EXPECT_EQ(document->fileURL(), url("b.pkg"));
    EXPECT_EQ(document->fileType(), "PackageType");
    EXPECT_EQ(readFile(path("b.pkg/TXT")), "moved");
    EXPECT_EQ(controller_.documentForURL(url("b.pkg")), document);
}

TEST_F(DocumentTest, AFailedSaveReportsTheErrorAndKeepsTheOldFile) {
    writeFile(path("a.txt"), "precious");
    TextDocument* document = openText("a.txt");
    const QDateTime date = document->fileModificationDate();
    // The first two rows fail at a step of the file system, one for a plain file and one for a
    // package. The third fails earlier, because the document cannot produce contents of that type.
    struct Case {
        const char* name;
        QString type;
        const char* failingStep;
    } cases[] = {{"write fails", "TextType", "commit"},
                 {"package write fails", "PackageType", "exchange"},
                 {"no contents", "UnknownType", ""}};
    for (const Case& c : cases) {
        // Made anew for each row, so a failure set up for one row cannot leak into the next.
        testing_support::ScopedFailingFileSystem failing;
        failing->failAt(c.failingStep);
        document->text = "lost?";
        DocumentError error;
        document->saveToURL(url("a.txt"), c.type, SaveOperation::Save, [&](const DocumentError& e) { error = e; });
        clock_->runPending();
        EXPECT_TRUE(error.isError()) << c.name;
        EXPECT_EQ(readFile(path("a.txt")), "precious") << c.name;
        // The package row asks for another type at the same address, so a failed save must not
        // leave the document believing that it changed form. The unchanged date keeps the
        // comparison with the disk valid for the next save.
        EXPECT_EQ(document->fileType(), "TextType") << c.name;
        EXPECT_EQ(document->fileModificationDate(), date) << c.name;
    }
    // Hidden entries are listed too, so a temporary file left behind by a failed write would show
    // up here.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"a.txt"});
}

TEST_F(DocumentTest, AFileThatCouldNotBeReadIsNeverReplaced) {
    writeFile(path("odd.txt"), "GARBAGE");
    TextDocument* document = openText("odd.txt");
    ASSERT_NE(document, nullptr); // it opens, empty, as an unreadable note does
    EXPECT_TRUE(document->isFileUnreadable());
    // Saving this would replace contents nobody could read with the little that was typed into an
    // empty document.
    document->text = "typed";
    DocumentError error;
    document->saveToURL(document->fileURL(), "TextType", SaveOperation::Save,
                        [&](const DocumentError& e) { error = e; });
    clock_->runPending();
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(readFile(path("odd.txt")), "GARBAGE");

    // Nor is it removed to make room for a file written under another name
    // (as a switch of form does), whatever the subclass decided.
    document->redirect = [&](TextDocument::SaveTarget& target) -> DocumentError {
        target.url = url("odd-new.txt");
        target.operation = SaveOperation::SaveAs;
        target.mustBeNew = true;
        target.replacedPath = path("odd.txt");
        target.replacedDate = document->fileModificationDate();
        return {};
    };
    document->saveToURL(document->fileURL(), "TextType", SaveOperation::Save,
                        [&](const DocumentError& e) { error = e; });
    clock_->runPending();
    // Cleared so that the saves below go where they are asked to go.
    document->redirect = nullptr;
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(readFile(path("odd.txt")), "GARBAGE");
    // The refusal has to come before anything is written: no new file may appear, and the document
    // must keep its address.
    EXPECT_FALSE(QFileInfo::exists(path("odd-new.txt")));
    EXPECT_EQ(document->fileURL(), url("odd.txt"));

    // Elsewhere it may be saved; and once the file reads well, it may be replaced.
    document->saveToURL(url("rescued.txt"), "TextType", SaveOperation::SaveTo,
                        [&](const DocumentError& e) { error = e; });
    clock_->runPending();
    EXPECT_FALSE(error.isError());
    EXPECT_EQ(readFile(path("rescued.txt")), "typed");
    writeFile(path("odd.txt"), "fine now");
    // A good read lowers the unreadable flag, and with that the ordinary save to the same file is
    // allowed again.
    ASSERT_TRUE(document->revertToContentsOfURL(document->fileURL(), "TextType", &error));
    EXPECT_FALSE(document->isFileUnreadable());
    document->text = "typed again";
    document->saveToURL(document->fileURL(), "TextType", SaveOperation::Save,
                        [&](const DocumentError& e) { error = e; });
    clock_->runPending();
    EXPECT_FALSE(error.isError());
    EXPECT_EQ(readFile(path("odd.txt")), "typed again");
}

TEST_F(DocumentTest, SavingOverAnOutsideChangeKeepsTheOutsideVersion) {
    writeFile(path("a.txt"), "ours");
    // The date is set before the opening, so the document records this one. The outside write gets
    // a date 100 seconds later, and the difference is what the save has to notice.
    setModificationTime(path("a.txt"), 1000000000);
    TextDocument* document = openText("a.txt");
    writeFile(path("a.txt"), "from the phone");
    setModificationTime(path("a.txt"), 1000000100);
    document->text = "edited here";
    DocumentError error;
    document->saveToURL(document->fileURL(), "TextType", SaveOperation::Save,
                        [&](const DocumentError& e) { error = e; });
    clock_->runPending();
    EXPECT_FALSE(error.isError()) << error.description.toStdString();
    EXPECT_EQ(readFile(path("a.txt")), "edited here");
    // The save goes ahead and the file ends up with the text edited here. The outside text is not
    // lost, because it was put into the version store before being replaced.
    const auto versions = platform::VersionStore().versionsOfItem(path("a.txt"));
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_EQ(readFile(versions.last().path), "from the phone");
}

TEST_F(DocumentTest, RevertReadsTheFileAgainAndAMissingFileChangesNothing) {
    writeFile(path("a.txt"), "one");
    TextDocument* document = openText("a.txt");
    writeFile(path("a.txt"), "two");
    setModificationTime(path("a.txt"), 1000000200);
    DocumentError error;
    EXPECT_TRUE(document->revertToContentsOfURL(document->fileURL(), "TextType", &error));
    EXPECT_EQ(document->text, "two");
    EXPECT_EQ(document->fileModificationDate(), Document::modificationDateOfItem(path("a.txt")));

    // With the file gone there is nothing to read, so the call reports an error and has to leave
    // the text in memory alone; it may be the only copy left.
    QFile::remove(path("a.txt"));
    EXPECT_FALSE(document->revertToContentsOfURL(document->fileURL(), "TextType", &error));
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(document->text, "two");
}

TEST_F(DocumentTest, ClosingWaitsForTheSavesAlreadyAskedFor) {
    writeFile(path("a.txt"), "old");
    TextDocument* document = openText("a.txt");
    // The document is destroyed during this test, so it is watched through a QPointer; the plain
    // pointer must not be used after the deferred deletion.
    const QPointer<Document> guard(document);
    document->text = "last words";
    bool saved = false;
    document->saveToURL(document->fileURL(), "TextType", SaveOperation::Save,
                        [&](const DocumentError& e) { saved = !e; });
    // The save is still waiting, so the document has to stay open and listed for now. Closing at
    // once would lose the text that the save has yet to take.
    document->close();
    EXPECT_FALSE(document->isClosed());
    EXPECT_EQ(controller_.documents(), QList<Document*>{document});
    clock_->runPending();
    EXPECT_TRUE(saved);
    EXPECT_EQ(readFile(path("a.txt")), "last words");
    EXPECT_TRUE(controller_.documents().isEmpty());
    // The controller has already dropped the document, but the object itself goes only when its
    // posted deletion is delivered, which has to be asked for by type here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The file is open again as a new document afterwards.
    const Opened again = open(url("a.txt"));
    EXPECT_FALSE(again.wasOpen);
}

TEST(DocumentControllerSharing, TheFirstControllerIsSharedWhileItLives) {
    // Written without the fixture, whose own controller could become the shared one. The shared
    // controller belongs to the whole process, so the test is skipped when one exists already.
    if (DocumentController::sharedDocumentController()) GTEST_SKIP() << "another controller was shared already";
    auto first = std::make_unique<DocumentController>();
    EXPECT_EQ(DocumentController::sharedDocumentController(), first.get());
    {
        // A second controller must neither take over while it lives nor clear the shared pointer
        // when it is destroyed at the end of the block.
        DocumentController second;
        EXPECT_EQ(DocumentController::sharedDocumentController(), first.get());
    }
    EXPECT_EQ(DocumentController::sharedDocumentController(), first.get());
    first.reset();
    EXPECT_EQ(DocumentController::sharedDocumentController(), nullptr);
    // Once the first is gone the place is free, and the next controller to be made takes it.
    DocumentController next;
    EXPECT_EQ(DocumentController::sharedDocumentController(), &next);
}

} // namespace
