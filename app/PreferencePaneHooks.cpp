/*
 * Forwards what the preference panes ask for to the program's shared controllers and the shortcut
 * key table. The forwarding object keeps no state, so every result lives in the object it calls.
 * Edge choosing is the one two-way path: a pane receives its own chooser, sets the mask, shows it
 * on a screen, and hears back through didEnd once the overlay reports its end to the adapter.
 */
#include "app/PreferencePaneHooks.h"

#include "app/KXAppDelegate.h"
#include "app/PreferenceController.h"
#include "app/ShortcutMatcher.h"
#include "docked/Popover.h"
#include "notes/KXEdgeClickManager.h"
#include "notes/KXEdgeClickSettingViewController.h"
#include "notes/KXEdgeDocumentController.h"
#include "platform/Screens.h"
#include "themes/ThemeManager.h"

#include <QCursor>
#include <QWidget>

namespace {

// The edge chooser overlay of one screen, as the General pane drives it.
class EdgeOverlayChooser final : public EdgeChooser, private KXEdgeClickSettingViewControllerDelegate {
public:
    // The overlay reports its end through a delegate while the pane expects a callback, so the
    // adapter makes itself the delegate; the private base keeps that role out of the chooser's
    // interface.
    EdgeOverlayChooser() { overlay_.setDelegate(this); }
    void setEdgeMask(std::uint32_t mask) override { overlay_.setEdgeMask(int(mask)); }
    std::uint32_t edgeMask() const override { return std::uint32_t(overlay_.edgeMask()); }
    long screenNumber() const override { return overlay_.screenNumber(); }
    void showInScreen(long screenIndex) override {
        const QVector<platform::ScreenInfo> screens = platform::Screens::instance().screens();
        // The screen list is read at each call. An index outside it shows nothing: with two
        // screens, 0 and 1 work while 2 or -1 is ignored.
        if (screenIndex >= 0 && screenIndex < screens.size()) overlay_.showInScreen(screens.at(screenIndex));
    }
    void done() override { overlay_.done(nullptr); }

private:
    void edgeClickSettingViewControllerDidEnd(KXEdgeClickSettingViewController*) override {
        // A chooser without a callback ends silently. The callback is the last thing done here,
        // and nothing of the adapter is touched after it.
        if (didEnd) didEnd(this);
    }
    KXEdgeClickSettingViewController overlay_;
};

// The program's hooks. Each body names the operation it stands for; where that
// operation is not in this tree yet, the body does what can be done without it.
class ProgramHooks final : public PreferencePaneHooks {
public:
    void updateWindowLevel() override {
        // Without a document controller the request is dropped; the same holds for the mini theme
        // below and for the app delegate's calls.
        if (KXEdgeDocumentController* controller = KXEdgeDocumentController::shared()) controller->updateWindowLevel();
    }
    void toggleMiniTheme(bool mini) override {
        if (KXEdgeDocumentController* controller = KXEdgeDocumentController::shared())
            controller->toggleMiniTheme(mini);
    }
    std::unique_ptr<EdgeChooser> makeEdgeChooser() override { return std::make_unique<EdgeOverlayChooser>(); }
    void edgeStripsChanged() override { KXEdgeClickManager::sharedManager()->screenUpdated(); }
    void setUsesSmallMenuIcon(bool small) override {
        if (KXAppDelegate* delegate = KXAppDelegate::shared()) delegate->setUsesSmallMenuIcon(small);
    }
    void setLaunchOnStartup(bool launch) override {
        PreferenceController::sharedPreferenceController()->setLaunchOnStartup(launch);
    }
    void updateGlobalShortcut() override {
        if (KXAppDelegate* delegate = KXAppDelegate::shared()) delegate->updateGlobalShortcut();
    }
    void showThemeManager() override { ThemeManager::sharedManager()->showWindow(); }
    // The program's one popover, to the right of the control.
    void showPopover(std::unique_ptr<QWidget> content, QWidget* beside) override {
        // Without a control to sit beside, a one-pixel square at the mouse pointer serves as the
        // anchor.
        const QRect global = beside ? QRect(beside->mapToGlobal(QPoint(0, 0)), beside->size())
                                    : QRect(QCursor::pos(), QSize(1, 1));
        // The anchor is in Qt's global coordinates and has to be converted to the platform layer's
        // before the popover can use it.
        Popover::shared().show(std::move(content), platform::Screens::instance().fromQt(QRectF(global)),
                               Popover::Side::Right, {}, true);
    }
    long virtualKeyForX11KeyCode(int x11KeyCode) override { return shortcut::virtualKeyForX11KeyCode(x11KeyCode); }
};

// Built on the first call and kept until the program exits, so the returned reference stays valid
// in between.
PreferencePaneHooks& programHooks() {
    static ProgramHooks hooks;
    return hooks;
}

} // namespace

QUIVER_DEFINE_SERVICE(PreferencePaneHooks, programHooks())
