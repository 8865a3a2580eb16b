// The program's start-up of its documents, in process on the two offscreen
// screens: every note and folder record of the documents folders gets its
// window controller and a tab at the place its record gives; an item stored
// open shows its content; quitting writes a dirty note and nothing else.
#include "TestEnvironment.h"
#include "FailingFileSystem.h"
#include "fixtures/notes/NoteServiceFakes.h"
#include "fixtures/thememodel/ScopedThemeManager.h"

#include "platform/documents/FileWrapper.h"

#include "app/AppWiring.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "docked/KXWindowController.h"
#include "docked/OrigamiLayer.h"
#include "windowstate/RimletExtension.h"
#include "folderpopup/KXFolderWindowController.h"
#include "folderpopup/QVRCollectionView.h"
#include "notes/KXDocument.h"
#include "notes/KXEdgeDocumentController.h"
#include "notes/KXTextViewWindowController.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/rtf/Rtf.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextCursor>
#include <QImage>
#include <QWidget>
#include <cmath>
#include <csignal>

namespace {

using platform::Point;
using platform::Rect;

// `screen` is an index into the list of screens. `location` names the edge with a coordinate that
// is exactly 0 or 1, and the other coordinate is the fraction along that edge; y grows upward, so
// y 0 is the bottom. `open` defaults to false, so a two-member initialiser means a closed item.
struct Placement {
    quint64 screen;
    Point location;
    bool open = false;
};

// Each test writes its files with the helpers first, then calls start(), then looks at the
// controller or at the disk. What is written after start() is not part of the start-up under test.
class StartupTest : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        settings::installDefaults();
        auto& defaults = settings::store();
        // Tabs must stay in view for expectDockedAt(), which asks for a visible window with an
        // alpha above zero; a tab that hides itself would fail there.
        defaults.setBool(false, QLatin1String(Settings::KXAutoHide));
        // With no fold animation, the windows can be examined right after the single runPending()
        // in start().
        defaults.setFloat(0, QLatin1String(Settings::KXFoldAnimationSpeed));
        // The placements use screen indices 0 and 1. A failed ASSERT in SetUp() skips the test
        // body, but TearDown() still runs, with a null controller_.
        ASSERT_EQ(platform::Screens::instance().screens().size(), 2) << "the tests run on two offscreen screens";
        documents_ = platform::defaultDocumentsFolder();
        records_ = platform::folderRecordsFolder();
        // The helpers write straight into these folders before the program has started, so they
        // have to exist by now.
        for (const QString& folder : {documents_, records_, dockedFolder()}) QDir().mkpath(folder);
        // The registry the program reads from its own folders, afresh for this test.
        themes_.load(platform::resourcesPath(), platform::customThemesFolder());
    }

    void TearDown() override {
        // The documents and their windows go first, while the factories and themes they were built
        // with are still in place.
        controller_.reset();
        // No event loop runs between tests, so objects given to deleteLater() stay alive until
        // their events are sent by hand. Repeating it picks up deletions that were posted while
        // others were being carried out.
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What the program installed at its start.
        WindowControllerFactory::setInstance(nullptr);
        DocumentSaver::setInstance(nullptr);
        TypingDefaultsProvider::setInstance(nullptr);
        FolderIconSize::setInstance(nullptr);
        // Comes last because the documents' models point at themes of this registry.
        themes_.unload();
    }

    // The last path component matters: it is the name the folder's window controller is expected
    // to report.
    QString dockedFolder() const { return xdg_->root() + QStringLiteral("/Projects"); }

    // Builds the state that a stored record carries. The steps run from general to derived: theme,
    // then place, then the open state, whose header position is worked out from what was set
    // before. An empty `character` keeps the theme chosen so far.
    std::unique_ptr<DataModel> placedModel(const QString& type, const Placement& place, const QString& character = {}) {
        std::unique_ptr<DataModel> model = DataModel::defaultModelForType(type);
        if (type == kFolderDocumentType)
            model->setTheme(ThemeManager::sharedManager()->themeForKey(QStringLiteral("kxqvr")));
        // Runs after the folder theme, so an explicit key wins over it.
        if (!character.isEmpty()) model->setTheme(ThemeManager::sharedManager()->themeForKey(character));
        model->setLocation(place.location);
        model->setScreenIndex(place.screen);
        if (place.open) {
            // A record opens open when it was stored detached: the place is
            // the one an open from its edge gives.
            model->setDetached(true);
            model->setExpanded(true);
            // The position is computed from the model's own expanded origin, so this must follow
            // the location, screen, detached and expanded settings; computed earlier, it would
            // describe a different state.
            model->setHeaderPosition(model->headerPositionFromHeaderOrigin(model->expandedHeaderOrigin()));
        }
        return model;
    }

    // A note file as the program writes it.
    QString writeNote(const QString& name, const QString& text, const QColor& colour, const Placement& place,
                      const QString& character = {}) {
        // The name becomes the file name, so two notes in one test need different names. The
        // returned path is also the key that documentAt() looks up.
        const QString path = documents_ + QLatin1Char('/') + name + QStringLiteral(".rtf");
        // A throwaway document, separate from the controller's: it exists just to produce the
        // file, so start() has to read everything back from disk.
        KXDocument writer;
        writer.setFileType(kRTFDocumentType);
        writer.setFileURL(QUrl::fromLocalFile(path));
        writer.setModel(placedModel(kRTFDocumentType, place, character));
        writer.setBackgroundColor(colour);
        QTextDocument body;
        body.setPlainText(text);
        platform::DocumentError error;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. Building the wrapper and writing it share one error object, so the message covers
        // either step.
        EXPECT_TRUE(writer.noteFileWrapper(body, false, &error).writeToPath(path, &error))
            << error.description.toStdString();
        return path;
    }

    // The record lies in the records folder and points at the docked folder by URL; the two are
    // different places. The file name is fixed, so a second call in one test replaces the first
    // record.
    QString writeFolderRecord(const Placement& place) {
        std::unique_ptr<DataModel> model = placedModel(kFolderDocumentType, place);
        model->setFolderURL(QUrl::fromLocalFile(dockedFolder()));
        const QString path = records_ + QStringLiteral("/Projects.kxqvr");
        EXPECT_TRUE(testing_support::writeFile(path, model->jsonData()));
        return path;
    }

    // Can be called again within a test once controller_ has been reset, which is how a later run
    // of the program is imitated.
    void start() {
        controller_ = startDocumentController();
        ASSERT_TRUE(controller_);
        // The scheduler is manual, so work that start-up puts off waits until it is run here.
        // Without this, the tests would look at a half-finished start.
        clock_->runPending();
    }

    // Needs a successful start() first, since controller_ is null until then.
    KXDocument* documentAt(const QString& path) const { return controller_->documentForPath(path); }

    // A null document and a controller of another type both give null, so callers can chain this
    // with documentAt() and check the result once.
    static KXWindowController* windowControllerOf(KXDocument* document) {
        return document ? dynamic_cast<KXWindowController*>(document->windowController()) : nullptr;
    }

    // The tab window stands on the edge its location names, centred at the
    // location's fraction along that edge of the screen's docking frame, and
    // Qt shows it on that screen.
    static void expectDockedAt(KXWindowController* controller, const Placement& place) {
        ASSERT_NE(controller, nullptr);
        HeaderWindow* tab = controller->headerWindow();
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->isVisible());
        EXPECT_GT(tab->alphaValue(), 0.0);
        ASSERT_NE(tab->widget(), nullptr);
        EXPECT_TRUE(tab->widget()->isVisible());

        const platform::ScreenInfo screen = platform::Screens::instance().screens().at(int(place.screen));
        // Positions are measured against the docking frame, not the full screen frame, as a
        // location is a fraction of the former.
        const Rect dock = RimletExtension::edgyFrame(screen);
        const Rect f = tab->frame();
        ASSERT_GT(f.width(), 0);
        ASSERT_GT(f.height(), 0);
        const double x = place.location.x, y = place.location.y;
        const double reach = 40; // a tab overhangs its edge by at most its descender
        // Exact comparison works because the placements hold literal 0 and 1. x is looked at
        // first, so a corner counts as a side edge. Otherwise y must be 0 or 1; {0.5, 0} takes the
        // second branch as the bottom edge.
        if (x == 0 || x == 1) {
            // For {0, 0.25} the tab's middle must lie a quarter of the dock's height above its
            // bottom, give or take one unit.
            EXPECT_NEAR(f.midY(), dock.minY() + y * dock.height(), 1.0) << platform::stringFromRect(f).toStdString();
            const double edge = x == 0 ? dock.minX() : dock.maxX();
            // The slack applies on the inner side of the edge. With a left edge at 0, the tab may
            // begin as far in as 40 but must end beyond 0; one beginning at 50 fails. On the right
            // the same holds mirrored.
            EXPECT_LE(f.minX(), edge + (x == 0 ? reach : 0));
            EXPECT_GE(f.maxX(), edge - (x == 1 ? reach : 0));
            EXPECT_TRUE(x == 0 ? f.maxX() > edge : f.minX() < edge) << "the tab lies on the screen";
        } else {
            EXPECT_NEAR(f.midX(), dock.minX() + x * dock.width(), 1.0) << platform::stringFromRect(f).toStdString();
            // The same test turned by a quarter: minY is the bottom edge and maxY the top, so a
            // top tab must begin below maxY and reach to within 40 of it.
            const double edge = y == 0 ? dock.minY() : dock.maxY();
            EXPECT_LE(f.minY(), edge + (y == 0 ? reach : 0));
            EXPECT_GE(f.maxY(), edge - (y == 1 ? reach : 0));
            EXPECT_TRUE(y == 0 ? f.maxY() > edge : f.minY() < edge) << "the tab lies on the screen";
        }
        // A second check in Qt's own coordinates, where y runs downward, so it is compared with
        // the QScreen geometry and not with the frames above. The centre is used because a tab may
        // overhang its edge.
        const QRect shown = tab->widget()->geometry();
        QScreen* qscreen = platform::Screens::instance().qscreen(screen);
        ASSERT_NE(qscreen, nullptr);
        EXPECT_TRUE(qscreen->geometry().contains(shown.center())) << "on screen " << screen.name.toStdString();
    }

    // Reads the file itself, not a document in memory, so a match proves that the text reached the
    // disk.
    static QString noteTextOnDisk(const QString& path) {
        QTextDocument text;
        QString problem;
        EXPECT_TRUE(platform::rtf::readRichTextFile(path, &text, nullptr, &problem)) << problem.toStdString();
        return text.toPlainText();
    }

    // Members are destroyed in reverse order, so the scheduler, declared first, outlasts the
    // themes and the controller.
    platform::ScopedManualScheduler clock_;
    QString documents_, records_;
    ScopedThemeManager themes_;
    std::unique_ptr<KXEdgeDocumentController> controller_;
};

// Screen 1 is the second screen. These stand for a quarter of the way up its left edge, the middle
// of the first screen's bottom edge with the content shown, and seven tenths along the second
// screen's top edge.
const Placement kLeftOfSecond{1, {0, 0.25}};
const Placement kBottomOfFirstOpen{0, {0.5, 0}, true};
const Placement kTopOfSecond{1, {0.7, 1}};

TEST_F(StartupTest, EveryDocumentGetsItsControllerAndATabAtItsStoredPlace) {
    const QString list = writeNote(QStringLiteral("List"), QStringLiteral("Milk"), QColor(253, 186, 187),
                                   kLeftOfSecond);
    const QString today = writeNote(QStringLiteral("Today"), QStringLiteral("Plants"), QColor(), kBottomOfFirstOpen);
    const QString folder = writeFolderRecord(kTopOfSecond);
    start();

    // Two notes and one folder record; a larger number would mean that a file was taken up twice
    // or that something else was read as a document.
    ASSERT_EQ(controller_->kxDocuments().size(), 3);
    KXDocument* listDocument = documentAt(list);
    KXDocument* todayDocument = documentAt(today);
    KXDocument* folderDocument = documentAt(folder);
    ASSERT_TRUE(listDocument && todayDocument && folderDocument);
    EXPECT_NE(dynamic_cast<KXTextViewWindowController*>(listDocument->windowController()), nullptr);
    EXPECT_NE(dynamic_cast<KXTextViewWindowController*>(todayDocument->windowController()), nullptr);
    EXPECT_NE(dynamic_cast<KXFolderWindowController*>(folderDocument->windowController()), nullptr);

    // The open note is left out here: its tab no longer stands on the edge, so expectDockedAt()
    // does not fit it.
    expectDockedAt(windowControllerOf(listDocument), kLeftOfSecond);
    expectDockedAt(windowControllerOf(folderDocument), kTopOfSecond);

    // Closed items show their tab only; the open one its content as well,
    // hanging below its tab, which has moved up from the bottom edge.
    EXPECT_EQ(windowControllerOf(listDocument)->contentWindow(), nullptr);
    EXPECT_EQ(windowControllerOf(folderDocument)->contentWindow(), nullptr);
    KXWindowController* open = windowControllerOf(todayDocument);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(open->contentWindow(), nullptr);
    EXPECT_TRUE(open->contentWindow()->isVisible());
    EXPECT_GT(open->contentWindow()->alphaValue(), 0.0);
    EXPECT_TRUE(open->contentWindow()->widget()->isVisible());
    const Rect content = open->contentWindow()->frame(), tab = open->headerWindow()->frame();
    // y grows upward, so these two lines say that the content does not rise above the tab's top
    // and reaches further down than its bottom.
    EXPECT_LE(content.maxY(), tab.maxY());
    EXPECT_LT(content.minY(), tab.minY());
    EXPECT_NEAR(content.midX(), tab.midX(), 1.0);
    EXPECT_TRUE(platform::Screens::instance().screens().at(0).frame.contains(
        Point{open->contentWindow()->frame().midX(), open->contentWindow()->frame().midY()}));

    // The folder's content names the docked folder; the note colour tints the tab.
    EXPECT_EQ(dynamic_cast<KXFolderWindowController*>(folderDocument->windowController())->folderName(),
              QStringLiteral("Projects"));
    // The colour was given to the writer's document, so finding it in this theme shows that it
    // survived the file and was applied on reading.
    const Theme* listTheme = listDocument->model()->theme();
    ASSERT_NE(listTheme, nullptr);
    EXPECT_EQ(listTheme->userInfo().value(kThemeDocumentBackgroundColorKey).value<QColor>(), QColor(253, 186, 187));
}

// A note stored open on the second screen (scale 2) folds from a snapshot at
// that scale, every slice filled, and the tab riding on the fold has the
// note's colour, as the tab window has.
TEST_F(StartupTest, ANoteStoredOpenOnTheSecondScreenFoldsWholeAndInItsColour) {
    const QColor pink(253, 186, 187);
    const QString today = writeNote(QStringLiteral("Today"), QStringLiteral("Plants"), pink, {1, {0.5, 0}, true},
                                    QStringLiteral("tabs.ribbon"));
    start();
    KXWindowController* open = windowControllerOf(documentAt(today));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(open->animationWindow(), nullptr);
    // The slice and tab checks below expect a scale of 2, which holds only if the note really
    // opened on the second screen.
    ASSERT_EQ(open->model()->screen()->scaleFactor, 2.0);
    const OrigamiLayer* fold = open->animationWindow()->origamiLayer();
    // With no panels the loop below would pass without checking anything.
    ASSERT_FALSE(fold->transformLayers().empty());
    for (const auto& panel : fold->transformLayers()) {
        const QImage slice = panel->imageLayer()->contents();
        ASSERT_FALSE(slice.isNull());
        EXPECT_EQ(panel->imageLayer()->contentsScale(), 2.0);
        // Counts fully transparent pixels only; a partly transparent one still counts as filled.
        int empty = 0;
        for (int y = 0; y < slice.height(); ++y)
            for (int x = 0; x < slice.width(); ++x)
                if (qAlpha(slice.pixel(x, y)) == 0) ++empty;
        EXPECT_EQ(empty, 0) << "of " << slice.width() << "x" << slice.height();
    }
    // The ribbon's placeholder colour is replaced by the note colour.
    const auto pinkPixels = [&pink](const QImage& picture) {
        // Counts opaque pixels whose channels each differ from the note colour by at most 7. For
        // 253, 186, 187 that means red from 246, green 179 to 193 and blue 180 to 194, which
        // leaves room for small drawing differences.
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = QColor::fromRgba(picture.pixel(x, y));
                if (c.alpha() == 255 && std::abs(c.red() - pink.red()) < 8 && std::abs(c.green() - pink.green()) < 8 &&
                    std::abs(c.blue() - pink.blue()) < 8)
                    ++n;
            }
        return n;
    };
    ASSERT_NE(fold->headerLayer(), nullptr);
    // The fold's header and the tab window are separate pictures of the same tab, so each is
    // checked for the colour by itself.
    EXPECT_GT(pinkPixels(fold->headerLayer()->contents()), 0);
    EXPECT_GT(pinkPixels(open->headerWindow()->movableView()->renderTab(2.0)), 0);
}

// The note's text as the editor leaves it after an edit: changed and dirty.
void editText(KXDocument* document, const QString& text) {
    QTextDocument edited;
    edited.setPlainText(text);
    document->model()->setAttributedString(&edited);
    // Set by hand because no editor is involved; the flag marks the note as having something to
    // save at quit.
    document->model()->setDirty(true);
}

TEST_F(StartupTest, QuittingWritesADirtyNoteAndLeavesCleanFilesAlone) {
    const QString list = writeNote(QStringLiteral("List"), QStringLiteral("Milk"), QColor(253, 186, 187),
                                   kLeftOfSecond);
    const QString today = writeNote(QStringLiteral("Today"), QStringLiteral("Plants"), QColor(), kBottomOfFirstOpen);
    const QString folder = writeFolderRecord(kTopOfSecond);
    // Taken before start(), so a write during start-up would show up as well as one at quit.
    const QByteArray todayBytes = testing_support::readFile(today);
    const QByteArray folderBytes = testing_support::readFile(folder);
    start();

    KXDocument* listDocument = documentAt(list);
    ASSERT_NE(listDocument, nullptr);
    editText(listDocument, QStringLiteral("Milk, eggs"));

    // The quit reaction writes at once: no event loop runs after it.
    saveDocumentsForQuit();

    EXPECT_EQ(noteTextOnDisk(list), QStringLiteral("Milk, eggs"));
    // A successful save clears the flag.
    EXPECT_FALSE(listDocument->model()->isDirty());
    // The state stays in the file: read back, the tab is where it was.
    KXDocument reread;
    // A fresh document, so the values checked below can come only from the file and not from the
    // running program's memory.
    reread.setFileType(kRTFDocumentType);
    ASSERT_TRUE(reread.readFromURL(QUrl::fromLocalFile(list), kRTFDocumentType, nullptr));
    EXPECT_EQ(reread.model()->screenIndex(), 1u);
    EXPECT_EQ(reread.model()->location(), kLeftOfSecond.location);
    EXPECT_EQ(reread.backgroundColor(), QColor(253, 186, 187));

    // Showing a note and a folder writes neither.
    EXPECT_EQ(testing_support::readFile(today), todayBytes);
    EXPECT_EQ(testing_support::readFile(folder), folderBytes);
}

TEST_F(StartupTest, ANoteWhoseSaveFailsAtQuitKeepsItsTextBesideIt) {
    const QString list = writeNote(QStringLiteral("List"), QStringLiteral("Milk"), QColor(), kLeftOfSecond);
    const QByteArray before = testing_support::readFile(list);
    start();
    KXDocument* listDocument = documentAt(list);
    ASSERT_NE(listDocument, nullptr);
    editText(listDocument, QStringLiteral("Milk, eggs"));

    // The note's own write fails once, as a full disk would make it.
    int alerts = 0;
    // Answers at once with the default response, so an alert raised during the save cannot leave
    // the test waiting for a person.
    platform::ScopedFake<AlertPresenter, note_fakes::AnsweringAlerts> countAlerts([&alerts](const KXAlert&) {
        ++alerts;
        return KXAlertResponse::Default;
    });
    bool failed = false;
    {
        // Returning true makes a step fail. The first "commit" fails and sets `failed`, after
        // which every step passes: the note's own file is refused, then the write beside it goes
        // through. The block ends the failures before the files are read.
        testing_support::ScopedFailingFileSystem failing([&failed](const QString& step) {
            if (failed || step != QLatin1String("commit")) return false;
            failed = true;
            return true;
        });
        saveDocumentsForQuit();
    }

    // Shows that the failure really took place; otherwise this would be an ordinary save.
    ASSERT_TRUE(failed);
    EXPECT_EQ(testing_support::readFile(list), before);
    // List.rtf is still there, so the rescued text takes the next name, with the suffix 2.
    const QString beside = QFileInfo(list).absolutePath() + QStringLiteral("/List-2.rtf");
    ASSERT_TRUE(QFileInfo::exists(beside));
    EXPECT_EQ(noteTextOnDisk(beside), QStringLiteral("Milk, eggs"));
}

// A note whose folder takes nothing at quit (read-only, full): its text goes
// to the recovery folder, with its pictures, beside what an earlier quit put
// there; nobody is asked meanwhile, and the next start tells once.
TEST_F(StartupTest, AtQuitTextItsFolderCannotTakeGoesToTheRecoveryFolderAndTheNextStartTellsOnce) {
    const QString list = writeNote(QStringLiteral("List"), QStringLiteral("Milk"), QColor(), kLeftOfSecond);
    const QString album = writeNote(QStringLiteral("Album"), QStringLiteral("Trip"), QColor(), kTopOfSecond);
    const QByteArray listBefore = testing_support::readFile(list);
    const QByteArray albumBefore = testing_support::readFile(album);
    const QString recovered = platform::recoveryFolder();
    QDir().mkpath(recovered);
    // Occupies the name the rescued note would want, so that it has to become List-2.rtf and the
    // older file can be checked for being left alone.
    ASSERT_TRUE(testing_support::writeFile(recovered + QStringLiteral("/List.rtf"), "an earlier rescue"));
    start();
    editText(documentAt(list), QStringLiteral("Milk, eggs"));
    KXDocument* albumDocument = documentAt(album);
    ASSERT_NE(albumDocument, nullptr);
    QTextDocument withPicture;
    withPicture.setPlainText(QStringLiteral("Trip, and a picture"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The picture is stored under the same name that the image format uses below; the document
    // finds the image by that name.
    withPicture.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("p.png")), picture);
    QTextImageFormat pictureFormat;
    pictureFormat.setName(QStringLiteral("p.png"));
    QTextCursor end(&withPicture);
    // The picture goes after the text, so the rescued text can still be compared by its beginning.
    end.movePosition(QTextCursor::End);
    end.insertImage(pictureFormat);
    albumDocument->model()->setAttributedString(&withPicture);
    albumDocument->model()->setDirty(true);

    // Collects alerts over the whole test: it must be empty after the quit and hold exactly one
    // after two further starts.
    QList<KXAlert> shown;
    platform::ScopedFake<AlertPresenter, note_fakes::AnsweringAlerts> recordAlerts([&shown](const KXAlert& alert) {
        shown.append(alert);
        return KXAlertResponse::Default;
    });
    {
        testing_support::ScopedFailingFileSystem failing;
        // Every step fails, not just the first as in the previous test, so no write beside the
        // note can succeed either. Limiting it to the documents folder leaves the recovery folder
        // writable.
        failing->failWhen([](const QString&) { return true; }, EROFS);
        failing->onlyInFolder(documents_);
        saveDocumentsForQuit();
    }

    EXPECT_TRUE(shown.isEmpty()) << "quitting asked a person: " << shown.value(0).messageText.toStdString();
    EXPECT_EQ(testing_support::readFile(list), listBefore);
    EXPECT_EQ(testing_support::readFile(album), albumBefore);
    // Hidden entries are listed too, so a leftover temporary file would be noticed as well as a
    // copy beside the notes.
    EXPECT_EQ(QDir(documents_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("Album.rtf"), QStringLiteral("List.rtf")}));
    EXPECT_EQ(testing_support::readFile(recovered + QStringLiteral("/List.rtf")), "an earlier rescue");
    EXPECT_EQ(noteTextOnDisk(recovered + QStringLiteral("/List-2.rtf")), QStringLiteral("Milk, eggs"));
    QTextDocument rescued;
    // The picture makes this note an .rtfd, while the plain one stays .rtf. No other Album was in
    // the recovery folder, so it needs no suffix.
    ASSERT_TRUE(platform::rtf::readRichTextFile(recovered + QStringLiteral("/Album.rtfd"), &rescued, nullptr, nullptr));
    EXPECT_TRUE(rescued.toPlainText().startsWith(QStringLiteral("Trip, and a picture")));
    EXPECT_TRUE(platform::rtf::documentHasAttachments(rescued));

    // The next start tells what went where, once.
    for (int run = 0; run < 2; ++run) {
        // The old controller and its windows must be gone before start() builds new ones, in the
        // same way as in TearDown().
        controller_.reset();
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        start();
    }
    ASSERT_EQ(shown.size(), 1);
    // Title and details are joined, so the checks do not depend on which of them carries the
    // paths.
    const QString told = shown.first().messageText + QLatin1Char('\n') + shown.first().informativeText;
    EXPECT_TRUE(told.contains(recovered)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("“List.rtf” → “List-2.rtf”"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("“Album.rtf” → “Album.rtfd”"))) << told.toStdString();
}

// The built program with a docked note stops on SIGTERM: its windows, which
// refuse to be closed by the system, must not hold the quit up.
TEST_F(StartupTest, TheProgramWithDockedNotesStopsOnSigterm) {
    const QString note = writeNote(QStringLiteral("List"), QStringLiteral("Milk"), QColor(), kLeftOfSecond);
    const QByteArray noteBytes = testing_support::readFile(note);
    QProcess quiver;
    // The text waited for below may come on either output stream.
    quiver.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUIVER_RESOURCES"));
    quiver.setProcessEnvironment(environment);
    quiver.start(testing_support::buildDir() + QStringLiteral("/bin/Quiver"), {});
    ASSERT_TRUE(quiver.waitForStarted());
    QByteArray output;
    // Wait until the program has reported itself, so the signal does not arrive before it is up.
    // Output can come in pieces, so it is gathered before searching; the 20 seconds apply to each
    // wait, not to the whole loop.
    while (!output.contains("Version ")) {
        ASSERT_TRUE(quiver.waitForReadyRead(20000)) << output.toStdString();
        output += quiver.readAll();
    }

    ::kill(quiver.processId(), SIGTERM);
    ASSERT_TRUE(quiver.waitForFinished(20000)) << "still running after SIGTERM";
    // A process ended by the signal's default action would be reported as a crash. A normal exit
    // with code 0 means that the program caught SIGTERM and left by its own way out.
    EXPECT_EQ(quiver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quiver.exitCode(), 0);
    // The note was never edited, so stopping must leave its bytes as they were.
    EXPECT_EQ(testing_support::readFile(note), noteBytes);
}

} // namespace
