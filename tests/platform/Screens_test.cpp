#include "TestEnvironment.h"

#include "platform/FakeScreens.h"
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

using platform::Point;
using platform::Rect;
using platform::ScreenInfo;
using platform::Screens;
using platform::ScreenSource;
using ScopedFakeScreens = platform::ScopedFake<ScreenSource, platform::FakeScreens>;

namespace {

// tests/screens.json: the primary 1440 x 900 at Qt (0, 0), scale 1; the second
// 1280 x 1024 at Qt (-1280, 300), scale 2: left of the primary and reaching
// below it.
class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ScreenSource::installedInstance(), nullptr);
        if (QGuiApplication::screens().size() != 2 || QGuiApplication::primaryScreen()->name() != "primary")
            GTEST_SKIP() << "not on the two-screen offscreen configuration";
    }
};

TEST_F(ScreensTest, OffscreenPlatformGivesTheTwoConfiguredScreens) {
    const QList<QScreen*> qs = QGuiApplication::screens();
    ASSERT_EQ(qs.size(), 2);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1440, 900));
    EXPECT_EQ(qs[1]->name(), "second");
    EXPECT_EQ(qs[1]->geometry(), QRect(-1280, 300, 1280, 1024));
    EXPECT_EQ(qs[1]->devicePixelRatio(), 2.0);
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
}

TEST_F(ScreensTest, ScreensInBottomLeftPoints) {
    const QVector<ScreenInfo> list = Screens::instance().screens();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, "primary");
    EXPECT_EQ(list[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(list[0].visibleFrame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(list[0].scaleFactor, 1.0);
    EXPECT_EQ(list[1].name, "second");
    // y = 900 - (300 + 1024) = -424.
    EXPECT_EQ(list[1].frame, Rect(-1280, -424, 1280, 1024));
    EXPECT_EQ(list[1].visibleFrame, Rect(-1280, -424, 1280, 1024));
    EXPECT_EQ(list[1].scaleFactor, 2.0);
    EXPECT_EQ(Screens::instance().primary()->name, "primary");
    EXPECT_EQ(Screens::instance().maximumScaleFactor(), 2.0);
}

TEST_F(ScreensTest, IndexOfScreenContaining) {
    Screens& s = Screens::instance();
    EXPECT_EQ(s.indexOfScreenContaining({0, 0}), 0);
    EXPECT_EQ(s.indexOfScreenContaining({1439, 899}), 0);
    EXPECT_EQ(s.indexOfScreenContaining({1440, 10}), -1);
    EXPECT_EQ(s.indexOfScreenContaining({-1, 0}), 1);
    EXPECT_EQ(s.indexOfScreenContaining({-1280, -424}), 1);
    EXPECT_EQ(s.indexOfScreenContaining({-640, 599}), 1);
    EXPECT_EQ(s.indexOfScreenContaining({-640, 600}), -1); // above the second screen
    EXPECT_EQ(s.indexOfScreenContaining({100, -1}), -1);   // below the primary
}

TEST_F(ScreensTest, ConversionsBothWays) {
    Screens& s = Screens::instance();
    // A window at the top left of the primary screen.
    EXPECT_EQ(s.fromQt(QRectF(0, 0, 200, 100)), Rect(0, 800, 200, 100));
    EXPECT_EQ(s.toQt(Rect(0, 800, 200, 100)), QRectF(0, 0, 200, 100));
    // The whole second screen.
    EXPECT_EQ(s.fromQt(QRectF(-1280, 300, 1280, 1024)), Rect(-1280, -424, 1280, 1024));
    EXPECT_EQ(s.toQt(Rect(-1280, -424, 1280, 1024)), QRectF(-1280, 300, 1280, 1024));
    EXPECT_EQ(s.toQtRounded(Rect(10.5, 20.25, 30, 40)), s.toQt(Rect(10.5, 20.25, 30, 40)).toAlignedRect());
    // Points: the top left corner of the primary is at y = 900.
    EXPECT_EQ(s.fromQt(QPointF(0, 0)), (Point{0, 900}));
    EXPECT_EQ(s.fromQt(QPointF(-100, 1000)), (Point{-100, -100}));
    EXPECT_EQ(s.toQt(Point{-100, -100}), QPointF(-100, 1000));
    for (const Rect& r : {Rect(1, 2, 3, 4), Rect(-1280.5, -424.25, 17, 9.5), Rect(700, 300, 0, 0)})
        EXPECT_EQ(s.fromQt(s.toQt(r)), r);
}

TEST_F(ScreensTest, QScreenOfAScreenInfo) {
    Screens& s = Screens::instance();
    const QVector<ScreenInfo> list = s.screens();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(s.qscreen(list[0]), QGuiApplication::primaryScreen());
    ASSERT_NE(s.qscreen(list[1]), nullptr);
    EXPECT_EQ(s.qscreen(list[1])->name(), "second");
    EXPECT_EQ(s.qscreen(ScreenInfo{"nowhere", Rect(0, 0, 1, 1), Rect(0, 0, 1, 1), 1}), nullptr);
}

TEST_F(ScreensTest, MouseScreen) {
    Screens& s = Screens::instance();
    {
        ScopedFakeScreens pointer; // the real screens, a fixed pointer
        pointer->setMouseLocation({-600, 0});
        EXPECT_EQ(s.mouseLocation(), (Point{-600, 0}));
        EXPECT_EQ(s.mouseScreen()->name, "second");
        EXPECT_EQ(s.qscreen(*s.mouseScreen()), QGuiApplication::screens().at(1));
        pointer->setMouseLocation({700, 450});
        EXPECT_EQ(s.mouseScreen()->name, "primary");
        pointer->setMouseLocation({700, 900}); // the top row of the primary
        EXPECT_EQ(s.mouseScreen()->name, "primary");
        pointer->setMouseLocation({5000, 5000}); // on no screen: the primary
        EXPECT_EQ(s.mouseScreen()->name, "primary");
    }
    // The real pointer is somewhere on some screen, or the answer is the primary.
    EXPECT_TRUE(s.mouseScreen().has_value());
}

TEST_F(ScreensTest, FakeScreensReplaceTheRealOnes) {
    Screens& s = Screens::instance();
    int changes = 0;
    const QMetaObject::Connection c = QObject::connect(&s, &Screens::screensChanged, [&] { ++changes; });
    const QVector<ScreenInfo> fake{
        {"main", Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1.0},
        {"right", Rect(1920, 200, 2560, 1440), Rect(1920, 200, 2560, 1440), 2.0},
    };
    {
        ScopedFakeScreens screens(fake);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(ScreenSource::installedInstance(), &screens.get());
        EXPECT_EQ(s.screens(), fake);
        EXPECT_EQ(s.indexOfScreenContaining({2000, 300}), 1);
        EXPECT_EQ(s.qscreen(fake[0]), nullptr);
        // Conversions follow the fake primary's height.
        EXPECT_EQ(s.fromQt(QRectF(0, 0, 100, 80)), Rect(0, 1000, 100, 80));
        EXPECT_EQ(s.toQt(Rect(1920, 200, 2560, 1440)), QRectF(1920, -560, 2560, 1440));
        screens->setMouseLocation({3000, 1000});
        EXPECT_EQ(s.mouseScreen()->name, "right");
        // New screens on the fake in use are a change; on one not in use they are not.
        screens->setScreens({fake[1]});
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(s.primary()->name, "right");
        platform::FakeScreens idle;
        idle.setScreens(fake);
        EXPECT_EQ(changes, 2);
    }
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(ScreenSource::installedInstance(), nullptr);
    EXPECT_EQ(s.screens().size(), 2);
    EXPECT_EQ(s.screens()[0].name, "primary");
    {
        ScopedFakeScreens pointer; // the pointer alone: no screen changed
        pointer->setMouseLocation({1, 1});
    }
    EXPECT_EQ(changes, 3);
    QObject::disconnect(c);
}

TEST_F(ScreensTest, ChangesOfRealScreensAreSignalled) {
    Screens& s = Screens::instance();
    int changes = 0;
    const QMetaObject::Connection c = QObject::connect(&s, &Screens::screensChanged, [&] { ++changes; });
    QScreen* second = QGuiApplication::screens().at(1);
    emit second->geometryChanged(second->geometry());
    EXPECT_EQ(changes, 1);
    emit second->availableGeometryChanged(second->availableGeometry());
    EXPECT_EQ(changes, 2);
    emit second->logicalDotsPerInchChanged(96);
    EXPECT_EQ(changes, 3);
    {
        // Over a fake of the pointer alone, the real screens still speak.
        ScopedFakeScreens pointer;
        pointer->setMouseLocation({1, 1});
        emit second->geometryChanged(second->geometry());
        EXPECT_EQ(changes, 4);
    }
    // While fake screens are installed, the real screens do not speak.
    ScopedFakeScreens none(QVector<ScreenInfo>{});
    const int afterFake = changes;
    emit second->geometryChanged(second->geometry());
    EXPECT_EQ(changes, afterFake);
    EXPECT_TRUE(s.screens().isEmpty());
    EXPECT_FALSE(s.primary().has_value());
    EXPECT_FALSE(s.mouseScreen().has_value());
    EXPECT_EQ(s.maximumScaleFactor(), 1.0);
    QObject::disconnect(c);
}

} // namespace

namespace {

// One order whoever lists the screens: the primary, then left to right and,
// at the same x, top to bottom; so an index names the same screen after a
// restart or a screen plugged in later.
TEST_F(ScreensTest, ScreensComeInOneOrderWhateverTheSourceListsThemIn) {
    const ScreenInfo primary{"primary", Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 900), 1.0};
    const ScreenInfo left{"left", Rect(-1280, 0, 1280, 1024), Rect(-1280, 0, 1280, 1024), 1.0};
    const ScreenInfo rightTop{"right-top", Rect(1440, 900, 1920, 1080), Rect(1440, 900, 1920, 1080), 1.0};
    const ScreenInfo rightBottom{"right-bottom", Rect(1440, -180, 1920, 1080), Rect(1440, -180, 1920, 1080), 1.0};
    const QVector<QString> expected{"primary", "left", "right-top", "right-bottom"};
    for (const QVector<ScreenInfo>& listed : {QVector<ScreenInfo>{primary, left, rightTop, rightBottom},
                                              QVector<ScreenInfo>{primary, rightBottom, rightTop, left},
                                              QVector<ScreenInfo>{primary, rightTop, left, rightBottom}}) {
        ScopedFakeScreens screens(listed);
        QVector<QString> names;
        for (const ScreenInfo& s : Screens::instance().screens()) names.append(s.name);
        EXPECT_EQ(names, expected);
    }
}

} // namespace
