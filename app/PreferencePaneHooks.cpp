#include "app/PreferencePaneHooks.h"

#include "app/KXAppDelegate.h"
#include "app/PreferenceController.h"
#include "app/ShortcutMatcher.h"
#include "docked/Popover.h"
#include "platform/Screens.h"
#include "themes/ThemeManager.h"

#include <QCursor>
#include <QWidget>

namespace {

// The program's hooks. Each body names the operation it stands for; where that
// operation is not in this tree yet, the body does what can be done without it.
class ProgramHooks final : public PreferencePaneHooks {
public:
    // KXEdgeDocumentController::updateWindowLevel() of the shared document
    // controller.
    void updateWindowLevel() override {}
    // KXEdgeDocumentController::toggleMiniTheme(mini) of the shared document
    // controller.
    void toggleMiniTheme(bool) override {}
    // A new KXEdgeClickSettingViewController (made with plain init).
    std::unique_ptr<EdgeChooser> makeEdgeChooser() override { return nullptr; }
    // KXEdgeClickManager::sharedManager()->screenUpdated().
    void edgeStripsChanged() override {}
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
        const QRect global = beside ? QRect(beside->mapToGlobal(QPoint(0, 0)), beside->size())
                                    : QRect(QCursor::pos(), QSize(1, 1));
        Popover::shared().show(std::move(content), platform::Screens::instance().fromQt(QRectF(global)),
                               Popover::Side::Right, {}, true);
    }
    long virtualKeyForX11KeyCode(int x11KeyCode) override { return shortcut::virtualKeyForX11KeyCode(x11KeyCode); }
};

PreferencePaneHooks& programHooks() {
    static ProgramHooks hooks;
    return hooks;
}

} // namespace

QUIVER_DEFINE_SERVICE(PreferencePaneHooks, programHooks())
