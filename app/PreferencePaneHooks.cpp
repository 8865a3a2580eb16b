#include "app/PreferencePaneHooks.h"

#include "settings/Settings.h"
#include "platform/UserDefaults.h"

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
    // KXAppDelegate::setUsesSmallMenuIcon(small) of the application delegate.
    void setUsesSmallMenuIcon(bool) override {}
    // PreferenceController::sharedPreferenceController()->setLaunchOnStartup(launch);
    // until then only the setting is stored.
    void setLaunchOnStartup(bool launch) override {
        platform::UserDefaults::standardUserDefaults().setBool(launch, QLatin1String(Settings::KXLaunchOnStartup));
    }
    // KXAppDelegate::updateGlobalShortcut() of the application delegate.
    void updateGlobalShortcut() override {}
    // ThemeManager::sharedManager()->showWindow().
    void showThemeManager() override {}
    // shortcut::virtualKeyForX11KeyCode(x11KeyCode) of the global shortcuts.
    long virtualKeyForX11KeyCode(int) override { return -1; }
};

PreferencePaneHooks& programHooks() {
    static ProgramHooks hooks;
    return hooks;
}

} // namespace

QUIVER_DEFINE_SERVICE(PreferencePaneHooks, programHooks())
