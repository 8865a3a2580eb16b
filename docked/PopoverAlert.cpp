/*
 * Shows alerts in the shared popover, one at a time, with those pushed aside waiting on a stack.
 * Running an alert wires its buttons, stores its completion and target view, and shows it; an
 * alert already on the screen is first taken back from the popover and put on the stack. A button
 * press reports its result and closes the alert, while a dismissal reports nothing; both then
 * bring back the alert pushed aside last. The popover owns the alert on the screen and the stack
 * owns the waiting ones.
 */
#include "docked/PopoverAlert.h"

#include "docked/Popover.h"
#include "platform/Screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct AlertState {
    // Only watches the alert, which the popover owns while it is shown.
    QPointer<PopoverAlert> current;
    // Used as a stack: the alert pushed aside last is at the back.
    std::vector<std::unique_ptr<PopoverAlert>> pending;
};

AlertState& state() {
    static AlertState s;
    return s;
}

// The view's rectangle in global points (bottom-left origin).
platform::Rect globalRectOf(QWidget* view) {
    if (!view) return {};
    const QPoint topLeft = view->mapToGlobal(QPoint(0, 0));
    const platform::Point a = platform::Screens::instance().fromQt(QPointF(topLeft));
    const platform::Point b = platform::Screens::instance().fromQt(
        QPointF(topLeft + QPoint(view->width(), view->height())));
    // Qt's y grows downward and the result's grows upward, so the view's top-left corner becomes
    // the higher one. Taking minima and absolute differences gives a proper rectangle from the two
    // corners.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

} // namespace

PopoverAlert::PopoverAlert() {
    setObjectName(QStringLiteral("PopoverAlert"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    message_ = new QLabel;
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);
    message_->setWordWrap(true);
    informative_ = new QLabel;
    informative_->setWordWrap(true);
    informative_->hide();
    layout->addWidget(message_);
    layout->addWidget(informative_);
    buttonRow_ = new QWidget;
    auto* row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 6, 0, 0);
    // This stretch stays at place 0 of the row and pushes the buttons to the right.
    row->addStretch(1);
    layout->addWidget(buttonRow_);
    setMinimumWidth(260);
    setMaximumWidth(360);
}

PopoverAlert::~PopoverAlert() = default;

void PopoverAlert::setMessageText(const QString& text) { message_->setText(text); }
QString PopoverAlert::messageText() const { return message_->text(); }

void PopoverAlert::setInformativeText(const QString& text) {
    informative_->setText(text);
    // Without text the label is hidden, so that it takes no room in the layout.
    informative_->setVisible(!text.isEmpty());
}
QString PopoverAlert::informativeText() const { return informative_->text(); }

QPushButton* PopoverAlert::addButtonWithTitle(const QString& title) {
    auto* button = new QPushButton(title);
    // The first button stands rightmost, as the default.
    static_cast<QHBoxLayout*>(buttonRow_->layout())->insertWidget(1, button);
    if (buttons_.isEmpty()) button->setDefault(true);
    // Kept in the order of adding, not of display, since the index decides the value reported on a
    // click.
    buttons_.append(button);
    return button;
}

void PopoverAlert::runAsPopoverForView(std::unique_ptr<PopoverAlert> alert, QWidget* view, Completion completion) {
    runAsPopoverForView(std::move(alert), view, 3, std::move(completion));
}

void PopoverAlert::runAsPopoverForView(std::unique_ptr<PopoverAlert> alert, QWidget* view, int, Completion completion) {
    if (!alert) return;
    if (alert->buttons_.isEmpty()) alert->addButtonWithTitle(QStringLiteral("OK"));
    for (QPushButton* button : alert->buttons_) {
        // An alert coming back from the stack passes through here again; without the disconnect,
        // one click would be handled twice.
        button->disconnect(alert.get());
        PopoverAlert* self = alert.get();
        connect(button, &QPushButton::clicked, alert.get(),
                [self, button] { self->stopSynchronousPopoverAlert(button); });
    }
    alert->completion_ = std::move(completion);
    alert->targetView_ = view;
    alert->adjustSize();
    show(std::move(alert));
}

void PopoverAlert::show(std::unique_ptr<PopoverAlert> alert) {
    AlertState& s = state();
    // The alert on the screen steps aside.
    if (PopoverAlert* current = s.current.data()) {
        // Has to happen before the popover shows the new alert, because replacing content there
        // deletes the old widget. If the popover no longer shows this alert, nothing is returned
        // and nothing is stacked.
        std::unique_ptr<QWidget> taken = Popover::shared().takeContent(current);
        if (taken) s.pending.emplace_back(static_cast<PopoverAlert*>(taken.release()));
    }
    PopoverAlert* shown = alert.get();
    const platform::Rect target = globalRectOf(shown->targetView_.data());
    // Dismissed without an answer (a press outside, Escape): the alert
    // pushed aside last comes back.
    Popover::shared().show(std::move(alert), target, Popover::Side::Above, [] {
        // The dismissed alert is only deleted later, so the pointer would still be set; clearing
        // it keeps the next show() from treating that alert as current.
        state().current = nullptr;
        checkForPreviouslyShownAlerts();
    });
    s.current = shown;
}

// Reports kFirstButtonReturn plus the button's index, so the second button added gives
// kFirstButtonReturn + 1. The completion runs before the popover is closed. Closing defers the
// widget's deletion, which is why this object is still valid for the rest of the click.
void PopoverAlert::stopSynchronousPopoverAlert(QPushButton* button) {
    const qint64 index = buttons_.indexOf(button);
    const Completion completion = completion_;
    if (completion) completion(kFirstButtonReturn + index);
    AlertState& s = state();
    if (s.current == this) s.current = nullptr;
    Popover::shared().close(this);
    checkForPreviouslyShownAlerts();
}

// With A, B and C run one after the other, closing C brings back B, and closing B brings back A.
// The target rectangle is computed anew each time, so a view that has moved is followed.
void PopoverAlert::checkForPreviouslyShownAlerts() {
    AlertState& s = state();
    if (s.pending.empty()) return;
    std::unique_ptr<PopoverAlert> last = std::move(s.pending.back());
    s.pending.pop_back();
    // Taken before the move below, since last may already be empty when the other arguments are
    // read.
    PopoverAlert* alert = last.get();
    runAsPopoverForView(std::move(last), alert->targetView_.data(), alert->completion_);
}

// Also asks the popover, because other content may have replaced the alert while its deletion is
// still pending.
PopoverAlert* PopoverAlert::currentAlert() {
    PopoverAlert* current = state().current.data();
    return current && Popover::shared().content() == current ? current : nullptr;
}

int PopoverAlert::pendingCount() { return int(state().pending.size()); }
