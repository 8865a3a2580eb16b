#pragma once
// An alert shown in the popover beside a view instead of as a modal window:
// a message, an informative text and buttons; the answer comes to a
// completion as 1000 for the first button, 1001 for the second, 1002 for the
// third. One alert shows at a time: an alert shown while another one shows
// pushes that one aside, and each answer brings back the one pushed aside
// last (last in, first out).
//
// Main thread only; the process-wide state (the current alert, the pending
// ones) is not guarded.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

class PopoverAlert : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(qint64 response)>;
    static constexpr qint64 kFirstButtonReturn = 1000;

    PopoverAlert();
    ~PopoverAlert() override;

    void setMessageText(const QString& text);
    QString messageText() const;
    void setInformativeText(const QString& text);
    QString informativeText() const;
    QPushButton* addButtonWithTitle(const QString& title);
    const QList<QPushButton*>& buttons() const { return buttons_; }

    // Shows the alert (owned from now on by the popover or the pending list)
    // above the view and returns at once. The edge is accepted and not used:
    // every alert opens above its view.
    static void runAsPopoverForView(std::unique_ptr<PopoverAlert> alert, QWidget* view, Completion completion);
    static void runAsPopoverForView(std::unique_ptr<PopoverAlert> alert, QWidget* view, int preferredEdge,
                                    Completion completion);
    // A button was pressed: the completion hears it, the alert closes, and
    // the alert pushed aside last comes back.
    void stopSynchronousPopoverAlert(QPushButton* button);
    // Shows the alert pushed aside last again, if any.
    static void checkForPreviouslyShownAlerts();

    Completion completionBlock() const { return completion_; }
    void setCompletionBlock(Completion completion) { completion_ = std::move(completion); }
    QWidget* targetView() const { return targetView_.data(); }
    void setTargetView(QWidget* view) { targetView_ = view; }

    // The alert on the screen (null when none) and the ones pushed aside.
    static PopoverAlert* currentAlert();
    static int pendingCount();

private:
    static void show(std::unique_ptr<PopoverAlert> alert);
    QLabel* message_ = nullptr;
    QLabel* informative_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    QList<QPushButton*> buttons_;
    Completion completion_;
    QPointer<QWidget> targetView_;
};
