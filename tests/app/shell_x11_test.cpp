// The shell on a real X server: the shortcuts grabbed on the root run while
// another client has the keyboard (NumLock on or off), a combination another
// client holds is reported, and a full-screen window of another client hides
// Quiver's windows until it is no longer the active one.
#include "TestEnvironment.h"
#include "X11Test.h"

#include "app/KXAppDelegate.h"
#include "app/ShortcutMatcher.h"
#include "notes/GraphicResizableTextView.h"
#include "settings/Settings.h"
#include "platform/PresentationOptions.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QWidget>

#if defined(QUIVER_TEST_XCB) && defined(QUIVER_TEST_OWN_XCB)
#include "platform/x11/WindowSystem.h"
#include "platform/x11/Xcb.h"
#endif

namespace {

TEST(ShellX11, UnderXvfb) {
    testing_support::runUnderXvfb(QStringLiteral("ShellX11Inner.*-ShellX11Inner.AnotherClients*"));
}

// The full-screen case plays the window manager's part (it sets the root's
// active window itself), so it runs where no window manager owns that.
TEST(ShellX11, FullScreenUnderXvfbWithoutAWindowManager) {
    testing_support::runUnderXvfb(QStringLiteral("ShellX11Inner.AnotherClients*"), QStringLiteral("1280x1024"),
                                  {testing_support::X11Desktop::Bare, testing_support::X11Desktop::Picom});
}

#if defined(QUIVER_TEST_XCB) && defined(QUIVER_TEST_OWN_XCB)

using testing_support::pollUntil;

// Another X client: its own connection and a window of its own.
class OtherClient {
public:
    OtherClient() {
        c = xcb_connect(nullptr, nullptr);
        root = platform::x11::rootWindow(c);
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 50, 50, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    ~OtherClient() { xcb_disconnect(c); }
    void focus() {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    xcb_atom_t atom(const char* name) { return platform::x11::internAtom(c, name); }
    void setAtoms(xcb_window_t on, const char* property, std::vector<xcb_atom_t> atoms, xcb_atom_t type) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, atom(property), type, 32, uint32_t(atoms.size()),
                            atoms.data());
        xcb_flush(c);
    }
    void setActive(xcb_window_t w) { setAtoms(root, "_NET_ACTIVE_WINDOW", {w}, XCB_ATOM_WINDOW); }
    void setFullScreen(bool on) {
        setAtoms(window, "_NET_WM_STATE",
                 on ? std::vector<xcb_atom_t>{atom("_NET_WM_STATE_FULLSCREEN")} : std::vector<xcb_atom_t>{},
                 XCB_ATOM_ATOM);
    }

    xcb_connection_t* c;
    xcb_window_t root;
    xcb_window_t window;
};

class ShellX11Inner : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        if (!testing_support::isX11InnerRun()) GTEST_SKIP() << "runs only under Xvfb (see ShellX11.UnderXvfb)";
        if (!testing_support::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
        for (const QString& key : settings::store().allKeys()) settings::store().removeObject(key);
        settings::store().setBool(true, Settings::FirstRun);
    }
    static QVariantMap stored(long keyCode, unsigned long flags) {
        return {{QStringLiteral("keyCode"), qlonglong(keyCode)}, {QStringLiteral("modifierFlags"), qulonglong(flags)}};
    }
};

TEST_F(ShellX11Inner, AGrabbedShortcutRunsWhileAnotherClientHasTheKeyboard) {
    const unsigned long ctrlAlt = shortcut::kCommand | shortcut::kOption;
    settings::store().setObject(stored(17, ctrlAlt), Settings::shortcutKey(1)); // Ctrl-Alt-T
    settings::store().setObject(stored(16, ctrlAlt), Settings::shortcutKey(2)); // Ctrl-Alt-Y, held elsewhere
    OtherClient other;
    const int y = shortcut::x11KeyCodeForVirtualKey(16);
    xcb_generic_error_t* error =
        xcb_request_check(other.c, xcb_grab_key_checked(other.c, 0, other.root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                        xcb_keycode_t(y), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);
    other.focus();

    KXAppDelegate delegate;
    QList<shortcut::Command> ran;
    QObject::connect(&delegate, &KXAppDelegate::commandRan, [&](shortcut::Command c) { ran.append(c); });
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.refusedShortcuts(), QList<int>{2});

    ASSERT_TRUE(testing_support::xdotool({"key", "ctrl+alt+t"}));
    EXPECT_TRUE(pollUntil([&] { return !ran.isEmpty(); }, 5)) << "Ctrl-Alt-T did not reach the shell";
    EXPECT_EQ(ran, QList<shortcut::Command>{shortcut::Command::BringToFront});

    // With NumLock on the same combination still arrives.
    ran.clear();
    ASSERT_TRUE(testing_support::xdotool({"key", "Num_Lock"}));
    ASSERT_TRUE(testing_support::xdotool({"key", "ctrl+alt+t"}));
    EXPECT_TRUE(pollUntil([&] { return !ran.isEmpty(); }, 5)) << "Ctrl-Alt-T with NumLock did not reach the shell";
    ASSERT_TRUE(testing_support::xdotool({"key", "Num_Lock"}));

    // A plain T is never taken from the other client.
    ran.clear();
    ASSERT_TRUE(testing_support::xdotool({"key", "t"}));
    pollUntil([] { return false; }, 0.3);
    EXPECT_TRUE(ran.isEmpty());

    delegate.applicationWillTerminate();
    ASSERT_TRUE(testing_support::xdotool({"key", "ctrl+alt+t"}));
    pollUntil([] { return false; }, 0.3);
    EXPECT_TRUE(ran.isEmpty()) << "the grab outlived the delegate";
}

TEST_F(ShellX11Inner, KeysTypedIntoQuiversOwnWindowFollowTheLocalRules) {
    KXAppDelegate delegate;
    QList<shortcut::Command> ran;
    QObject::connect(&delegate, &KXAppDelegate::commandRan, [&](shortcut::Command c) { ran.append(c); });
    delegate.applicationDidFinishLaunching();
    // A note's text view as the note window holds it: inside a scene.
    struct Consenting : NoteTextViewDelegate {
        bool textView(ZoomTextView*, int, int, const QString&) override { return true; }
        void textDidChange(ZoomTextView*) override {}
    } consenting;
    QGraphicsScene scene;
    auto* text = new GraphicResizableTextView;
    text->setDelegate(&consenting);
    text->resize(280, 180);
    QGraphicsProxyWidget* proxy = scene.addWidget(text);
    QGraphicsView window(&scene);
    window.setGeometry(100, 100, 300, 200);
    window.show();
    ASSERT_TRUE(pollUntil([&] { return window.isVisible(); }, 5));
    // No window manager: the keyboard goes where the pointer is.
    ASSERT_TRUE(testing_support::xdotool({"mousemove", "250", "200"}));
    window.activateWindow();
    ASSERT_TRUE(pollUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 5));
    ASSERT_TRUE(testing_support::xdotool({"key", "ctrl+w"}));
    EXPECT_TRUE(pollUntil([&] { return ran.contains(shortcut::Command::Collapse); }, 5)) << "Ctrl-W was not taken";
    // Ctrl-Shift-I puts a checkbox into the note that has the keyboard.
    scene.setFocusItem(proxy);
    text->setFocus();
    ASSERT_TRUE(testing_support::xdotool({"key", "ctrl+shift+i"}));
    EXPECT_TRUE(pollUntil([&] { return ran.contains(shortcut::Command::InsertCheckbox); }, 5));
    EXPECT_TRUE(
        pollUntil([&] { return text->document()->toPlainText().contains(GraphicResizableTextView::checkboxOff()); }, 5))
        << "no checkbox in the note";
    ran.clear();
    ASSERT_TRUE(testing_support::xdotool({"key", "ctrl+shift+w", "a", "ctrl+q"}));
    pollUntil([] { return false; }, 0.3);
    EXPECT_EQ(ran, QList<shortcut::Command>{shortcut::Command::Collapse}) << "only Ctrl-(Shift-)W is a command";
}

TEST_F(ShellX11Inner, AnotherClientsFullScreenWindowHidesQuiverUntilItIsNoLongerActive) {
    KXAppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    OtherClient other;
    EXPECT_EQ(platform::PresentationOptions::instance().currentOptions(), 0u);
    other.setFullScreen(true);
    other.setActive(other.window);
    EXPECT_TRUE(pollUntil([&] { return delegate.isApplicationHidden(); }, 5));
    EXPECT_EQ(platform::PresentationOptions::instance().currentOptions(), platform::PresentationOptions::kFullScreen);
    // The window leaves full screen while it stays active.
    other.setFullScreen(false);
    EXPECT_TRUE(pollUntil([&] { return !delegate.isApplicationHidden(); }, 5));
    // Full screen again, then another window becomes active.
    other.setFullScreen(true);
    EXPECT_TRUE(pollUntil([&] { return delegate.isApplicationHidden(); }, 5));
    other.setActive(other.root);
    EXPECT_TRUE(pollUntil([&] { return !delegate.isApplicationHidden(); }, 5));
    // The window no longer active no longer wakes the program: the watch of
    // its properties is taken off (what Qt's connection asks of it).
    auto watched = [&] {
        xcb_connection_t* qt = platform::x11::qtConnection();
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, other.window), nullptr);
        const bool on = a && (a->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE);
        std::free(a);
        return on;
    };
    other.setActive(other.window);
    EXPECT_TRUE(pollUntil(watched, 5));
    other.setActive(other.root);
    EXPECT_TRUE(pollUntil([&] { return !watched(); }, 5));
}

#endif

} // namespace
