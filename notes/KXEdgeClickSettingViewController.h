#pragma once
// The edge chooser of one screen: a full-screen translucent black overlay
// (black at 85 %, level main-menu + 5, on every desktop) with one checkbox per
// edge of the screen and, on the first screen only, a Done button. The
// opener sets the screen's edge mask (left 1, right 2, bottom 4, top 8),
// shows it, and hears of its end through the delegate, which then reads the
// new mask and stores it for the screen.
//
// Main thread only.
#include "platform/Scheduler.h"
#include "platform/Screens.h"

#include <QObject>
#include <QPointer>
#include <memory>

#include <QCheckBox>
#include <QPushButton>

class KXEdgeClickSettingViewController;
namespace platform {
class Window;
}

// Hears that an overlay has ended (its mask is read from the checkboxes by then).
class KXEdgeClickSettingViewControllerDelegate {
public:
    virtual ~KXEdgeClickSettingViewControllerDelegate() = default;
    virtual void edgeClickSettingViewControllerDidEnd(KXEdgeClickSettingViewController* controller) = 0;
};

class KXEdgeClickSettingViewController : public QObject {
    Q_OBJECT
public:
    static constexpr long kNotFound = -1;
    static constexpr double kBackgroundAlpha = 0.85;
    static constexpr double kFadeDuration = 0.25;

    // A controller without a window.
    KXEdgeClickSettingViewController();
    ~KXEdgeClickSettingViewController() override;

    int edgeMask() const { return edgeMask_; }
    void setEdgeMask(int mask) { edgeMask_ = mask; }
    // The index of the overlay's screen in platform::Screens' list
    // (kNotFound for a screen not in it); set by showInScreen.
    long screenNumber() const { return screenNumber_; }
    // Not owned: the opener keeps the overlays it opened.
    KXEdgeClickSettingViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(KXEdgeClickSettingViewControllerDelegate* delegate) { delegate_ = delegate; }

    // Covers the screen, the checkboxes set from the mask, and fades in.
    void showInScreen(const platform::ScreenInfo& screen);
    // Reads the checkboxes into the mask (only the four edge bits), closes
    // the window and tells the delegate. sender: the Done button, or null.
    void done(QObject* sender);

    // The window while shown, and its controls (tests; null otherwise).
    platform::Window* window() const { return window_.get(); }
    QCheckBox* topButton() const { return topButton_; }
    QCheckBox* bottomButton() const { return bottomButton_; }
    QCheckBox* leftButton() const { return leftButton_; }
    QCheckBox* rightButton() const { return rightButton_; }
    QPushButton* doneButton() const { return doneButton_; }

    // The texts of the overlay, from the string table.
    static QString descriptionLabel();
    static QString doneLabel();
    static QString topLabel();
    static QString bottomLabel();
    static QString rightLabel();
    static QString leftLabel();

private:
    int edgeMask_ = 0;
    long screenNumber_ = kNotFound;
    KXEdgeClickSettingViewControllerDelegate* delegate_ = nullptr;
    std::unique_ptr<platform::Window> window_;
    QPointer<QCheckBox> topButton_, bottomButton_, leftButton_, rightButton_;
    QPointer<QPushButton> doneButton_;
    platform::Timer fadeTimer_;
    double fadeStart_ = 0;
};
