// The edge controller's share of the document controller: the tab size and
// the automatic hiding of closed tabs.
#include "NotesTestSupport.h"

#include "settings/Settings.h"
#include "notes/KXEdgeDocumentController.h"
#include "platform/UserDefaults.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

using namespace notes_test;
using testing_support::writeFile;

namespace {

// Drives the edge controller through tab scaling, automatic hiding, naming, placing and the making
// of items, then checks the models, the files on disk and the calls logged by each tab's recorder.
// Notes that must be loaded at the start are written before startEdge, and document then finds
// them by file name. Time comes from a fake clock that the tests move with advance and runPending,
// so clicks made in a row share one minute. Created files are read after runPending, when the
// waiting work is done. A recorder keeps its calls until it is cleared.
class EdgeControllerTest : public NotesTest {};

// One row of the table: a tab size and the scale it must give. The rows lie on a straight line
// from 0.2 to 1.0, so 50 gives 0.2 + 0.8 * 50 / 100 = 0.6, and size 0 still leaves a fifth of the
// full scale.
struct ScaleCase {
    double size;
    double scale;
};

class TabScaleTest : public EdgeControllerTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(TabScaleTest, EveryThemeTakesTheScaleOfTheTabSize) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    KXEdgeDocumentController* edge = startEdge();
    KXDocument* note = document("a.rtf");
    // The start may have logged calls of its own; emptying the log leaves just those that
    // setHeaderSize causes.
    recorder(note)->calls.clear();
    edge->setHeaderSize(GetParam().size);
    for (Theme* theme : ThemeManager::sharedManager()->allThemes()) EXPECT_DOUBLE_EQ(theme->scale(), GetParam().scale);
    ASSERT_NE(note->model()->theme(), nullptr);
    EXPECT_DOUBLE_EQ(note->model()->theme()->scale(), GetParam().scale);
    EXPECT_TRUE(recorder(note)->calls.contains("scaleChanged"));
    EXPECT_TRUE(recorder(note)->calls.contains("unhide"));
}

INSTANTIATE_TEST_SUITE_P(Table, TabScaleTest,
                         ::testing::Values(ScaleCase{0, 0.2}, ScaleCase{50, 0.6}, ScaleCase{100, 1.0}));

TEST_F(EdgeControllerTest, ClosedTabsHide4SecondsAfterTheLastUnhide) {
    // Hiding is off unless this is set, as the next test shows, so it is switched on before the
    // controller starts.
    settings::store().setBool(true, Settings::KXAutoHide);
    ASSERT_TRUE(writeFile(docPath("open.rtf"), noteRtf("a")));
    ASSERT_TRUE(writeFile(docPath("closed.rtf"), noteRtf("b")));
    KXEdgeDocumentController* edge = startEdge();
    // An expanded note is the exception: when the time is up its tab stays, while the closed one
    // goes.
    document("open.rtf")->model()->setExpanded(true);
    clock->advance(3.0);
    edge->unhideDocuments(); // shows them again and restarts the 4 seconds
    // Now 6.9 seconds have passed since the start but 3.9 since the unhide. A timer still counting
    // from the start would have hidden the tab at 4.0, so the next check fails if unhideDocuments
    // does not restart it.
    clock->advance(3.9);
    EXPECT_FALSE(recorder(document("closed.rtf"))->calls.contains("hide"));
    clock->advance(0.1);
    EXPECT_TRUE(recorder(document("closed.rtf"))->calls.contains("hide"));
    EXPECT_FALSE(recorder(document("open.rtf"))->calls.contains("hide"));
    // Once it has fired the timer is idle; it does not run again by itself.
    EXPECT_FALSE(edge->isHideTimerActive());
}

TEST_F(EdgeControllerTest, WithoutAutoHideNothingHides) {
    ASSERT_TRUE(writeFile(docPath("closed.rtf"), noteRtf("b")));
    KXEdgeDocumentController* edge = startEdge();
    EXPECT_FALSE(edge->isHideTimerActive());
    clock->advance(60);
    EXPECT_FALSE(recorder(document("closed.rtf"))->calls.contains("hide"));
}

} // namespace

// ---------------------------------------------------------------- making items at an edge

#include "notes/KXEdgeClickManager.h"
#include "platform/FakeScreens.h"
#include "platform/documents/FileOperations.h"
#include "themes/TitleTheme.h"

#include <QTimeZone>

namespace {

using platform::Rect;
using platform::ScreenInfo;
using ScopedFakeScreens = platform::ScopedFake<platform::ScreenSource, platform::FakeScreens>;

// A day, the locale whose week rules decide the year, and the expected name. Only the year follows
// the week; month and day stay those of the calendar. In en_US the week holding 1 January is week
// 1, so 30 December 2024 reads 20251230.
struct StampCase {
    QDate day;
    const char* locale;
    const char* stamp;
};

class TimeStampTest : public ::testing::TestWithParam<StampCase> {};

// The week-based year: the last days of December can belong to the next
// year's first week, the first days of January to the last week before.
TEST_P(TimeStampTest, NamesCarryTheWeekBasedYear) {
    // Built in the system's zone, so the expected 1307 holds wherever the test runs.
    const QDateTime noon(GetParam().day, QTime(13, 7), QTimeZone::systemTimeZone());
    EXPECT_EQ(KXEdgeDocumentController::dateString(noon, QString::fromLatin1(GetParam().locale)),
              QString::fromLatin1(GetParam().stamp));
}

// 1 January 2027 is a Friday. A German week belongs to the year of its Thursday, here 31 December
// 2026, hence 20260101. In June both years agree.
INSTANTIATE_TEST_SUITE_P(Table, TimeStampTest,
                         ::testing::Values(StampCase{QDate(2024, 12, 30), "en_US", "20251230-1307"},
                                           StampCase{QDate(2027, 1, 1), "de_DE", "20260101-1307"},
                                           StampCase{QDate(2026, 6, 15), "en_US", "20260615-1307"}));

// The position is the pointer moved inwards by the content's extent plus half the header size of
// 30. With y growing upwards, bottom gives 400 + 337 + 15 = 752 and top 400 - 337 - 15 = 48; left
// gives 500 + 250 + 15 = 765 and right 500 - 250 - 15 = 235. The sample anchor is no screen edge
// and gives no position.
TEST(HeaderPosition, TheTabStandsBesideTheContentAwayFromTheEdge) {
    const platform::Point mouse{500, 400};
    const platform::Size content{250, 337};
    struct Case {
        long anchor;
        std::optional<platform::Point> position;
    } const cases[] = {
        {EdgeAnchorBottom, platform::Point{500, 752}},
        {EdgeAnchorTop, platform::Point{500, 48}},
        {EdgeAnchorLeft, platform::Point{765, 400}},
        {EdgeAnchorRight, platform::Point{235, 400}},
        {EdgeAnchorSample, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KXEdgeDocumentController::headerPositionForAnchor(c.anchor, mouse, content, 30), c.position)
            << c.anchor;
}

// Fixes the minute, the screens and the pointer, so that the name, screen index and location of a
// new item are known beforehand.
class EdgeCreationTest : public EdgeControllerTest {
protected:
    void SetUp() override {
        EdgeControllerTest::SetUp();
        // 2026-12-18 10:05 in the local zone.
        clock->setCurrentDateTime(QDateTime(QDate(2026, 12, 18), QTime(10, 5), QTimeZone::systemTimeZone()));
        screens->setMouseLocation({1800, -123}); // the second screen's bottom strip
    }
    // Worked out anew at each call, so it names an item made earlier only while the clock is still
    // in the minute of the click.
    QString stamp() const { return KXEdgeDocumentController::nowString(); }
    const Theme* characterTheme() const { return ThemeManager::sharedManager()->defaultCharacterTheme(); }

    // As a member, the fake is in place before SetUp sets the pointer. The second screen reaches
    // from y -124 to 900, so a pointer at -123 is one point above its bottom edge.
    ScopedFakeScreens screens{
        QVector<ScreenInfo>{{"primary", Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 877), 1.0},
                            {"second", Rect(1440, -124, 1280, 1024), Rect(1440, -124, 1280, 1024), 1.0}}};
};

TEST_F(EdgeCreationTest, AClickMakesAnEmptyNoteDockedAtThePointerThatOpens) {
    KXEdgeDocumentController* edge = startEdge();
    // The tests call edgeClickedOn themselves; this check shows that the click manager, too, has
    // the controller as its receiver.
    EXPECT_EQ(KXEdgeClickManager::sharedManager()->delegate(), edge);
    // An invalid variant stands for a click with nothing dropped, which gives a note without text.
    edge->edgeClickedOn(EdgeAnchorBottom, QVariant(), characterTheme());
    clock->runPending();
    EXPECT_EQ(stamp(), "20261218-1005");
    KXDocument* note = document(stamp() + ".rtf");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(recorder(note)->calls.contains("expand"));
    const DataModel* m = note->model();
    EXPECT_EQ(m->anchor(), EdgeAnchorBottom);
    EXPECT_EQ(m->screenIndex(), 1);
    // The location is a fraction of the screen's width, counted from its left edge: 360 / 1280 =
    // 0.28125. Rounding to four decimals shifts it by at most 0.00005, which the tolerance allows.
    EXPECT_NEAR(m->location().x, (1800.0 - 1440) / 1280, 1e-4); // stored with four decimals
    ASSERT_NE(m->theme(), nullptr);
    EXPECT_EQ(m->theme()->identifier(), characterTheme()->identifier());
    const ReadNote file = readNote(docPath(stamp() + ".rtf"));
    ASSERT_TRUE(file.ok);
    EXPECT_TRUE(file.text.isEmpty());
    EXPECT_FALSE(file.info.backgroundColor.has_value());
}

TEST_F(EdgeCreationTest, NotesOfOneMinuteGetFreeNamesAndNoFileIsReplaced) {
    KXEdgeDocumentController* edge = startEdge();
    edge->edgeClickedOn(EdgeAnchorBottom, QString("first"), characterTheme());
    // Another program's file of the next name is kept as it is.
    ASSERT_TRUE(writeFile(docPath(stamp() + "-2.rtf"), "not ours"));
    // Both clicks share the stamp 20261218-1005. The first note has the plain name and the file
    // above holds -2, so this one must go on to -3.
    edge->edgeClickedOn(EdgeAnchorBottom, QString("second"), characterTheme());
    clock->runPending();
    EXPECT_EQ(readNote(docPath(stamp() + ".rtf")).text, "first");
    EXPECT_EQ(testing_support::readFile(docPath(stamp() + "-2.rtf")), "not ours");
    EXPECT_EQ(readNote(docPath(stamp() + "-3.rtf")).text, "second");
}

TEST_F(EdgeCreationTest, DroppedTextTakesTheDefaultColourAndDroppedPicturesMakeAPackage) {
    // The setting is an index into backgroundColors, counted from 0.
    settings::setInteger(QLatin1String(Settings::KXDefaultBackgroundColor), 2);
    KXEdgeDocumentController* edge = startEdge();
    edge->edgeClickedOn(EdgeAnchorRight, QString("dropped words"), characterTheme());
    QTextDocument rich;
    rich.setPlainText("with a picture ");
    appendPicture(&rich);
    // The variant carries a pointer, not a copy, so rich is declared in the test's own scope and
    // lives past runPending. The different extension keeps this name free, so no number is added
    // to the stamp.
    edge->edgeClickedOn(EdgeAnchorRight, QVariant::fromValue(&rich), characterTheme());
    clock->runPending();

    const ReadNote plain = readNote(docPath(stamp() + ".rtf"));
    EXPECT_EQ(plain.text, "dropped words");
    EXPECT_EQ(plain.info.backgroundColor, KXTextViewWindowController::backgroundColors()[2]);
    // The picture is in the package, not only named by it.
    const QString package = docPath(stamp() + ".rtfd");
    const ReadNote pictured = readNote(package);
    ASSERT_TRUE(pictured.ok);
    EXPECT_TRUE(pictured.hasPictures);
    EXPECT_TRUE(pictured.text.startsWith("with a picture"));
    const QStringList files = QDir(package).entryList(QDir::Files);
    EXPECT_TRUE(files.contains("TXT.rtf"));
    // The text and the one picture; the message lists the names if there are more or fewer.
    EXPECT_EQ(files.size(), 2) << files.join(", ").toStdString();
    for (const QString& f : files)
        if (f != "TXT.rtf") EXPECT_GT(QFileInfo(package + "/" + f).size(), 0);
    ASSERT_NE(document(stamp() + ".rtfd"), nullptr);
    EXPECT_EQ(document(stamp() + ".rtfd")->model()->anchor(), EdgeAnchorRight);
}

TEST_F(EdgeCreationTest, TheDefaultColourSettingOutsideTheTableGivesNoColour) {
    KXEdgeDocumentController* edge = startEdge();
    const qint64 count = KXTextViewWindowController::backgroundColors().size();
    // Index 0 lies inside the table but stands for no colour. The others fall just below it, just
    // past its end and well past it.
    for (const qint64 index : {qint64(0), qint64(-1), count, count + 5}) {
        settings::store().setInteger(index, Settings::KXDefaultBackgroundColor);
        edge->edgeClickedOn(EdgeAnchorBottom, QString("n"), characterTheme());
    }
    clock->runPending();
    // The notes share one minute and so get numbered names; listing the folder avoids working
    // these out.
    for (const QString& name : QDir(docsFolder()).entryList(QDir::Files))
        EXPECT_FALSE(readNote(docPath(name)).info.backgroundColor.has_value()) << name.toStdString();
}

TEST_F(EdgeCreationTest, AFolderMakesARecordOfTheLastPathAndTheFirstCreationNotice) {
    QStringList notices;
    class RecordingNotices : public OneTimeAlerts {
    public:
        explicit RecordingNotices(QStringList* out) : out_(out) {}
        void showAlertWithMessgae(const QString& message, const QString& key) override {
            out_->append(key + ": " + message);
        }

    private:
        // Not owned. It points to notices, which is declared before the recorder and so outlives
        // it.
        QStringList* out_;
    } recording(&notices);
    // Takes the place of the shared alerts until the test ends, and must be there before the click
    // that raises the notice.
    platform::ScopedInstance<OneTimeAlerts> installed(recording);
    const QString first = QDir::homePath() + "/One", last = QDir::homePath() + "/Two";
    QDir().mkpath(first);
    QDir().mkpath(last);
    KXEdgeDocumentController* edge = startEdge();
    edge->edgeClickedOn(EdgeAnchorLeft, QStringList{first, last}, ThemeManager::sharedManager()->themeForKey("kxqvr"));
    clock->runPending();
    KXDocument* record = document(stamp() + ".kxqvr");
    ASSERT_NE(record, nullptr);
    // The record is a file of its own in the folder for such records; the dropped folder is only
    // referred to, through folderURL.
    EXPECT_EQ(QFileInfo(record->filePath()).absolutePath(),
              QFileInfo(DefaultFolderDocumentsFolderPath()).absoluteFilePath());
    EXPECT_EQ(record->model()->folderURL().toLocalFile(), last);
    EXPECT_EQ(record->model()->anchor(), EdgeAnchorLeft);
    EXPECT_TRUE(recorder(record)->calls.contains("expand"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith("QVRFirstCreationWarning: "));
}

TEST_F(EdgeCreationTest, BringingToFrontUpdatingLevelsAndMiniFolderTabsReachEveryTab) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    const QString folder = QDir::homePath() + "/Docked";
    QDir().mkpath(folder);
    KXEdgeDocumentController* edge = startEdge();
    edge->edgeClickedOn(EdgeAnchorTop, QStringList{folder}, ThemeManager::sharedManager()->themeForKey("kxqvr"));
    clock->runPending();
    KXDocument* note = document("a.rtf");
    KXDocument* record = document(stamp() + ".kxqvr");
    ASSERT_NE(record, nullptr);
    auto* folderTheme = dynamic_cast<TitleTheme*>(record->model()->theme());
    ASSERT_NE(folderTheme, nullptr);
    // Title and scale are set here so that the mini theme can be seen to take them over when it
    // replaces this one.
    folderTheme->setTitle("Docked");
    folderTheme->setScale(0.6);
    recorder(note)->calls.clear();
    recorder(record)->calls.clear();

    edge->orderFrontDocuments();
    edge->updateWindowLevel();
    for (KXDocument* d : {note, record}) {
        EXPECT_TRUE(recorder(d)->calls.contains("unhide"));
        EXPECT_TRUE(recorder(d)->calls.contains("orderFront"));
        EXPECT_TRUE(recorder(d)->calls.contains("updateWindowLevel"));
    }

    edge->toggleMiniTheme(true);
    auto* mini = dynamic_cast<TitleTheme*>(record->model()->theme());
    ASSERT_NE(mini, nullptr);
    // Type 1 is the mini form.
    EXPECT_EQ(mini->titleThemeType(), 1);
    EXPECT_EQ(mini->title(), "Docked");
    EXPECT_DOUBLE_EQ(mini->scale(), 0.6);
    EXPECT_TRUE(recorder(record)->calls.contains("themeDidChange"));
    EXPECT_FALSE(recorder(note)->calls.contains("themeDidChange"));
    // Already mini: no change of theme, drawn again all the same.
    recorder(record)->calls.clear();
    // The pointers are compared, so even an equal theme newly put in its place would fail the
    // test.
    const Theme* before = record->model()->theme();
    edge->toggleMiniTheme(true);
    EXPECT_EQ(record->model()->theme(), before);
    EXPECT_TRUE(recorder(record)->calls.contains("themeDidChange"));
}

} // namespace
