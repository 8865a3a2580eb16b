/*
 * Tests how the shared PreferenceController turns stored settings into defaults, window levels,
 * fonts, colours, icon sizes and one-time alerts. Most tests write keys through settings::store(),
 * call the controller, then check its return value or what the store now holds. The store and the
 * controller are reached through global accessors, so the fixture empties the store before a test
 * and the alert fixture closes a panel left open. Screens, window controllers and time are
 * replaced by scoped fakes, which have to be in place before the controller call that uses them.
 */
#include "TestEnvironment.h"
#include "fixtures/notes/NoteServiceFakes.h"

#include "app/PreferenceController.h"
#include "settings/Settings.h"
#include "windowstate/DataModel.h"
#include "windowstate/DocumentWindowController.h"
#include "notes/KXDocument.h"
#include "platform/Scheduler.h"
#include "platform/Window.h"
#include "platform/documents/DocumentController.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"
#include "platform/FakeScreens.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <set>

using platform::UserDefaults;

namespace {

class PreferencesTest : public testing_support::IsolatedTest {
protected:
    // Making the shared controller installs nothing; every test starts from
    // an empty settings domain.
    void SetUp() override {
        // Creates the controller if this is the first use, so that the emptiness check below
        // covers its construction too.
        prefs();
        EXPECT_TRUE(settings::store().allKeys().isEmpty()) << "the controller installed settings as it was made";
        // The check above does not end the test when it fails, so the loop still gives the test
        // body an empty store.
        for (const QString& key : settings::store().allKeys()) settings::store().removeObject(key);
    }
    // Returns the one shared instance, not a fresh one per test: state such as an open alert
    // window outlives a test body unless it is closed.
    PreferenceController* prefs() { return PreferenceController::sharedPreferenceController(); }
};

TEST_F(PreferencesTest, FreshDomainIsFilledFromTheDefaultsListAndASecondRunWritesNothing) {
    const QString list = platform::pathForResource("UserDefaults-QVR", "plist");
    ASSERT_FALSE(list.isEmpty()) << "the defaults list is not among the resources";
    const QVariantMap shipped = platform::readPropertyListFile(list).toMap();
    ASSERT_FALSE(shipped.isEmpty());

    // Must come before the installation. The key then already has a value, which is why one fewer
    // than the shipped count is written and why the loop below skips it.
    settings::store().setBool(false, Settings::KXFoldingEffect); // a value the user chose stays
    const int written = prefs()->updateUserDefaults();
    EXPECT_EQ(written, shipped.size() - 1);
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        if (it.key() == QLatin1String(Settings::KXFoldingEffect)) continue;
        EXPECT_EQ(settings::store().objectForKey(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXFoldingEffect));

    // The values are stored for good, not registered: the file holds them.
    const QVariantMap onDisk = platform::readPropertyListFile(settings::store().filePath()).toMap();
    // Equal sizes show that the preset key is itself one of the shipped ones and that nothing
    // beyond the list was stored.
    EXPECT_EQ(onDisk.size(), shipped.size());
    const QDateTime stamp = QFileInfo(settings::store().filePath()).lastModified();

    // With every shipped key present there is nothing to add: the count is 0 and the file keeps
    // its modification time.
    EXPECT_EQ(prefs()->updateUserDefaults(), 0);
    EXPECT_EQ(QFileInfo(settings::store().filePath()).lastModified(), stamp);

    // A key lost later comes back at the next installation.
    settings::store().removeObject(Settings::HeaderWindowSize);
    EXPECT_EQ(prefs()->updateUserDefaults(), 1);
    EXPECT_EQ(settings::store().integerForKey(Settings::HeaderWindowSize),
              shipped.value(Settings::HeaderWindowSize).toLongLong());
}

TEST_F(PreferencesTest, ShippedDefaultsAreTheOnesAFreshInstallNeeds) {
    prefs()->updateUserDefaults();
    EXPECT_TRUE(settings::store().boolForKey(Settings::KXFoldingEffect));
    // The tolerance accepts roughly 0.25 to 0.35, so a small retuning of the shipped speed does
    // not fail here.
    EXPECT_NEAR(settings::store().doubleForKey(Settings::KXFoldAnimationSpeed), 0.3, 0.05);
    EXPECT_NE(settings::store().integerForKey(Settings::KXFloatOnTop), 0);
    EXPECT_EQ(settings::store().integerForKey(Settings::HeaderWindowSize), 50);
    EXPECT_TRUE(settings::store().hasKey(Settings::KXDefaultNewNoteAnchor));
    const qint64 anchor = settings::store().integerForKey(Settings::KXDefaultNewNoteAnchor);
    // Anchors run from 0 to 3, the same values the window level cases below use.
    EXPECT_GE(anchor, 0);
    EXPECT_LE(anchor, 3);
}

// The file breaks off after a key that has no value. The failure shows up as a count of 0 and a
// single log line, with neither the store nor the file changed.
TEST_F(PreferencesTest, UnreadableDefaultsListIsReportedOnceAndInstallsNothing) {
    const QString bad = xdg_->root() + "/broken.plist";
    ASSERT_TRUE(testing_support::writeFile(bad, "<plist><dict><key>x</key>"));
    platform::LogCapture log;
    EXPECT_EQ(prefs()->updateUserDefaultsFrom(bad), 0);
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(settings::store().allKeys().isEmpty());
    // The list itself is left as it was.
    EXPECT_EQ(testing_support::readFile(bad), QByteArray("<plist><dict><key>x</key>"));
}

// One row of the rule. With floating off or absent the level is 0. With it on, anchor 1 gives 26
// whatever the dock and menu bar settings; anchors 0 and 2 give 26 with the dock shown and 18 with
// it hidden; anchor 3 gives 18 in the rows listed.
struct LevelCase {
    QVariant floatOnTop; // invalid: absent
    long anchor;
    bool dockHidden;
    QVariant belowMenuBar;
    long level;
};

TEST_F(PreferencesTest, WindowLevelForAnchorFollowsItsRule) {
    const platform::Rect frame(0, 0, 1440, 900);
    // The two screens share a frame and differ in the usable area: it starts at y 70 with the dock
    // shown and at y 4 with it hidden. Both end at 878 (70 + 808 and 4 + 874), so the 22 points
    // left at the far side are the same and only the dock edge varies.
    const platform::ScreenInfo dockShown{"main", frame, platform::Rect(0, 70, 1440, 808), 1.0};
    const platform::ScreenInfo dockHidden{"main", frame, platform::Rect(0, 4, 1440, 874), 1.0};
    const LevelCase cases[] = {
        {QVariant(), 1, false, QVariant(), 0},
        {false, 0, true, true, 0},
        {true, 1, false, true, 26},
        {true, 1, true, false, 26},
        {true, 0, true, QVariant(), 18},
        {true, 2, true, false, 18},
        {true, 3, false, true, 18},
        {true, 0, false, false, 26},
        {true, 2, false, QVariant(), 26},
        {qint64(2), 3, false, true, 18}, // any non-zero counts as on
    };
    platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens;
    for (const LevelCase& c : cases) {
        screens->setScreens({c.dockHidden ? dockHidden : dockShown});
        // Both settings are set again in each round, absent values included, so a case does not
        // inherit them from the one before.
        settings::store().setObject(c.floatOnTop, Settings::KXFloatOnTop);
        settings::store().setObject(c.belowMenuBar, Settings::KXEdgeBelowMenuBar);
        EXPECT_EQ(prefs()->windowLevelForAnchor(c.anchor), c.level)
            << "floatOnTop " << c.floatOnTop.toString().toStdString() << " anchor " << c.anchor << " dockHidden "
            << c.dockHidden << " belowMenuBar " << c.belowMenuBar.toString().toStdString();
    }
}

TEST_F(PreferencesTest, DefaultFontAndTextColor) {
    auto font = prefs()->defaultFont();
    ASSERT_TRUE(font.has_value());
    EXPECT_DOUBLE_EQ(font->pointSizeF(), 13);

    // A stored name that matches no font gives no font at all; it does not fall back to the 13
    // point default seen above.
    settings::store().setObject(QStringLiteral("No Such Font Anywhere-Bold"), Settings::KXDefaultFontName);
    EXPECT_FALSE(prefs()->defaultFont().has_value());
    settings::store().removeObject(Settings::KXDefaultFontName);

    EXPECT_FALSE(prefs()->defaultTextColor().has_value());
    // Two hex digits per channel: ff is 255, 80 is 8 * 16 = 128, 00 is 0.
    settings::store().setObject(QStringLiteral("#ff8000"), Settings::KXDefaultFontColor);
    auto color = prefs()->defaultTextColor();
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->red(), 255);
    EXPECT_EQ(color->green(), 128);
    EXPECT_EQ(color->blue(), 0);
    // Four digits do not make up three channels, so the result is no colour rather than a partly
    // read one.
    settings::store().setObject(QStringLiteral("#ff80"), Settings::KXDefaultFontColor);
    EXPECT_FALSE(prefs()->defaultTextColor().has_value());
}

TEST_F(PreferencesTest, DefaultFontByNameOrFamilyAtTheStoredSize) {
    const QStringList families = QFontDatabase::families();
    if (families.isEmpty()) GTEST_SKIP() << "no fonts installed";
    const QString family = families.first();
    // The font name is built as the family without spaces plus a style suffix, so a family "Some
    // Sans" is asked for as "SomeSans-Bold". The lookup has to lead back to the spaced family name
    // and a bold font.
    QString compact = family;
    compact.remove(' ');

    // A name is preferred over the family, at the stored integer size.
    settings::store().setObject(compact + "-Bold", Settings::KXDefaultFontName);
    // The family is deliberately unknown: a font found now can only have come from the name. Once
    // the name is removed, the same value makes the lookup fail.
    settings::store().setObject(QStringLiteral("No Such Family Anywhere"), Settings::KXDefaultFontFamilyName);
    settings::store().setInteger(17, Settings::KXDefaultFontPointSize);
    auto font = prefs()->defaultFont();
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->family(), family);
    EXPECT_TRUE(font->bold());
    EXPECT_DOUBLE_EQ(font->pointSizeF(), 17);

    // Without a name the family is looked up; one that no font has gives none.
    settings::store().removeObject(Settings::KXDefaultFontName);
    EXPECT_FALSE(prefs()->defaultFont().has_value());
    settings::store().setObject(family, Settings::KXDefaultFontFamilyName);
    font = prefs()->defaultFont();
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->family(), family);
    EXPECT_DOUBLE_EQ(font->pointSizeF(), 17);

    // A size of 0 (or none) leaves the size to the platform: not the 13 points
    // of the no-settings case.
    settings::store().removeObject(Settings::KXDefaultFontPointSize);
    font = prefs()->defaultFont();
    ASSERT_TRUE(font.has_value());
    EXPECT_DOUBLE_EQ(font->pointSizeF(), QFont(family).pointSizeF());
}

TEST_F(PreferencesTest, IconSizeIsStoredAsAWholeNonNegativeNumber) {
    const struct {
        // Fractions are cut off, not rounded (64.9 gives 64). Negative values, minus infinity and
        // NaN become 0, and too large a value stops at 4294967295, which is 2^32 - 1.
        double in;
        qint64 out;
    } cases[] = {{64.9, 64}, {-5, 0}, {std::nan(""), 0}, {1e30, 4294967295LL}, {-INFINITY, 0}};
    for (const auto& c : cases) {
        prefs()->setIconSize(c.in);
        EXPECT_EQ(settings::store().integerForKey(Settings::QVRIconSize), c.out) << c.in;
    }
}

// Counts the grid refreshes that the preferences ask of a docked item.
class CountingWindowController : public DocumentWindowController {
public:
    explicit CountingWindowController(KXDocument* document) : document_(document) {}
    KXDocument* document() const override { return document_; }
    void expand(QObject*) override {}
    void expandWithoutMakingKeyWindow(bool) override {}
    void collapeWithRefreshing() override {}
    void close(QObject*) override {}
    void hide(QObject*) override {}
    void unhide(QObject*) override {}
    void scaleChanged() override {}
    void updateLayout() override {}
    void updateHeaderWindow() override {}
    // The one override with an effect; the others are empty so that a call to them neither counts
    // nor needs real windows.
    void updateCollectionView() override { ++refreshes; }
    void save() override {}
    int refreshes = 0;

private:
    KXDocument* document_;
};

TEST_F(PreferencesTest, IconSizeRefreshesOnlyExpandedFolders) {
    // Has to be installed before makeWindowControllers() runs below, because that is where the
    // documents get their counting controllers.
    platform::ScopedFake<WindowControllerFactory, note_fakes::MakingWindowControllers> counters(
        [](KXDocument* document) { return std::make_unique<CountingWindowController>(document); });
    platform::DocumentController controller;
    // setIconSize() takes no document controller, so the documents added here can be reached only
    // if this local one is the shared one.
    ASSERT_EQ(platform::DocumentController::sharedDocumentController(), &controller) << "the first one made is shared";
    struct Item {
        QString type;
        bool expanded;
        int refreshes;
    };
    const Item items[] = {
        {kFolderDocumentType, true, 1},
        {kFolderDocumentType, false, 0},
        {kRTFDocumentType, true, 0},
        {kRTFDDocumentType, true, 0},
    };
    std::vector<KXDocument*> documents;
    for (const Item& item : items) {
        auto* document = new KXDocument;
        document->setFileType(item.type);
        document->makeWindowControllers();
        ASSERT_NE(document->model(), nullptr);
        // The model is there only once the window controllers are made, hence the check before it
        // and this order. The expanded flag must be set before setIconSize(), which decides by it
        // whether to refresh.
        document->model()->setExpanded(item.expanded);
        controller.addDocument(document);
        documents.push_back(document);
    }
    prefs()->setIconSize(100.7);
    EXPECT_EQ(settings::store().integerForKey(Settings::QVRIconSize), 100);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // The cast also proves that the document holds a controller from the fake factory; without
        // it a count could not be read.
        auto* counter = dynamic_cast<CountingWindowController*>(documents[i]->windowController());
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->refreshes, items[i].refreshes)
            << items[i].type.toStdString() << (items[i].expanded ? " expanded" : " collapsed");
    }
}

TEST_F(PreferencesTest, IconSizeWithoutADocumentControllerOnlyStores) {
    // Requires that a document controller made by an earlier test in the same process is no longer
    // registered.
    ASSERT_EQ(platform::DocumentController::sharedDocumentController(), nullptr);
    prefs()->setIconSize(72);
    EXPECT_EQ(settings::store().integerForKey(Settings::QVRIconSize), 72);
}

class OneTimeAlertTest : public PreferencesTest {
protected:
    void TearDown() override {
        // The controller outlives the test, so a panel still open is dismissed the way a user
        // would, through OK, which stores nothing. The fake clock is a fixture member and still
        // exists at this point.
        if (prefs()->alertWindow()) prefs()->okClicked();
    }
    bool panelShown() const {
        // Asks for the shared instance directly because prefs() is not const and cannot be called
        // from here. A missing window counts as not shown.
        platform::Window* w = PreferenceController::sharedPreferenceController()->alertWindow();
        return w && w->isVisible();
    }
    // Time moves only through advance(), so the one second delay is tested without waiting.
    platform::ScopedManualScheduler clock;
};

TEST_F(OneTimeAlertTest, ShowsOneSecondLaterAboveTheMenuBarUntilSilenced) {
    prefs()->showAlertWithMessgae("Docked!", "QVRFirstCreationWarning");
    // The key, with its prefix, and the window are set as soon as the request is made; only the
    // showing waits.
    EXPECT_EQ(prefs()->currentAlertKey(), "PreferenceAlert_QVRFirstCreationWarning");
    ASSERT_NE(prefs()->alertWindow(), nullptr);
    EXPECT_FALSE(panelShown());
    // 0.99 and then 0.01 add up to the full second, which pins the delay from both sides.
    clock->advance(0.99);
    EXPECT_FALSE(panelShown());
    clock->advance(0.01);
    ASSERT_TRUE(panelShown());
    EXPECT_FALSE(prefs()->alertWindow()->isKeyWindow());
    // Higher than 26, the highest level the anchor rule above gives to a window.
    EXPECT_EQ(prefs()->alertWindow()->level(), 29);
    EXPECT_EQ(prefs()->alertMessageField()->text(), "Docked!");
    EXPECT_EQ(prefs()->doNotShowAgainButton()->text(), platform::localizedString("Do not show this again"));
    EXPECT_EQ(prefs()->okButton()->text(), platform::localizedString("OK"));

    // "OK" ends this showing only: the next request shows it again.
    prefs()->okButton()->click();
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(prefs()->currentAlertKey().isNull());
    EXPECT_FALSE(settings::store().hasKey("PreferenceAlert_QVRFirstCreationWarning"));
    prefs()->showAlertWithMessgae("Docked again", "QVRFirstCreationWarning");
    clock->advance(1.0);
    ASSERT_TRUE(panelShown());

    // "Do not show this again" silences the key for good.
    prefs()->doNotShowAgainButton()->click();
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(settings::store().boolForKey("PreferenceAlert_QVRFirstCreationWarning"));
    prefs()->showAlertWithMessgae("Docked once more", "QVRFirstCreationWarning");
    // A silenced request still becomes the current key, but it schedules no showing and leaves the
    // message text alone, so the field keeps "Docked again" from the request before.
    EXPECT_EQ(prefs()->currentAlertKey(), "PreferenceAlert_QVRFirstCreationWarning");
    clock->advance(5.0);
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(prefs()->alertMessageField()->text(), "Docked again");
}

TEST_F(OneTimeAlertTest, TheLastRequestOwnsThePanel) {
    prefs()->showAlertWithMessgae("first", "A");
    // Both requests are pending within the same second and share one panel. The later one replaces
    // text and key, so the button click silences B and leaves A unset.
    prefs()->showAlertWithMessgae("second", "B");
    clock->advance(1.0);
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(prefs()->alertMessageField()->text(), "second");
    prefs()->doNotShowAgainButton()->click();
    EXPECT_FALSE(settings::store().hasKey("PreferenceAlert_A"));
    EXPECT_TRUE(settings::store().boolForKey("PreferenceAlert_B"));

    // A request made while the panel is up and silenced before its second
    // has passed does not bring the panel back.
    prefs()->showAlertWithMessgae("third", "C");
    clock->advance(1.0);
    ASSERT_TRUE(panelShown());
    // The panel raised for C is still visible, yet the current key is already D, so the click
    // stores D and not C.
    prefs()->showAlertWithMessgae("fourth", "D");
    prefs()->doNotShowAgainButton()->click();
    EXPECT_TRUE(settings::store().boolForKey("PreferenceAlert_D"));
    EXPECT_FALSE(settings::store().hasKey("PreferenceAlert_C"));
    // Passes the moment at which D would have been shown.
    clock->advance(1.0);
    EXPECT_FALSE(panelShown());
}

} // namespace
