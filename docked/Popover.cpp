/*
 * Keeps one window and swaps content widgets in and out of it. show() closes what was there,
 * places the window, takes over the content and installs a filter on the application's events.
 * That filter turns outside presses, loss of activation and Escape into dismiss(), which closes
 * first and then runs the owner's callback. close() and takeContent() drop the callback unheard;
 * they differ in whether the widget is deleted or handed back.
 */
#include "docked/Popover.h"

#include "platform/Screens.h"
#include "platform/WindowLevels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A popover window may take the keyboard (the rename field types at once).
class PopoverWindow : public platform::Window {
public:
    using platform::Window::Window;
    bool canBecomeKeyWindow() const override { return true; }
};

} // namespace

Popover::Side Popover::sideForAnchor(EdgeAnchor anchor) {
    switch (anchor) {
    case EdgeAnchorRight: return Side::Left;
    case EdgeAnchorLeft: return Side::Right;
    case EdgeAnchorTop: return Side::Below;
    // The bottom edge ends up here, as does any value not listed.
    default: return Side::Above;
    }
}

Popover& Popover::shared() {
    static Popover* popover = [] {
        auto* p = new Popover;
        // The application object becomes the parent and deletes the popover, so it must exist
        // before the first call.
        p->setParent(QCoreApplication::instance());
        return p;
    }();
    return *popover;
}

// The origin is the bottom-left corner with y up, so the sides to the left and below subtract the
// popover's own size as well as the gap. A size of 200 by 100 above a rectangle at (0, 0) of 60 by
// 20 starts at (-70, 24), and the screen's left edge then moves x to 0.
platform::Rect Popover::frameFor(const platform::Size& size, const platform::Rect& r, Side side) {
    platform::Rect f(0, 0, size.width, size.height);
    switch (side) {
    case Side::Left: f.origin = {r.minX() - kGap - size.width, r.midY() - size.height / 2}; break;
    case Side::Right: f.origin = {r.maxX() + kGap, r.midY() - size.height / 2}; break;
    case Side::Below: f.origin = {r.midX() - size.width / 2, r.minY() - kGap - size.height}; break;
    case Side::Above: f.origin = {r.midX() - size.width / 2, r.maxY() + kGap}; break;
    }
    // Kept on the screen of the rectangle, where it fits.
    for (const platform::ScreenInfo& screen : platform::Screens::instance().screens()) {
        const platform::Rect s = screen.frame;
        // The middle of the rectangle decides the screen. If no screen contains it, the frame
        // stays as computed.
        if (!s.contains({r.midX(), r.midY()})) continue;
        if (f.maxX() > s.maxX()) f.origin.x = s.maxX() - f.width();
        // Checked after the right edge, so a popover wider than the screen lines up with the left
        // edge; in the same way the bottom edge wins over the top.
        if (f.minX() < s.minX()) f.origin.x = s.minX();
        if (f.maxY() > s.maxY()) f.origin.y = s.maxY() - f.height();
        if (f.minY() < s.minY()) f.origin.y = s.minY();
        break;
    }
    return f;
}

void Popover::show(std::unique_ptr<QWidget> content, const platform::Rect& relativeTo, Side side,
                   std::function<void()> dismissed, bool key) {
    // Comes before the null check, so showing null content simply closes the popover. It also
    // removes the old event filter and callback before new ones are set.
    close();
    if (!content) return;
    content->adjustSize();
    const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(QSize(40, 20));
    const platform::Rect frame = frameFor({double(hint.width()), double(hint.height())}, relativeTo, side);
    if (!window_) {
        window_ = std::make_unique<PopoverWindow>(frame);
        window_->setLevel(platform::kPopUpMenuWindowLevel);
        window_->setHasShadow(true);
        auto* layout = new QVBoxLayout(window_->contentView());
        layout->setContentsMargins(0, 0, 0, 0);
    } else {
        window_->setFrame(frame);
    }
    // Ownership passes to the window's widget tree through the layout; content_ only watches the
    // widget from here on.
    content_ = content.release();
    window_->contentView()->layout()->addWidget(content_);
    content_->show();
    dismissed_ = std::move(dismissed);
    // On the application object the filter sees events for all of the program's widgets, which is
    // how presses in other windows are noticed.
    qApp->installEventFilter(this);
    if (key) window_->makeKeyAndOrderFront();
    else window_->orderFront();
}

// Content that is no longer the one shown is ignored, so an owner closing late cannot take down
// what replaced its own.
void Popover::close(const QWidget* content) {
    if (content && content != content_.data()) return;
    qApp->removeEventFilter(this);
    dismissed_ = {};
    if (QWidget* old = content_.data()) {
        content_ = nullptr;
        old->hide();
        old->setParent(nullptr);
        // Deletion waits for the event loop, because the call may come from a handler of this very
        // widget, such as a click on one of its buttons.
        old->deleteLater();
    }
    if (window_) window_->close();
}

std::unique_ptr<QWidget> Popover::takeContent(const QWidget* content) {
    QWidget* shown = content_.data();
    if (!shown || shown != content) return nullptr;
    // Cleared before close() runs, which then finds no content and so does not delete the widget
    // being handed back.
    content_ = nullptr;
    shown->hide();
    shown->setParent(nullptr);
    close();
    return std::unique_ptr<QWidget>(shown);
}

bool Popover::isShown() const { return window_ && content_ && window_->isVisible(); }

void Popover::dismiss() {
    // Moved out first because close() clears the member. Running it after the close lets the
    // callback show new content without having that closed again.
    std::function<void()> told = std::move(dismissed_);
    close();
    if (told) told();
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (!isShown()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // Presses also reach objects that are not widgets, such as the native window object; the
        // cast leaves those out.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != window_->widget()) {
            // Outside: dismissed once the press is handled (the press may
            // pass up through several widgets; the content shown now goes once).
            QPointer<QWidget> shown = content_;
            QPointer<Popover> self(this);
            QMetaObject::invokeMethod(
                this,
                [self, shown] {
                    // By the time this runs the press may have closed the popover or put other
                    // content in it; only the content that was there at the press is dismissed.
                    if (self && shown && shown == self->content_) self->dismiss();
                },
                Qt::QueuedConnection);
        }
    } else if (event->type() == QEvent::WindowDeactivate && watched == window_->widget()) {
        // Another program's window took the keyboard: a press outside that
        // this program never sees.
        QPointer<QWidget> shown = content_;
        QPointer<Popover> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, shown] {
                // Activation is checked again, since the window may have become active once more
                // while the call was queued.
                if (self && shown && shown == self->content_ && !self->window_->widget()->isActiveWindow())
                    self->dismiss();
            },
            Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window_->widget() &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            dismiss();
            // Consumes the key so the focused widget does not act on it too. Other events pass
            // through, including the outside press that dismisses.
            return true;
        }
    }
    return false;
}
