#include "platform/Window.h"

#include "platform/Scheduler.h"
#include "platform/StackOrder.h"
#include "platform/x11/WindowSystem.h"

#include <QApplication>
#include <QGuiApplication>
#include <QBackingStore>
#include <qpa/qplatformbackingstore.h>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QResizeEvent>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <QInputEvent>
#include <qpa/qwindowsysteminterface.h>

#include <utility>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- registry

namespace {

struct Registry {
    QVector<Window*> windows; // every live window, in creation order
    QPointer<Window> key;
    std::uint64_t stamp = 0;
    int suspended = 0;               // nesting depth of ScreenUpdates::disable
    QVector<QPointer<Window>> dirty; // widgets to bring up to date at the end
    bool restackPending = false;
    bool restackSoon = false; // a restack waits for the event loop
    int restackChecks = 0;    // looks at a window manager's stack since it last agreed
    bool focusWatch = false;
    quint32 lastUserEventTime = 0;
    // The window that takeFocus gave the desktop's focus, and the window
    // system's focused window before it (not one of ours).
    QPointer<Window> focusOwner;
    std::optional<quintptr> focusBefore;
    // holdKeys: the window holding the keys, the window that took the hold
    // over (takeFocus), and the keys held, in order.
    QPointer<Window> keyHolder, keyTaker;
    std::vector<std::unique_ptr<QEvent>> heldKeys;
    std::uint64_t stackingRequests = 0; // restacking requests sent to the window system
    std::vector<quintptr> appliedOrder; // native ids, bottom to top, as last stacked
    // Showing windows as pictures first: on, the windows shown so, and
    // whether their replacing waits for the event loop.
    bool picturesFirst = false;
    QVector<QPointer<Window>> pictures;
    bool replacingScheduled = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

// The pixels of the picture at least `threshold` opaque, as rectangles: runs
// per row, rows with the same runs joined.
// Without a compositor a pixel is either drawn or not: the shape keeps the
// pixels that are at least half opaque, so soft shadows and the faint rims of
// anti-aliased edges fall outside instead of showing as solid black.
constexpr int kShapeAlphaThreshold = 128;
// Below this alpha a window shows nothing where no compositor runs.
constexpr double kUncompositedVisibleAlpha = 0.5;
// How often and how soon a window manager's stack is looked at again after
// requests to it.
constexpr int kRestackChecks = 5;
constexpr double kRestackCheckDelay = 0.1;
// How long windows shown as pictures wait for their full windows while a
// pop-up is open.
constexpr double kPictureReplacingPause = 0.25;
// The colour of input areas (resize borders) where no compositor runs.
const QColor kUncompositedInputAreaColor(200, 200, 200);

QRegion regionFromAlpha(const QImage& picture, int threshold) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVector<QRect> rects;
    QVector<QPair<int, int>> previous, runs;
    int previousStart = 0;
    auto closeRows = [&](int endRow) {
        for (const auto& run : previous)
            rects.append(QRect(run.first, previousStart, run.second - run.first, endRow - previousStart));
    };
    for (int y = 0; y < image.height(); ++y) {
        runs.clear();
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            if (qAlpha(line[x]) < threshold) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && qAlpha(line[x]) >= threshold) ++x;
            runs.append({start, x});
        }
        if (runs != previous) {
            closeRows(y);
            previous = runs;
            previousStart = y;
        }
    }
    closeRows(image.height());
    QRegion region;
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

// A window manager gives a window it frames the focus on a click; one of
// ours that it does not take on gets it here, on a press in it, when it
// takes the focus on a click.
void focusOnClick(QWidget* topLevel) {
    for (Window* w : registry().windows) {
        if (w->widget() != topLevel) continue;
        if (!w->isUnmanaged() || !w->takesFocusOnClick() || !topLevel->windowHandle()) return;
        if (QGuiApplication::focusWindow() == topLevel->windowHandle()) return;
        x11::WindowSystem& ws = x11::WindowSystem::current();
        if (!ws.isNative()) return;
        registry().key = w;
        ws.activate(quintptr(topLevel->winId()), registry().lastUserEventTime, true);
        return;
    }
}

// Notes the timestamp of every press and key press the program receives,
// and keeps the keys that reach our windows while a window holds them.
class UserEventClock : public QObject {
    // Keys come to a top-level window first, which hands them to its focused
    // widget: they are held there, as they come from the window system.
    static bool holdsKey(QObject* watched, QEvent* event) {
        Registry& r = registry();
        if (!r.keyHolder && !r.keyTaker) return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !event->spontaneous()) return false;
        for (Window* w : r.windows)
            if (w->widget() && w->widget()->windowHandle() == window) {
                r.heldKeys.push_back(std::unique_ptr<QEvent>(event->clone()));
                return true;
            }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (holdsKey(watched, event)) return true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            if (const quint32 t = quint32(static_cast<QInputEvent*>(event)->timestamp()))
                registry().lastUserEventTime = t;
            if (event->type() == QEvent::MouseButtonPress) {
                // A window manager may raise the window pressed; bare X
                // stacks nothing on a press.
                if (x11::WindowSystem::current().hasWindowManager()) Window::restackSoon();
                if (watched->isWidgetType()) focusOnClick(static_cast<QWidget*>(watched)->window());
            }
            if (event->type() == QEvent::KeyPress && holdsKey(watched, event)) return true;
            break;
        default: break;
        }
        return false;
    }
};

// Whether the window system's window is one of our windows.
bool isOurNativeWindow(quintptr id) {
    if (id == 0) return false;
    for (Window* w : registry().windows)
        if (QWidget* widget = w->widget(); widget && widget->windowHandle() && quintptr(widget->winId()) == id)
            return true;
        else if (w->showsAsPicture() && w->shownNativeId() == id) return true;
    return false;
}

// The moves that put the windows no manager takes on (unmanaged, of ids,
// bottom to top) in order among themselves, directly: they are the root's
// own children (rootChildren, bottom to top), above every framed window.
// Moves index ids.
std::vector<StackMove> movesOfUnmanaged(const std::vector<quintptr>& ids, const std::vector<bool>& unmanaged,
                                        const std::optional<std::vector<quintptr>>& rootChildren) {
    std::vector<int> members;
    for (size_t i = 0; i < ids.size(); ++i)
        if (unmanaged[i]) members.push_back(int(i));
    if (members.empty()) return {};
    std::unordered_map<quintptr, long> at;
    if (rootChildren)
        for (size_t i = 0; i < rootChildren->size(); ++i) at[(*rootChildren)[i]] = long(i);
    std::vector<long> positions;
    for (const int i : members) {
        const auto found = at.find(ids[size_t(i)]);
        positions.push_back(found == at.end() ? -1 : found->second);
    }
    std::vector<StackMove> moves = stackMoves(positions);
    for (StackMove& m : moves) {
        m.window = members[size_t(m.window)];
        if (m.belowWindow >= 0) m.belowWindow = members[size_t(m.belowWindow)];
    }
    return moves;
}

} // namespace

// ---------------------------------------------------------------- screen updates

void ScreenUpdates::disable() { ++registry().suspended; }

void ScreenUpdates::enable() {
    Registry& r = registry();
    if (r.suspended <= 0) return; // unbalanced: nothing to resume
    if (--r.suspended == 0) Window::flushPending();
}

bool ScreenUpdates::areDisabled() { return registry().suspended > 0; }

void ScreenUpdates::disableUntilFlush() {
    disable();
    runAfter(0, nullptr, [] { enable(); });
}

// ---------------------------------------------------------------- widget

// The top-level widget: paints the background colour, keeps the content view
// filling it and, without a compositor, cuts its shape from what it shows.
class Window::Widget : public QWidget {
public:
    explicit Widget(Window* owner) : owner_(owner) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowFlags(baseFlags());
    }

    // Not a tool window: Qt makes those transient for the program, and a
    // window manager then stacks them as one group, whatever order we ask.
    static Qt::WindowFlags baseFlags() { return Qt::Window | Qt::FramelessWindowHint; }

    QPointer<Window> owner_;

protected:
    void paintEvent(QPaintEvent* e) override {
        Window* w = owner_.data();
        if (!w) return;
        // Painted: the window is on the screen, and can take the focus.
        if (w->focusPending_) runAfter(0, w, [w] { w->applyFocus(); });
        // A window manager stacks a window it has just mapped as it likes.
        if (std::exchange(w->restackOnExpose_, false)) Window::restackSoon();
        // What has been painted since the window was shown at this size.
        w->painted_ |= e->region();
        // Shown in full: the picture it replaced goes (once this is on the screen).
        if (w->retiringStandIn_ && !w->retireScheduled_) {
            w->retireScheduled_ = true;
            runAfter(0, w, [w] {
                w->retireScheduled_ = false;
                w->retirePicture();
            });
        }
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        QColor c = w->backgroundColor_;
        if (w->opaque_) c.setAlpha(255);
        p.fillRect(e->rect(), c);
        if (w->opaque_) return;
        // Where no compositor runs, the areas that take the pointer though
        // they draw nothing are part of the shape, so they are painted.
        if (!Window::isCompositing()) {
            const QRegion areas = w->inputAreas();
            for (const QRect& r : areas) p.fillRect(r, kUncompositedInputAreaColor);
        }
        w->scheduleShape();
    }

    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (Window* w = owner_.data()) {
            w->painted_ = QRegion();
            if (QWidget* cv = w->contentView_.data()) cv->setGeometry(rect());
        }
    }

    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        if (Window* w = owner_.data()) w->painted_ = QRegion();
    }

    // Our windows leave the screen by orderOut only.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// ---------------------------------------------------------------- window

Window::Window(const Rect& frame, QObject* parent) : QObject(parent), frame_(frame) {
    Registry& r = registry();
    r.windows.append(this);
    if (!r.focusWatch && qGuiApp) {
        r.focusWatch = true;
        qGuiApp->installEventFilter(new UserEventClock);
        // A window of ours that the window system focuses becomes the key window.
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow* focus) {
            if (!focus) return;
            // A window manager raises the window it activates: our order
            // again. Without one a change of focus moves no window.
            if (x11::WindowSystem::current().hasWindowManager()) Window::restackSoon();
            for (Window* w : registry().windows)
                if (w->widget_ && w->widget_->windowHandle() == focus && w->canBecomeKeyWindow()) registry().key = w;
            replayHeldKeys(focus);
        });
    }
    widget_ = new Widget(this);
    contentView_ = new QWidget(widget_);
    widget_->setGeometry(Screens::instance().toQtRounded(frame_));
    contentView_->setGeometry(widget_->rect());
}

Window::~Window() {
    Registry& r = registry();
    if (Window* p = parent_.data()) p->detachChild(this);
    for (const ChildEntry& c : children_)
        if (Window* w = c.window.data()) w->parent_ = nullptr;
    children_.clear();
    r.windows.removeAll(this);
    if (r.key == this) r.key = nullptr;
    if (r.keyHolder == this || r.keyTaker == this) releaseKeys();
    if (r.focusOwner == this) giveFocusBack();
    x11::WindowSystem& ws = x11::WindowSystem::current();
    if (standIn_) ws.destroyPictureWindow(standIn_);
    if (retiringStandIn_) ws.destroyPictureWindow(retiringStandIn_);
    if (widget_) {
        widget_->owner_ = nullptr;
        widget_->hide();
        // We may be inside one of the widget's own event handlers.
        widget_->deleteLater();
        widget_ = nullptr;
    }
}

QWidget* Window::widget() const { return widget_; }

// ---- frame

void Window::setFrame(const Rect& frame, bool /*display*/) {
    if (frame == frame_) return;
    const double dx = frame.origin.x - frame_.origin.x;
    const double dy = frame.origin.y - frame_.origin.y;
    frame_ = frame;
    markDirty();
    if (dx != 0 || dy != 0) moveChildrenBy(dx, dy);
    emit frameChanged();
}

void Window::setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }

void Window::moveChildrenBy(double dx, double dy) {
    for (const ChildEntry& c : children_)
        if (Window* w = c.window.data()) w->setFrameOrigin({w->frame_.origin.x + dx, w->frame_.origin.y + dy});
}

std::optional<ScreenInfo> Window::screen() const {
    const QVector<ScreenInfo> screens = Screens::instance().screens();
    if (screens.isEmpty()) return std::nullopt;
    double best = 0;
    int bestIndex = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const Rect part = screens[i].frame.intersected(frame_);
        const double area = part.isEmpty() ? 0 : part.width() * part.height();
        if (area > best) {
            best = area;
            bestIndex = i;
        }
    }
    if (bestIndex < 0) {
        // A frame on no screen (or an empty one): the screen of its centre,
        // else the screen nearest to it.
        const Point centre{frame_.midX(), frame_.midY()};
        double nearest = 0;
        for (int i = 0; i < screens.size(); ++i) {
            const Rect& f = screens[i].frame;
            const double ddx = std::max({f.minX() - centre.x, 0.0, centre.x - f.maxX()});
            const double ddy = std::max({f.minY() - centre.y, 0.0, centre.y - f.maxY()});
            const double d = ddx * ddx + ddy * ddy;
            if (bestIndex < 0 || d < nearest) {
                nearest = d;
                bestIndex = i;
            }
        }
    }
    return screens[bestIndex];
}

double Window::backingScaleFactor() const {
    const std::optional<ScreenInfo> s = screen();
    return s && s->scaleFactor > 0 ? s->scaleFactor : 1.0;
}

Rect Window::convertRectToScreen(const Rect& r) const { return r.offsetBy(frame_.origin.x, frame_.origin.y); }
Rect Window::convertRectFromScreen(const Rect& r) const { return r.offsetBy(-frame_.origin.x, -frame_.origin.y); }
Point Window::convertPointToScreen(Point p) const { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }
Point Window::convertPointFromScreen(Point p) const { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }

Point Window::mouseLocationOutsideOfEventStream() const {
    return convertPointFromScreen(Screens::instance().mouseLocation());
}

// ---- level and behaviour

void Window::setLevel(long level) {
    if (level == level_) return;
    level_ = level;
    markDirty();
    registry().restackPending = true;
    if (!ScreenUpdates::areDisabled()) restack();
}

void Window::setCollectionBehavior(unsigned long behavior) {
    if (behavior == collectionBehavior_) return;
    collectionBehavior_ = behavior;
    markDirty();
}

// ---- appearance

void Window::setAlphaValue(double alpha) {
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
    if (alpha == alpha_) return;
    const bool wasZero = alpha_ <= 0;
    alpha_ = alpha;
    markDirty();
    if (wasZero != (alpha_ <= 0)) {
        // The window comes back onto the screen (or leaves it): its place
        // among our windows is set again.
        registry().restackPending = true;
        if (!ScreenUpdates::areDisabled()) restack();
    }
}

void Window::setHasShadow(bool shadow) {
    if (shadow == hasShadow_) return;
    hasShadow_ = shadow;
    markDirty();
}

void Window::setOpaque(bool opaque) {
    if (opaque == opaque_) return;
    opaque_ = opaque;
    if (widget_) widget_->update();
    markDirty();
}

void Window::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    if (widget_) widget_->update();
}

void Window::setBypassesWindowManager(bool bypasses) {
    if (bypasses == bypassesWindowManager_) return;
    bypassesWindowManager_ = bypasses;
    markDirty();
}

bool Window::wantsNoWindowManager() const {
    if (bypassesWindowManager_) return true;
    // A window above the normal level that shows on every desktop needs
    // nothing of a window manager: it floats above the ordinary windows,
    // with no frame, on every desktop. So does a pop-up (a menu, a popover),
    // which shows for a moment where the user looks. It is stacked among our
    // windows by its level like every other, and given the keyboard directly.
    const Window* root = this;
    bool all = false;
    for (const Window* w = this; w; w = w->parent_.data()) {
        root = w;
        all = all || (w->collectionBehavior_ & kWindowCollectionBehaviorCanJoinAllSpaces) != 0;
    }
    return root->level_ > kNormalWindowLevel && (all || root->level_ >= kPopUpMenuWindowLevel);
}

void Window::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouseEvents_) return;
    ignoresMouseEvents_ = ignores;
    markDirty();
}

// ---- order and key status

bool Window::isFrontOfItsLevel() const {
    // Among the windows it is ordered with: the root windows of its level, or
    // the children placed on the same side of the same parent.
    const Window* parent = parent_.data();
    WindowOrderingMode place = WindowOrderingMode::Above;
    if (parent)
        for (const ChildEntry& c : parent->children_)
            if (c.window == this) place = c.place;
    for (const Window* w : registry().windows) {
        if (w == this || w->parent_.data() != parent || !w->visible_ || w->orderStamp_ < orderStamp_) continue;
        if (!parent) {
            if (w->level_ == level_) return false;
            continue;
        }
        for (const ChildEntry& c : parent->children_)
            if (c.window == w && c.place == place) return false;
    }
    return true;
}

void Window::orderFront() {
    // Already in front: nothing to ask of the window system.
    if (visible_ && isFrontOfItsLevel()) {
        markDirty();
        return;
    }
    visible_ = true;
    orderStamp_ = ++registry().stamp;
    markDirty();
    registry().restackPending = true;
    if (!ScreenUpdates::areDisabled()) restack();
}

void Window::orderOut() {
    if (!visible_) return;
    visible_ = false;
    focusPending_ = false;
    const bool wasKey = registry().key == this;
    if (wasKey) registry().key = nullptr;
    markDirty();
    if (registry().keyHolder == this || registry().keyTaker == this) releaseKeys();
    if (registry().focusOwner == this) giveFocusBack();
    // No window manager hands the keyboard on from a window it does not
    // manage: the key window before this one takes it back.
    else if (wasKey && unmanaged_) giveKeyBack();
}

void Window::giveKeyBack() {
    Window* before = std::exchange(keyBefore_, nullptr);
    if (!before || !before->isVisible() || !before->widget_ || !before->widget_->windowHandle()) return;
    x11::WindowSystem& ws = x11::WindowSystem::current();
    if (!ws.isNative()) return;
    registry().key = before;
    // (Qt gave this window the focus at a time of its own, which may be later
    // than the latest press: an unmanaged window takes it back now.)
    ws.activate(quintptr(before->widget_->winId()), before->unmanaged_ ? 0 : registry().lastUserEventTime,
                before->unmanaged_);
}

void Window::setInitialFirstResponder(QWidget* view) { initialFirstResponder_ = view; }

QWidget* Window::initialFirstResponder() const { return initialFirstResponder_.data(); }

quint32 Window::lastUserEventTime() { return registry().lastUserEventTime; }

void Window::holdKeys() {
    if (!canBecomeKeyWindow() || !isVisible() || alpha_ <= 0) return;
    if (standIn_) replacePicture();
    Registry& r = registry();
    releaseKeys();
    r.heldKeys.clear();
    r.keyHolder = this;
    r.keyTaker = nullptr;
    r.key = this;
    focusPending_ = true;
    // At once: the keys typed from now on come to this window.
    applyFocus();
    if (x11::WindowSystem& ws = x11::WindowSystem::current(); ws.isNative()) ws.flush();
}

void Window::releaseKeys() {
    Registry& r = registry();
    if (r.keyHolder != this && r.keyTaker != this) return;
    r.keyHolder = nullptr;
    r.keyTaker = nullptr;
    r.heldKeys.clear();
    if (r.focusOwner == this && isVisible()) giveFocusBack();
}

bool Window::holdsKeys() const { return registry().keyHolder == this; }

void Window::replayHeldKeys(QWindow* focus) {
    Registry& r = registry();
    Window* taker = r.keyTaker.data();
    if (!taker || !focus || !taker->widget_ || taker->widget_->windowHandle() != focus) return;
    std::vector<std::unique_ptr<QEvent>> keys = std::move(r.heldKeys);
    r.heldKeys.clear();
    r.keyTaker = nullptr;
    // Every key before the focus came is held by now: they go to the focused
    // view, in order, ahead of the keys that follow.
    for (const std::unique_ptr<QEvent>& key : keys) QCoreApplication::sendEvent(focus, key.get());
}

void Window::takeFocus() {
    if (!canBecomeKeyWindow()) return;
    if (standIn_) replacePicture();
    Registry& r = registry();
    if (Window* holder = r.keyHolder.data(); holder && holder != this) {
        // The hold passes on, and so does the focus taken from another
        // program: it goes back when this window leaves.
        r.keyHolder = nullptr;
        r.keyTaker = this;
        if (r.focusOwner == holder) r.focusOwner = this;
    }
    registry().key = this;
    focusPending_ = true;
    // Shown already: at once (from the event loop); else at its first paint.
    if (widget_ && widget_->isVisible() && widget_->windowHandle() && widget_->windowHandle()->isExposed())
        runAfter(0, this, [this] { applyFocus(); });
}

void Window::applyFocus() {
    Registry& r = registry();
    if (!focusPending_ || !widget_ || !widget_->isVisible() || r.key != this) return;
    focusPending_ = false;
    x11::WindowSystem& ws = x11::WindowSystem::current();
    if (ws.isNative() && widget_->windowHandle()) {
        const quintptr before = ws.focusedWindow();
        // Focus passed among our windows keeps the first outside one.
        if (!isOurNativeWindow(before)) r.focusBefore = before;
        r.focusOwner = this;
        // Taking over a hold, the focus passes from our own window that has
        // it: now, since the window system may have given that one the focus
        // at a later time than the press.
        const bool handOver = r.keyTaker == this && unmanaged_;
        ws.activate(quintptr(widget_->winId()), handOver ? 0 : r.lastUserEventTime, unmanaged_);
    } else {
        widget_->activateWindow();
        r.focusOwner = this;
    }
    QWidget* view = initialFirstResponder_ ? initialFirstResponder_.data() : contentView_.data();
    if (view) view->setFocus(Qt::ActiveWindowFocusReason);
}

void Window::giveFocusBack() {
    Registry& r = registry();
    r.focusOwner = nullptr;
    const std::optional<quintptr> before = std::exchange(r.focusBefore, std::nullopt);
    if (!before || *before == 0) return;
    const quintptr window = *before;
    // From the event loop: a window of ours that takes the focus meanwhile
    // (the next note opening) keeps it.
    runAfter(0, nullptr, [window] {
        Registry& reg = registry();
        if (reg.focusOwner) return;
        x11::WindowSystem& ws = x11::WindowSystem::current();
        if (!ws.isNative()) return;
        // The user has put the focus elsewhere meanwhile: it stays there.
        const quintptr now = ws.focusedWindow();
        if (now > 1 && !isOurNativeWindow(now)) return;
        if (!ws.isViewable(window)) return;
        ws.activate(window, reg.lastUserEventTime);
    });
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    if (!canBecomeKeyWindow()) return;
    if (standIn_) replacePicture();
    if (Window* key = registry().key.data(); key && key != this) keyBefore_ = key;
    registry().key = this;
    if (widget_ && widget_->isVisible()) widget_->activateWindow();
}

bool Window::isVisible() const {
    for (const Window* w = this; w; w = w->parent_.data())
        if (!w->visible_) return false;
    return true;
}

bool Window::isKeyWindow() const { return registry().key == this; }

void Window::close() { orderOut(); }

// ---- child windows

void Window::addChildWindow(Window* child, WindowOrderingMode place) {
    if (!child || child == this || place == WindowOrderingMode::Out) return;
    // A window cannot become a child of its own descendant.
    for (Window* a = this; a; a = a->parent_.data())
        if (a == child) return;
    child->pendingPlace_ = place;
    child->setParentWindow(this);
    child->pendingPlace_ = WindowOrderingMode::Above;
}

void Window::removeChildWindow(Window* child) {
    if (!child || child->parent_.data() != this) return;
    child->setParentWindow(nullptr);
}

QVector<Window*> Window::childWindows() const {
    QVector<Window*> out;
    for (const ChildEntry& c : children_)
        if (Window* w = c.window.data()) out.append(w);
    return out;
}

void Window::setParentWindow(Window* parent) {
    for (Window* a = parent; a; a = a->parent_.data())
        if (a == this) return;
    if (Window* old = parent_.data()) {
        if (old == parent) {
            // Same parent: only the place may change.
            for (ChildEntry& c : old->children_)
                if (c.window == this) c.place = pendingPlace_;
            registry().restackPending = true;
            if (!ScreenUpdates::areDisabled()) restack();
            return;
        }
        old->detachChild(this);
    }
    parent_ = parent;
    if (parent) {
        parent->attachChild(this, pendingPlace_);
        // Attached to a window on the screen, the child shows with it.
        if (parent->isVisible()) visible_ = true;
        orderStamp_ = ++registry().stamp;
    }
    markDirty();
    registry().restackPending = true;
    if (!ScreenUpdates::areDisabled()) restack();
}

void Window::attachChild(Window* child, WindowOrderingMode place) { children_.append(ChildEntry{child, place}); }

void Window::detachChild(Window* child) {
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [child](const ChildEntry& c) { return c.window.isNull() || c.window == child; }),
                    children_.end());
}

// ---- content

QWidget* Window::contentView() const { return contentView_.data(); }

void Window::setContentView(QWidget* view) {
    QWidget* old = contentView_.data();
    if (view && view == old) return;
    if (!view) view = new QWidget;
    view->setParent(widget_);
    view->setGeometry(widget_->rect());
    view->show();
    contentView_ = view;
    // The new view may have been inside the old one: it has left it by now.
    delete old;
}

void Window::display() {
    if (standIn_) replacePicture();
    if (widget_ && widget_->isVisible()) widget_->repaint();
}

void Window::flushWindow() {
    if (!widget_) return;
    if (shapeScheduled_) applyShape();
}

QImage Window::snapshot(QWidget* view) const { return snapshotOfView(view, backingScaleFactor()); }

QImage Window::snapshotOfView(QWidget* view, double scale) {
    if (!view) return {};
    if (!(std::isfinite(scale) && scale > 0)) scale = 1.0;
    const QSize px(int(std::lround(view->width() * scale)), int(std::lround(view->height() * scale)));
    if (px.isEmpty()) return {};
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    view->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    return image;
}

// ---- all windows

QVector<Window*> Window::orderedWindows() {
    // Bottom to top: roots by level, then by the time they were ordered front;
    // each with its below-children under it and its above-children over it.
    const Registry& r = registry();
    QVector<Window*> roots;
    for (Window* w : r.windows)
        if (!w->parent_) roots.append(w);
    auto byOrder = [](const Window* a, const Window* b) {
        if (a->level_ != b->level_) return a->level_ < b->level_;
        return a->orderStamp_ < b->orderStamp_;
    };
    std::stable_sort(roots.begin(), roots.end(), byOrder);
    QVector<Window*> bottomUp;
    std::function<void(Window*)> expand = [&](Window* w) {
        QVector<Window*> below, above;
        for (const ChildEntry& c : w->children_) {
            if (!c.window) continue;
            (c.place == WindowOrderingMode::Below ? below : above).append(c.window.data());
        }
        auto byStamp = [](const Window* a, const Window* b) { return a->orderStamp_ < b->orderStamp_; };
        std::stable_sort(below.begin(), below.end(), byStamp);
        std::stable_sort(above.begin(), above.end(), byStamp);
        for (Window* c : below) expand(c);
        bottomUp.append(w);
        for (Window* c : above) expand(c);
    };
    for (Window* w : roots) expand(w);
    QVector<Window*> out, hidden;
    for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it) ((*it)->isVisible() ? out : hidden).append(*it);
    out += hidden;
    return out;
}

Window* Window::keyWindow() { return registry().key.data(); }

bool Window::isCompositing() {
    // Where the window system cannot tell, as if a compositor ran.
    return x11::WindowSystem::current().isCompositing().value_or(true);
}

// ---- bringing the widgets up to date

void Window::markDirty() {
    Registry& r = registry();
    if (r.suspended > 0) {
        if (dirtyQueued_) return;
        dirtyQueued_ = true;
        r.dirty.append(this);
        return;
    }
    applyToWidget();
    // Children show and hide with their parent.
    for (const ChildEntry& c : children_)
        if (Window* w = c.window.data()) w->markDirty();
    // A window that came onto the screen was mapped on top of everything.
    if (r.restackPending) restack();
}

void Window::flushPending() {
    Registry& r = registry();
    // Applying may mark further windows (children); take the list as it grows.
    for (int i = 0; i < r.dirty.size(); ++i) {
        if (Window* w = r.dirty[i].data()) {
            w->applyToWidget();
            for (const ChildEntry& c : w->children_)
                if (Window* cw = c.window.data(); cw && !cw->dirtyQueued_) {
                    cw->dirtyQueued_ = true;
                    r.dirty.append(cw);
                }
        }
    }
    for (const QPointer<Window>& w : r.dirty)
        if (w) w->dirtyQueued_ = false;
    r.dirty.clear();
    if (r.restackPending) restack();
}

void Window::applyToWidget() {
    if (!widget_) return;
    // Shown as a picture: anything that changes shows the full window.
    if (standIn_) {
        replacePicture();
        return;
    }
    const QRect g = Screens::instance().toQtRounded(frame_);
    if (widget_->geometry() != g) widget_->setGeometry(g);

    Qt::WindowFlags flags = Widget::baseFlags();
    if (level_ > kNormalWindowLevel) flags |= Qt::WindowStaysOnTopHint;
    if (ignoresMouseEvents_) flags |= Qt::WindowTransparentForInput;
    // Whether a window manager takes the window on is settled while it is
    // off the screen (the X server's flag counts when it is mapped): a shown
    // window whose level or desktops changed is taken off the screen and
    // shown again below.
    if (widget_->isVisible() && isVisible() && alpha_ > 0 && wantsNoWindowManager() != unmanaged_) widget_->hide();
    if (!widget_->isVisible()) unmanaged_ = wantsNoWindowManager();
    if (unmanaged_) flags |= Qt::X11BypassWindowManagerHint;
    if (!takesFocusOnClick()) flags |= Qt::WindowDoesNotAcceptFocus;
    if (!hasShadow_) flags |= Qt::NoDropShadowWindowHint;
    if (widget_->windowFlags() != flags) {
        if (QWindow* handle = widget_->windowHandle()) {
            // Changing a created widget's flags through QWidget would destroy
            // and re-create its window; the QWindow updates the live one.
            widget_->overrideWindowFlags(flags);
            handle->setFlags(flags);
        } else {
            widget_->setWindowFlags(flags);
        }
    }

    const bool onScreen = isVisible() && alpha_ > 0;
    const bool compositing = isCompositing();
    if (onScreen) {
        const double opacity = compositing ? alpha_ : 1.0;
        if (std::abs(widget_->windowOpacity() - opacity) > 0.5 / 255) widget_->setWindowOpacity(opacity);
        if (!widget_->isVisible()) {
            if (showAsPicture(compositing)) return;
            widget_->winId(); // the native window exists before it is mapped
            applyDesktop();
            // No entry in taskbars or pagers, as the desktop's own panels have
            // (a window no manager takes on is in none).
            x11::WindowSystem& ws = x11::WindowSystem::current();
            if (ws.isNative() && !skipTaskbarSet_ && !unmanaged_) {
                ws.setSkipTaskbar(quintptr(widget_->winId()), false);
                skipTaskbarSet_ = true;
            }
            // Without a compositor it is shaped before it is mapped, so that no
            // pixel outside the picture ever shows; with one, the input shape
            // can follow the first paint.
            if (!compositing && (!opaque_ || boundingShape_ || alpha_ < kUncompositedVisibleAlpha)) applyShape();
            else if (!opaque_ || boundingShape_ || inputShape_) scheduleShape();
            if (retiringStandIn_) {
                // In place of its picture: where that stands in the stack (a
                // window mapped on top would take the pointer from the one
                // under it).
                ws.stackAbove(quintptr(widget_->winId()), retiringStandIn_);
                widget_->show();
            } else {
                widget_->show();
                // Mapped again, a window keeps its old place in the stack: it
                // comes in front, then the restack puts our windows in order.
                widget_->raise();
            }
            registry().restackPending = true;
            restackOnExpose_ = !unmanaged_ && ws.hasWindowManager();
        } else {
            applyDesktop();
            const bool faint = !compositing && alpha_ < kUncompositedVisibleAlpha;
            if (faint != bool(faint_)) applyShape(); // at once: a held tab vanishes now
            else if (!opaque_ || boundingShape_ || inputShape_) scheduleShape();
        }
    } else {
        if (!widget_->windowHandle()) widget_->winId();
        applyDesktop();
        if (widget_->isVisible()) widget_->hide();
    }
}

void Window::applyDesktop() {
    // No window manager hides a window it does not manage: it is on every
    // desktop already.
    if (unmanaged_) return;
    // A child window shows where its parent does.
    bool all = false;
    for (const Window* w = this; w && !all; w = w->parent_.data())
        all = (w->collectionBehavior_ & kWindowCollectionBehaviorCanJoinAllSpaces) != 0;
    const bool mapped = widget_ && widget_->isVisible();
    const bool wasAll = desktopAllApplied_.value_or(false);
    if (desktopAllApplied_ == all && desktopMapped_ == mapped) return;
    desktopAllApplied_ = all;
    desktopMapped_ = mapped;
    // An ordinary window that never was on every desktop: the window manager
    // places it.
    if (!all && !wasAll) return;
    x11::WindowSystem& ws = x11::WindowSystem::current();
    if (!ws.isNative() || !widget_ || !widget_->windowHandle()) return;
    ws.setOnAllDesktops(quintptr(widget_->winId()), all, mapped);
}

void Window::scheduleShape() {
    if (shapeScheduled_ || !widget_) return;
    shapeScheduled_ = true;
    runAfter(0, this, [this] { applyShape(); });
}

QImage Window::pictureForDisplay(const QImage& picture) {
    if (picture.isNull() || isCompositing()) return picture;
    // Without a compositor a pixel shows fully or not at all: the ones at
    // least half opaque show at their own colour (not darkened by their
    // alpha over black), the others are left out of the window's shape.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) == 255) continue;
            line[x] = qAlpha(p) >= kShapeAlphaThreshold ? (qUnpremultiply(p) | 0xFF000000u) : 0u;
        }
    }
    return out;
}

QImage Window::drawnPicture() const {
    // The views one by one: the window's own drawing could be clipped.
    QImage image(widget_->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(image.rect(), opaque_ ? QColor(backgroundColor_.rgb()) : backgroundColor_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (QObject* o : widget_->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (child && child->isVisibleTo(widget_) && !child->isWindow())
            child->render(&p, child->pos(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

QImage Window::paintedImage() const {
    if (!widget_ || !widget_->isVisible() || !(QRegion(widget_->rect()) - painted_).isEmpty()) return {};
    QBackingStore* store = widget_->backingStore();
    QPlatformBackingStore* platformStore = store ? store->handle() : nullptr;
    if (!platformStore) return {};
    const QImage shown = platformStore->toImage();
    // Pixels for points, with their alpha; else the views draw it again.
    if (shown.isNull() || !shown.hasAlphaChannel() || shown.devicePixelRatio() != 1.0 ||
        widget_->devicePixelRatioF() != 1.0 || shown.width() < widget_->width() || shown.height() < widget_->height())
        return {};
    // The window's part of it, without a copy (read at once).
    return QImage(shown.constBits(), widget_->width(), widget_->height(), shown.bytesPerLine(), shown.format());
}

QRegion Window::shape() const { return boundingShape_.value_or(QRegion()); }

std::optional<QRegion> Window::inputShape() const { return inputShape_; }

void Window::applyShape() {
    shapeScheduled_ = false;
    if (!widget_) return;
    const bool compositing = isCompositing();
    const bool faint = !compositing && alpha_ < kUncompositedVisibleAlpha && alpha_ > 0;

    // What the window shows (the views one by one: the window's own
    // drawing could be clipped) and the pixels that count as drawn.
    std::optional<QRegion> bounding, input;
    if (faint) {
        // Mapped, so a press it holds keeps coming, but showing nothing.
        bounding = QRegion();
    } else if (!opaque_) {
        // Once the whole window has been painted, what it shows is in its
        // backing store; before that (not yet shown) its views draw it here.
        QImage image = paintedImage();
        if (image.isNull()) image = drawnPicture();
        // Without a compositor what the window leaves transparent would show
        // black: the shape is what it draws at least half opaque. With one,
        // only the input is cut, from every pixel it draws at all, so that
        // clicks on transparent parts reach what lies below.
        if (compositing) input = regionFromAlpha(image, 1) | inputAreas();
        else bounding = regionFromAlpha(image, kShapeAlphaThreshold) | inputAreas();
    }
    // A window that ignores the pointer has its input shape from Qt (empty).
    if (ignoresMouseEvents_) input.reset();
    faint_ = faint;

    if (x11::WindowSystem& ws = x11::WindowSystem::current(); ws.isNative() && widget_->windowHandle()) {
        if (!ws.supportsShapes()) return;
        const quintptr win = quintptr(widget_->winId());
        const qreal dpr = widget_->windowHandle()->devicePixelRatio();
        bool sent = false;
        QRegion added;
        if (bounding != boundingShape_) {
            added = (bounding ? *bounding : QRegion(widget_->rect())) -
                    (boundingShape_ ? *boundingShape_ : QRegion(widget_->rect()));
            ws.setShape(win, x11::WindowSystem::ShapeKind::Bounding, bounding, dpr);
            boundingShape_ = bounding;
            sent = true;
        }
        if (input != inputShape_ && !ignoresMouseEvents_) {
            ws.setShape(win, x11::WindowSystem::ShapeKind::Input, input, dpr);
            inputShape_ = input;
            sent = true;
        }
        if (sent) ws.flush();
        // The X server keeps no pixels outside a window's shape, and Qt does
        // not paint again what the shape newly takes in: paint it now, so no
        // part of the window shows unpainted (black).
        if (!added.isEmpty() && widget_->isVisible()) widget_->repaint(added);
        return;
    }
    // Other window systems: the widget's mask, and what it newly takes in is
    // painted again (painting is clipped to the mask it had).
    const QRegion mask = bounding ? (bounding->isEmpty() ? QRegion(0, 0, 1, 1) : *bounding) : QRegion();
    if (widget_->mask() != mask) {
        const QRegion added = mask.isEmpty() ? QRegion(widget_->rect()) - widget_->mask() : mask - widget_->mask();
        widget_->setMask(mask);
        if (!added.isEmpty() && !widget_->mask().isEmpty()) widget_->update(added);
    }
    boundingShape_ = bounding;
}

void Window::restack(bool check) {
    Registry& r = registry();
    r.restackPending = false;
    if (!check) r.restackChecks = 0;
    // Platforms without a window stack (offscreen, minimal) keep the order
    // on the objects only.
    const QString platformName = QGuiApplication::platformName();
    if (platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal")) return;
    // The windows on the screen, bottom to top.
    const QVector<Window*> frontToBack = orderedWindows();
    std::vector<QWidget*> bottomUp;
    std::vector<quintptr> ids;
    std::vector<long> bottomUpLevels;
    std::vector<bool> unmanaged; // of ids: no window manager takes it on
    for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) {
        const quintptr id = (*it)->shownNativeId();
        if (!id) continue;
        if (QWidget* w = (*it)->widget_; w && w->isVisible()) bottomUp.push_back(w);
        ids.push_back(id);
        bottomUpLevels.push_back((*it)->level_);
        unmanaged.push_back((*it)->unmanaged_);
    }

    // Where each stands now: read from the X server where our windows are
    // the root's children; else (a window manager has framed them, or
    // another window system) as we stacked them last time.
    std::vector<long> positions(ids.size(), -1);
    bool direct = false;
    std::optional<std::vector<quintptr>> managed;
    x11::WindowSystem& ws = x11::WindowSystem::current();
    const std::optional<std::vector<quintptr>> children = ws.topLevelOrder();
    if (children) {
        std::unordered_map<quintptr, long> at;
        for (size_t i = 0; i < children->size(); ++i) at[(*children)[i]] = long(i);
        direct = true;
        for (size_t i = 0; i < ids.size(); ++i) {
            const auto found = at.find(ids[i]);
            if (found == at.end()) {
                direct = false;
                break;
            }
            positions[i] = found->second;
        }
    }
    if (!direct) {
        // A window manager says how it stacks the windows it frames (it
        // raises a window that is clicked or activated); else as we stacked
        // them last time.
        managed = ws.managedOrder();
        const std::vector<quintptr>& known = managed ? *managed : r.appliedOrder;
        std::unordered_map<quintptr, long> at;
        for (size_t i = 0; i < known.size(); ++i) at[known[i]] = long(i);
        for (size_t i = 0; i < ids.size(); ++i) {
            const auto found = at.find(ids[i]);
            positions[i] = found == at.end() ? -1 : found->second;
        }
    }
    r.appliedOrder = ids;
    std::vector<StackMove> moves, unmanagedMoves;
    if (!managed) {
        moves = stackMoves(positions);
    } else {
        // A window manager keeps windows that stay on top in a layer of
        // their own, and may take any request to restack a window as one
        // to raise or lower it in its layer. So within each layer the
        // windows above the lowest run already in order are raised to its
        // top, bottom up.
        for (const bool onTop : {false, true}) {
            // A window the manager has not taken on yet is left out: it
            // would drop a request about it, and it stacks a window it takes
            // on at the top of its layer, where the newest belongs; it is
            // looked at again once shown (restackOnExpose_). Raising every
            // window above it instead, at each look while the manager takes
            // on many, grew with the square of the windows.
            std::vector<int> members;
            for (size_t i = 0; i < ids.size(); ++i)
                if ((bottomUpLevels[i] > kNormalWindowLevel) == onTop && !unmanaged[i] && positions[i] >= 0)
                    members.push_back(int(i));
            size_t kept = 0;
            while (kept < members.size() && positions[size_t(members[kept])] >= 0 &&
                   (kept == 0 || positions[size_t(members[kept])] > positions[size_t(members[kept - 1])]))
                ++kept;
            for (size_t j = kept; j < members.size(); ++j) moves.push_back({members[j], -1});
        }
        // The windows no manager takes on are the root's own children, above
        // every window it frames: they are put in order directly, as where
        // no manager runs.
        unmanagedMoves = movesOfUnmanaged(ids, unmanaged, children);
    }
    if (moves.empty() && unmanagedMoves.empty()) {
        r.restackChecks = 0;
        return;
    }
    r.stackingRequests += moves.size() + unmanagedMoves.size();

    if (ws.isNative()) {
        if (!unmanagedMoves.empty()) ws.restack(ids, unmanagedMoves, true);
        if (!moves.empty()) ws.restack(ids, moves, direct);
        ws.flush();
        // A window manager carries requests out in its own time, and drops
        // those about windows it has not taken on yet: look again shortly
        // (a few times at most while it keeps disagreeing).
        if (managed && !moves.empty() && r.restackChecks < kRestackChecks) {
            ++r.restackChecks;
            runAfter(kRestackCheckDelay, nullptr, [] {
                if (ScreenUpdates::areDisabled()) registry().restackPending = true;
                else restack(true);
            });
        }
        return;
    }
    // Other window systems know only "raise": every window again, bottom up.
    for (QWidget* w : bottomUp) w->raise();
}

// ---- showing as a picture first

void Window::setShowsPicturesFirst(bool on) { registry().picturesFirst = on; }

quintptr Window::shownNativeId() const {
    if (standIn_) return standIn_;
    if (widget_ && widget_->isVisible() && widget_->windowHandle()) return quintptr(widget_->winId());
    return 0;
}

bool Window::showAsPicture(bool compositing) {
    Registry& r = registry();
    x11::WindowSystem& ws = x11::WindowSystem::current();
    // Only a window no manager takes on, that shows whole and takes the
    // pointer, at scale 1, the first time it shows.
    if (!mayShowAsPicture_ || !r.picturesFirst || pictureShown_ || !unmanaged_ || ignoresMouseEvents_ || alpha_ < 1.0 ||
        focusPending_ || widget_->windowHandle() || !ws.isNative() || backingScaleFactor() != 1.0 ||
        (!compositing && !ws.supportsShapes()))
        return false;
    pictureShown_ = true;
    QImage picture = drawnPicture();
    // Shaped as the full window will be.
    std::optional<QRegion> shape, input;
    if (!compositing) {
        picture = pictureForDisplay(picture);
        shape = opaque_ ? QRegion(widget_->rect()) : regionFromAlpha(picture, kShapeAlphaThreshold) | inputAreas();
    } else if (!opaque_) {
        input = regionFromAlpha(picture, 1) | inputAreas();
    }
    standIn_ = ws.createPictureWindow(widget_->geometry(), picture, shape, input);
    if (!standIn_) return false;
    // (Set each time: the window system is made anew with each connection.)
    ws.setPictureEventHandler([](const x11::WindowSystem::PictureEvent& e) { handlePictureEvent(&e); });
    r.pictures.append(this);
    r.restackPending = true;
    if (!r.replacingScheduled) {
        r.replacingScheduled = true;
        runAfter(0, nullptr, [] { replaceSomePictures(); });
    }
    return true;
}

void Window::replacePicture() {
    if (!standIn_ || !widget_) return;
    retiringStandIn_ = std::exchange(standIn_, 0);
    // The window as it is now: shown in full (the picture goes once it is
    // painted), or off the screen (the picture goes now).
    applyToWidget();
    if (!widget_->isVisible()) retirePicture();
    registry().restackPending = true;
    if (!ScreenUpdates::areDisabled()) restack();
}

void Window::retirePicture() {
    if (!retiringStandIn_) return;
    x11::WindowSystem& ws = x11::WindowSystem::current();
    if (standInHeld_) {
        // It holds the pointer until the button is let go (what the pointer
        // does reaches the full window through it): it shows nothing now.
        ws.setShape(retiringStandIn_, x11::WindowSystem::ShapeKind::Bounding, QRegion(), 1.0);
        ws.flush();
        return;
    }
    ws.destroyPictureWindow(std::exchange(retiringStandIn_, 0));
}

void Window::replaceSomePictures() {
    Registry& r = registry();
    r.replacingScheduled = false;
    // Qt closes an open pop-up (a menu) when another window shows: the
    // pictures wait while one is open.
    if (QApplication::activePopupWidget()) {
        r.replacingScheduled = true;
        runAfter(kPictureReplacingPause, nullptr, [] { replaceSomePictures(); });
        return;
    }
    // A few at each turn of the event loop, which stays free for the user.
    QElapsedTimer turn;
    turn.start();
    {
        ScopedScreenUpdatesDisabled suspended;
        while (!r.pictures.isEmpty() && turn.elapsed() < 8) {
            const QPointer<Window> w = r.pictures.takeFirst();
            if (w) w->replacePicture();
        }
    }
    if (!r.pictures.isEmpty() && !r.replacingScheduled) {
        r.replacingScheduled = true;
        runAfter(0, nullptr, [] { replaceSomePictures(); });
    }
}

void Window::handlePictureEvent(const void* event) {
    const auto& e = *static_cast<const x11::WindowSystem::PictureEvent*>(event);
    Window* w = nullptr;
    for (Window* candidate : registry().windows)
        if (candidate->standIn_ == e.window || candidate->retiringStandIn_ == e.window) w = candidate;
    if (!w) return;
    using Kind = x11::WindowSystem::PictureEvent::Kind;
    switch (e.kind) {
    case Kind::Enter:
        if (w->standIn_) w->replacePicture();
        break;
    case Kind::Press:
        if (e.time) registry().lastUserEventTime = e.time;
        w->standInHeld_ = true;
        if (w->standIn_) w->replacePicture();
        w->forwardPointer(event, QEvent::MouseButtonPress);
        break;
    case Kind::Move:
        if (w->standInHeld_) w->forwardPointer(event, QEvent::MouseMove);
        break;
    case Kind::Release: {
        w->forwardPointer(event, QEvent::MouseButtonRelease);
        // The pointer is free once the last button is up.
        const unsigned int allButtons = 0x1F00u;
        const unsigned int released = e.button >= 1 && e.button <= 5 ? (0x100u << (e.button - 1)) : 0u;
        if ((e.state & allButtons & ~released) == 0) {
            w->standInHeld_ = false;
            if (w->retiringStandIn_ && !w->painted_.isEmpty()) w->retirePicture();
        }
        break;
    }
    }
}

void Window::forwardPointer(const void* event, int type) {
    const auto& e = *static_cast<const x11::WindowSystem::PictureEvent*>(event);
    QWindow* handle = widget_ ? widget_->windowHandle() : nullptr;
    if (!handle || !widget_->isVisible()) return;
    auto buttonOf = [](int x) {
        switch (x) {
        case 1: return Qt::LeftButton;
        case 2: return Qt::MiddleButton;
        case 3: return Qt::RightButton;
        case 8: return Qt::BackButton;
        case 9: return Qt::ForwardButton;
        default: return Qt::NoButton;
        }
    };
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : buttonOf(e.button);
    // (Wheel turns are buttons 4 to 7 in X: the full window takes the next.)
    if (type != QEvent::MouseMove && button == Qt::NoButton) return;
    Qt::MouseButtons buttons;
    for (int x : {1, 2, 3})
        if (e.state & (0x100u << (x - 1))) buttons |= buttonOf(x);
    if (type == QEvent::MouseButtonPress) buttons |= button;
    if (type == QEvent::MouseButtonRelease) buttons &= ~Qt::MouseButtons(button);
    Qt::KeyboardModifiers modifiers;
    if (e.state & 0x01) modifiers |= Qt::ShiftModifier;
    if (e.state & 0x04) modifiers |= Qt::ControlModifier;
    if (e.state & 0x08) modifiers |= Qt::AltModifier;
    if (e.state & 0x40) modifiers |= Qt::MetaModifier;
    const QPointF global(e.global);
    const QPointF local = global - QPointF(handle->geometry().topLeft());
    QWindowSystemInterface::handleMouseEvent(handle, e.time, local, global, buttons, button, QEvent::Type(type),
                                             modifiers);
}

void Window::restackSoon() {
    Registry& r = registry();
    if (r.restackSoon) return;
    r.restackSoon = true;
    runAfter(0, nullptr, [] {
        Registry& reg = registry();
        reg.restackSoon = false;
        if (ScreenUpdates::areDisabled()) reg.restackPending = true;
        else restack();
    });
}

std::uint64_t Window::stackingRequestCount() { return registry().stackingRequests; }

} // namespace platform
