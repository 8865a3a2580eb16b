// platform::Window on a real X server: the test program runs itself again
// under xvfb-run with Qt's xcb platform and reads back what the X server holds
// (the _NET_WM_DESKTOP property, the stacking order of the root's children,
// the shape of a clear window without a compositor).
#include "platform/Window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <memory>
#include <vector>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QUIVER_TEST_XCB 1
#endif

namespace {

constexpr char kInnerVariable[] = "QUIVER_WINDOW_X11_INNER";

TEST(WindowX11, UnderXvfb) {
    if (qEnvironmentVariableIsSet(kInnerVariable)) GTEST_SKIP() << "this is the run under Xvfb";
#ifndef QUIVER_TEST_XCB
    GTEST_SKIP() << "built without the xcb headers";
#else
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed: no X display can be started";
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kInnerVariable), QStringLiteral("1"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                        QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=WindowX11Inner.*")});
    if (!run.waitForStarted()) GTEST_SKIP() << "xvfb-run could not be started";
    ASSERT_TRUE(run.waitForFinished(180000)) << "the run under Xvfb did not finish";
    const QString out = QString::fromLocal8Bit(run.readAll());
    if (!out.contains(QStringLiteral("[==========]")))
        GTEST_SKIP() << "no X display could be started:\n" << out.toStdString();
    if (out.contains(QStringLiteral("[  SKIPPED ]")))
        GTEST_SKIP() << "the run under Xvfb skipped:\n" << out.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ]"))) << out.toStdString();
#endif
}

#ifdef QUIVER_TEST_XCB

// The few xcb calls the checks need, taken from the library at run time (the
// platform library links xcb privately).
struct Xcb {
    void* lib = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;
    decltype(&xcb_query_tree) queryTree = nullptr;
    decltype(&xcb_query_tree_reply) queryTreeReply = nullptr;
    decltype(&xcb_query_tree_children) treeChildren = nullptr;
    decltype(&xcb_query_tree_children_length) treeChildrenLength = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;

    bool load() {
        lib = dlopen("libxcb.so.1", RTLD_NOW);
        if (!lib) return false;
        auto get = [this](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        return get(internAtom, "xcb_intern_atom") && get(internAtomReply, "xcb_intern_atom_reply") &&
               get(getProperty, "xcb_get_property") && get(getPropertyReply, "xcb_get_property_reply") &&
               get(propertyValue, "xcb_get_property_value") &&
               get(propertyValueLength, "xcb_get_property_value_length") && get(queryTree, "xcb_query_tree") &&
               get(queryTreeReply, "xcb_query_tree_reply") && get(treeChildren, "xcb_query_tree_children") &&
               get(treeChildrenLength, "xcb_query_tree_children_length") && get(getSetup, "xcb_get_setup") &&
               get(rootsIterator, "xcb_setup_roots_iterator");
    }
};

class WindowX11Inner : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kInnerVariable)) GTEST_SKIP() << "runs only under Xvfb (see WindowX11.UnderXvfb)";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        c_ = x11->connection();
        ASSERT_TRUE(x_.load()) << "libxcb.so.1";
    }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r = x_.internAtomReply(c_, x_.internAtom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    // The CARDINAL property of the window, or nothing.
    std::optional<uint32_t> cardinal(QWidget* w, const char* name) {
        xcb_get_property_reply_t* r = x_.getPropertyReply(
            c_, x_.getProperty(c_, 0, xcb_window_t(w->winId()), atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<uint32_t> out;
        if (r && r->format == 32 && x_.propertyValueLength(r) >= 4)
            out = *static_cast<const uint32_t*>(x_.propertyValue(r));
        free(r);
        return out;
    }

    // The root's children, bottom to top.
    std::vector<xcb_window_t> stack() {
        xcb_screen_iterator_t it = x_.rootsIterator(x_.getSetup(c_));
        xcb_query_tree_reply_t* r = x_.queryTreeReply(c_, x_.queryTree(c_, it.data->root), nullptr);
        std::vector<xcb_window_t> out;
        if (r) {
            const xcb_window_t* ch = x_.treeChildren(r);
            out.assign(ch, ch + x_.treeChildrenLength(r));
        }
        free(r);
        return out;
    }

    // Indexes into windows, bottom to top, of those on the X stack.
    std::vector<int> stackOf(const std::vector<platform::Window*>& windows) {
        std::vector<int> out;
        for (xcb_window_t id : stack())
            for (size_t i = 0; i < windows.size(); ++i)
                if (xcb_window_t(windows[i]->widget()->winId()) == id) out.push_back(int(i));
        return out;
    }

    static void settle(QWidget* w) {
        // Waits for the X server's answers (expose), never for a time.
        for (int i = 0; i < 200 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }

    xcb_connection_t* c_ = nullptr;
    Xcb x_;
};

TEST_F(WindowX11Inner, AllSpacesSetsTheDesktopProperty) {
    using platform::Rect;
    // Set before the window is mapped, and while it is mapped.
    platform::Window before(Rect(10, 10, 100, 40));
    before.setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces |
                                 platform::kWindowCollectionBehaviorTransient);
    before.orderFront();
    settle(before.widget());
    EXPECT_EQ(cardinal(before.widget(), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);

    platform::Window after(Rect(200, 10, 100, 40));
    after.setCollectionBehavior(platform::kWindowCollectionBehaviorTransient);
    after.orderFront();
    settle(after.widget());
    EXPECT_NE(cardinal(after.widget(), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    after.setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces);
    EXPECT_EQ(cardinal(after.widget(), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    // Leaving "all spaces" puts it on the current desktop (0 without a window manager).
    after.setCollectionBehavior(platform::kWindowCollectionBehaviorStationary);
    EXPECT_EQ(cardinal(after.widget(), "_NET_WM_DESKTOP"), 0u);
}

TEST_F(WindowX11Inner, StackingFollowsLevelsOrderAndChildren) {
    using platform::Rect;
    platform::Window a(Rect(10, 10, 100, 100)), b(Rect(20, 20, 100, 100)), c(Rect(30, 30, 100, 100)),
        d(Rect(40, 40, 100, 100)), e(Rect(50, 50, 100, 100));
    b.setLevel(platform::kFloatingWindowLevel);
    a.orderFront();
    b.orderFront();
    c.orderFront();
    a.addChildWindow(&d, platform::WindowOrderingMode::Above);
    a.addChildWindow(&e, platform::WindowOrderingMode::Below);
    for (platform::Window* w : {&a, &b, &c, &d, &e}) settle(w->widget());
    const std::vector<platform::Window*> all{&a, &b, &c, &d, &e};
    // Bottom to top: a's family (e below a, d above), then c, then the floating b.
    EXPECT_EQ(stackOf(all), (std::vector<int>{4, 0, 3, 2, 1}));
    a.orderFront();
    EXPECT_EQ(stackOf(all), (std::vector<int>{2, 4, 0, 3, 1}));
    b.setLevel(platform::kNormalWindowLevel);
    EXPECT_EQ(stackOf(all), (std::vector<int>{1, 2, 4, 0, 3}));
    c.setLevel(platform::kStatusWindowLevel);
    EXPECT_EQ(stackOf(all), (std::vector<int>{1, 4, 0, 3, 2}));
}

class SolidView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

TEST_F(WindowX11Inner, ClearWindowWithoutCompositorIsShapedToItsPicture) {
    using platform::Rect;
    ASSERT_FALSE(platform::Window::isCompositing()) << "Xvfb runs no compositing manager";
    platform::Window w(Rect(100, 100, 100, 100));
    w.setOpaque(false);
    w.setBackgroundColor(Qt::transparent);
    auto* view = new SolidView(w.contentView());
    view->setGeometry(10, 10, 20, 30);
    w.orderFront();
    settle(w.widget());
    w.display();
    w.flushWindow();
    EXPECT_EQ(w.widget()->mask(), QRegion(10, 10, 20, 30));
    // An opaque window has no shape.
    w.setOpaque(true);
    w.display();
    w.flushWindow();
    EXPECT_TRUE(w.widget()->mask().isEmpty());
}

#endif

} // namespace
