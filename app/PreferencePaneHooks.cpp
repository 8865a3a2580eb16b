#include "app/PreferencePaneHooks.h"

#include "settings/Settings.h"
#include "platform/UserDefaults.h"

#include <QCursor>
#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>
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
    // Popover::shared().show(std::move(content), <beside's frame in global
    // points>, Popover::Side::Right, {}, true); until then a popup window of
    // its own.
    void showPopover(std::unique_ptr<QWidget> content, QWidget* beside) override {
        if (popup_) popup_->close();
        auto* popup = new QFrame(nullptr, Qt::Popup);
        popup->setFrameShape(QFrame::StyledPanel);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(popup);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content.release());
        popup->adjustSize();
        QPoint at = beside ? beside->mapToGlobal(QPoint(beside->width() + 4, 0)) : QCursor::pos();
        if (beside) at.ry() -= (popup->height() - beside->height()) / 2;
        popup->move(at);
        popup_ = popup;
        popup->show();
    }
    // shortcut::virtualKeyForX11KeyCode(x11KeyCode) of the global shortcuts.
    long virtualKeyForX11KeyCode(int) override { return -1; }

private:
    QPointer<QWidget> popup_;
};

PreferencePaneHooks& programHooks() {
    static ProgramHooks hooks;
    return hooks;
}

} // namespace

QUIVER_DEFINE_SERVICE(PreferencePaneHooks, programHooks())
