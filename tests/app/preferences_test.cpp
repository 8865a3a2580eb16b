#include "TestEnvironment.h"

#include "app/PreferenceController.h"
#include "app/SettingsKeys.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

using platform::UserDefaults;

namespace {

class PreferencesTest : public testing_support::IsolatedTest {
protected:
    // The shared controller installs the defaults at its first use; every test
    // starts from an empty settings domain after that.
    void SetUp() override {
        prefs();
        for (const QString& key : defaults().allKeys()) defaults().removeObject(key);
    }
    UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
    PreferenceController* prefs() { return PreferenceController::sharedPreferenceController(); }
};

TEST_F(PreferencesTest, FreshDomainIsFilledFromTheDefaultsListAndASecondRunWritesNothing) {
    const QString list = platform::pathForResource("UserDefaults-QVR", "plist");
    ASSERT_FALSE(list.isEmpty()) << "the defaults list is not among the resources";
    const QVariantMap shipped = platform::readPropertyListFile(list).toMap();
    ASSERT_FALSE(shipped.isEmpty());

    defaults().setBool(false, Settings::KXFoldingEffect);  // a value the user chose stays
    const int written = prefs()->updateUserDefaults();
    EXPECT_EQ(written, shipped.size() - 1);
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        if (it.key() == QLatin1String(Settings::KXFoldingEffect)) continue;
        EXPECT_EQ(defaults().objectForKey(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_FALSE(defaults().boolForKey(Settings::KXFoldingEffect));

    // The values are stored for good, not registered: the file holds them.
    const QVariantMap onDisk = platform::readPropertyListFile(defaults().filePath()).toMap();
    EXPECT_EQ(onDisk.size(), shipped.size());
    const QDateTime stamp = QFileInfo(defaults().filePath()).lastModified();

    EXPECT_EQ(prefs()->updateUserDefaults(), 0);
    EXPECT_EQ(QFileInfo(defaults().filePath()).lastModified(), stamp);

    // A key lost later comes back at the next installation.
    defaults().removeObject(Settings::HeaderWindowSize);
    EXPECT_EQ(prefs()->updateUserDefaults(), 1);
    EXPECT_EQ(defaults().integerForKey(Settings::HeaderWindowSize), shipped.value(Settings::HeaderWindowSize).toLongLong());
}

TEST_F(PreferencesTest, ShippedDefaultsAreTheOnesAFreshInstallNeeds) {
    prefs()->updateUserDefaults();
    EXPECT_TRUE(defaults().boolForKey(Settings::KXFoldingEffect));
    EXPECT_NEAR(defaults().doubleForKey(Settings::KXFoldAnimationSpeed), 0.3, 0.05);
    EXPECT_NE(defaults().integerForKey(Settings::KXFloatOnTop), 0);
    EXPECT_EQ(defaults().integerForKey(Settings::HeaderWindowSize), 50);
    EXPECT_TRUE(defaults().hasKey(Settings::KXDefaultNewNoteAnchor));
    const qint64 anchor = defaults().integerForKey(Settings::KXDefaultNewNoteAnchor);
    EXPECT_GE(anchor, 0);
    EXPECT_LE(anchor, 3);
}

TEST_F(PreferencesTest, UnreadableDefaultsListIsReportedAndInstallsNothing) {
    const QString bad = xdg_->root() + "/broken.plist";
    ASSERT_TRUE(testing_support::writeFile(bad, "<plist><dict><key>x</key>"));
    platform::LogCapture log;
    EXPECT_EQ(prefs()->updateUserDefaultsFrom(bad), 0);
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(defaults().allKeys().isEmpty());
    // The list itself is left as it was.
    EXPECT_EQ(testing_support::readFile(bad), QByteArray("<plist><dict><key>x</key>"));
}

struct LevelCase {
    QVariant floatOnTop;  // invalid: absent
    long anchor;
    bool dockHidden;
    QVariant belowMenuBar;
    long level;
};

TEST_F(PreferencesTest, WindowLevelForAnchorFollowsItsRule) {
    const platform::Rect frame(0, 0, 1440, 900);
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
        {qint64(2), 3, false, true, 18},  // any non-zero counts as on
    };
    for (const LevelCase& c : cases) {
        platform::Screens::instance().setFakeScreens({c.dockHidden ? dockHidden : dockShown});
        defaults().setObject(c.floatOnTop, Settings::KXFloatOnTop);
        defaults().setObject(c.belowMenuBar, Settings::KXEdgeBelowMenuBar);
        EXPECT_EQ(prefs()->windowLevelForAnchor(c.anchor), c.level)
            << "floatOnTop " << c.floatOnTop.toString().toStdString() << " anchor " << c.anchor << " dockHidden "
            << c.dockHidden << " belowMenuBar " << c.belowMenuBar.toString().toStdString();
    }
    platform::Screens::instance().clearFake();
}

TEST_F(PreferencesTest, DefaultFontAndTextColor) {
    auto font = prefs()->defaultFont();
    ASSERT_TRUE(font.has_value());
    EXPECT_DOUBLE_EQ(font->pointSizeF(), 13);

    defaults().setObject(QStringLiteral("No Such Font Anywhere-Bold"), Settings::KXDefaultFontName);
    EXPECT_FALSE(prefs()->defaultFont().has_value());
    defaults().removeObject(Settings::KXDefaultFontName);

    EXPECT_FALSE(prefs()->defaultTextColor().has_value());
    defaults().setObject(QStringLiteral("#ff8000"), Settings::KXDefaultFontColor);
    auto color = prefs()->defaultTextColor();
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->red(), 255);
    EXPECT_EQ(color->green(), 128);
    EXPECT_EQ(color->blue(), 0);
    defaults().setObject(QStringLiteral("#ff80"), Settings::KXDefaultFontColor);
    EXPECT_FALSE(prefs()->defaultTextColor().has_value());
}

TEST_F(PreferencesTest, IconSizeIsStoredAsAWholeNonNegativeNumber) {
    const struct { double in; qint64 out; } cases[] = {
        {64.9, 64}, {-5, 0}, {std::nan(""), 0}, {1e30, 4294967295LL}, {-INFINITY, 0}};
    for (const auto& c : cases) {
        prefs()->setIconSize(c.in);
        EXPECT_EQ(defaults().integerForKey(Settings::QVRIconSize), c.out) << c.in;
    }
}

} // namespace
