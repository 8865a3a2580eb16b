// The popup edit menu, its buttons and pointer; the alarm cell.
#include "framework/DrawUtils.h"
#include "framework/KXMenuView.h"
#include "platform/Screens.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace {

// An item whose standard width is exactly w (a picture w - 16 wide).
KXMenuItemRef item(double w) {
    auto i = std::make_shared<KXMenuItem>();
    QImage picture(int(w - 16), 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    i->setImage(UIImage(picture));
    return i;
}

void click(QWidget* w) {
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Menu {
    platform::Window host{CGRect(100, 100, 600, 500)};
    KXMenuView menu{CGRect(0, 0, 200, 60)};
    Menu() {
        host.orderFront();
        menu.setWindow(&host);
    }
    double primaryWidth() const { return platform::Screens::instance().screens().front().frame.width(); }
};

} // namespace

TEST(TextKitMenu, RowWidthsTruncationAndPaging) {
    Menu m;
    m.menu.setItems({item(60), item(80)});
    m.menu.setTargetRect({100, 100, 50, 20});
    m.menu.showPrimaryItems();
    EXPECT_EQ(m.menu.frame().size, (CGSize{180, 80}));
    auto buttons = m.menu.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(m.menu.frameOfView(buttons[0]), (CGRect{20, 20, 60, 40}));
    EXPECT_EQ(m.menu.frameOfView(buttons[1]).minX(), 80);
    EXPECT_TRUE(buttons[0]->isLeft() && !buttons[0]->isRight() && buttons[1]->isRight());

    // Exactly the screen's width less 20 stays full; one more narrows every item.
    const double M = m.primaryWidth() - 20;
    struct Case {
        double first;
        quint64 level;
    } cases[] = {{M - 300, 0}, {M - 300 + 1, 1}};
    for (const Case& c : cases) {
        auto a = item(c.first), b = item(300);
        m.menu.setItems({a, b});
        m.menu.showPrimaryItems();
        EXPECT_EQ(a->truncateLevel(), c.level) << c.first;
        EXPECT_EQ(b->truncateLevel(), c.level) << c.first;
        if (c.level == 1) {
            EXPECT_EQ(a->displayWidth(), 200);
        }
    }

    // A second page: the paging button makes the window 36 wider on both pages.
    m.menu.setItemsAndSecondaryItems({item(60), item(80)}, std::vector<KXMenuItemRef>{item(50)});
    m.menu.showPrimaryItems();
    EXPECT_EQ(m.menu.frame().width(), 216);
    buttons = m.menu.buttons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(m.menu.frameOfView(buttons[2]).width(), 36);
    m.menu.showSecondaryItems();
    buttons = m.menu.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(m.menu.frameOfView(buttons[0]).width(), 36);
    EXPECT_EQ(m.menu.frame().width(), 50 + 36 + 40);

    // Without a host the row is clamped to -20: 20 wide.
    KXMenuView lonely({0, 0, 200, 60});
    lonely.setItems({item(60)});
    lonely.showPrimaryItems();
    EXPECT_EQ(lonely.frame().width(), 20);
}

TEST(TextKitMenu, AboveOrBelowTheTargetWithThePointerAtIt) {
    Menu m;
    m.menu.setItems({item(60)});
    // Low in the host window: above the target, pointing down.
    m.menu.setTargetRect({200, 100, 40, 20});
    m.menu.showPrimaryItems();
    EXPECT_FALSE(m.menu.arrow()->isTop());
    const CGRect target = m.host.convertRectToScreen({200, 100, 40, 20});
    EXPECT_GT(m.menu.frame().minY(), target.maxY() - 15);
    // Near the top: below the target, pointing up.
    m.menu.setTargetRect({200, 450, 40, 20});
    m.menu.showPrimaryItems();
    EXPECT_TRUE(m.menu.arrow()->isTop());
    // The buttons (20 to 60 up the window) end below the target; the pointer stands above them.
    EXPECT_LT(m.menu.frame().minY() + 60, m.host.convertRectToScreen({200, 450, 40, 20}).minY());
    // Near the screen's left edge the menu stays on the screen, the pointer off centre.
    m.host.setFrame({0, 100, 600, 500});
    m.menu.setTargetRect({0, 100, 4, 20});
    m.menu.showPrimaryItems();
    const CGRect screen = platform::Screens::instance().screens().front().frame;
    EXPECT_GE(m.menu.frame().minX(), screen.minX());
    const CGRect arrow = m.menu.frameOfView(m.menu.arrow());
    EXPECT_GE(m.menu.frame().minX() + arrow.midX(), screen.minX() + 35 - 1);
}

TEST(TextKitMenu, HiddenMenusTakeNoClicksAndTapsRunActions) {
    Menu m;
    int ran = 0;
    auto keep = item(60);
    keep->setHideWhenTapped(false);
    keep->setAction([&] { ++ran; });
    auto off = item(60);
    off->setDisabled(true);
    off->setAction([&] { ran += 100; });
    m.menu.setItems({keep, off});
    m.menu.setTargetRect({100, 100, 50, 20});
    m.menu.showPrimaryItems();
    EXPECT_TRUE(m.menu.widget()->isVisible());

    auto buttons = m.menu.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    buttons[0]->action();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(buttons[0]->isHighlighted());
    EXPECT_EQ(m.menu.alphaValue(), 1.0);
    click(buttons[1]);
    wait(300);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(buttons[1]->isHighlighted());

    m.menu.hideWithAnimation();
    EXPECT_EQ(m.menu.alphaValue(), 0.0);
    EXPECT_FALSE(m.menu.widget()->isVisible()); // off the screen, so out of the input

    // The host going away leaves the menu without one.
    auto* host = new platform::Window(CGRect(0, 0, 100, 100));
    m.menu.setWindow(host);
    delete host;
    EXPECT_EQ(m.menu.window(), nullptr);
    m.menu.setTargetRect({0, 0, 10, 10});
}

TEST(TextKitMenu, ButtonsAndPointerDraw) {
    QWidget parent;
    KXMenuItemButton button(&parent);
    button.setGeometry(0, 0, 60, 40);
    auto titled = std::make_shared<KXMenuItem>();
    titled->setTitle(QStringLiteral("Copy"));
    button.setMenuItem(titled);
    button.setIsLeft(true);
    button.setIsRight(true);
    const QImage image = button.render(1);
    EXPECT_GT(image.pixelColor(30, 10).alpha(), 200); // the body
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);     // a rounded corner
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() > 200) ++white;
    EXPECT_GT(white, 10) << "the title's ink";

    KXMenuArrow arrow(&parent);
    arrow.setGeometry(0, 0, 25, 25);
    arrow.setIsTop(false);
    const QImage down = arrow.render(1);
    EXPECT_GT(down.pixelColor(12, 8).alpha(), 200); // pointing down: ink above the tip
    EXPECT_EQ(down.pixelColor(12, 20).alpha(), 0);
}

TEST(TextKitAlarmCell, TextsFollowTheLocaleAndInkTheCell) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale saved = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // Every moment has an AM/PM marker in English, none in Japanese (no space in its hour form).
    const DrawUtils::AlarmTexts english = DrawUtils::alarmTextsForTimeInterval(787654321);
    EXPECT_FALSE(english.marker.isEmpty());
    EXPECT_TRUE(english.time.contains(english.marker));
    icu::Locale::setDefault(icu::Locale("ja_JP"), status);
    EXPECT_TRUE(DrawUtils::alarmTextsForTimeInterval(787654321).marker.isEmpty());
    icu::Locale::setDefault(saved, status);

    platform::GraphicsContext ctx(108, 48);
    DrawUtils::drawAlarmForTimeInterval(787654321, {108, 48}, &ctx);
    // The time's dark ink in its box (27..100 x, 18..42 down from the top).
    int dark = 0;
    for (int y = 18; y < 42; ++y)
        for (int x = 27; x < 100; ++x) {
            const QColor c = ctx.bitmap().pixelColor(x, y);
            if (c.alpha() > 128 && c.lightness() < 80) ++dark;
        }
    EXPECT_GT(dark, 20);
}
