#pragma once
// A borderless top-level window that speaks the system's language: its frame
// is in global points (bottom-left origin, y up), it has a numeric level
// (platform/WindowLevels.h), a collection behaviour bit mask, an alpha value,
// and child windows that move, order and hide with it.
//
// The object is the truth: every value set is answered back exactly. The Qt
// widget underneath follows it: geometry through platform::Screens (the only
// place that flips y), stay-on-top for levels above the normal one, a raise
// order among all our windows by level (higher levels above, the most recently
// ordered-front window on top of its level, child windows directly above or
// below their parent), _NET_WM_DESKTOP 0xFFFFFFFF on X11 for "can join all
// spaces", opacity (a window at alpha 0 is unmapped, so it takes no input
// either) and, without a compositor, a bounding and input shape cut from the
// alpha of what a non-opaque window draws.
//
// While screen updates are suspended (ScreenUpdates), frame, order and alpha
// changes only update the object; the widgets follow once, together, when the
// outermost suspension ends. Drawing needs no holding back: Qt paints from the
// event loop, after the suspension that the change ran in has ended.
//
// Main thread only.
#include "platform/Geometry.h"
#include "platform/Screens.h"
#include "platform/WindowLevels.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QVector>
#include <cstdint>
#include <optional>

class QWidget;
class QWindow;

namespace platform {

// Collection behaviour flags (a bit mask).
enum WindowCollectionBehavior : unsigned long {
    kWindowCollectionBehaviorDefault = 0,
    kWindowCollectionBehaviorCanJoinAllSpaces = 1 << 0,
    kWindowCollectionBehaviorMoveToActiveSpace = 1 << 1,
    kWindowCollectionBehaviorManaged = 1 << 2,
    kWindowCollectionBehaviorTransient = 1 << 3,
    kWindowCollectionBehaviorStationary = 1 << 4,
    kWindowCollectionBehaviorParticipatesInCycle = 1 << 5,
    kWindowCollectionBehaviorIgnoresCycle = 1 << 6,
    kWindowCollectionBehaviorFullScreenPrimary = 1 << 7,
    kWindowCollectionBehaviorFullScreenAuxiliary = 1 << 8,
};

// Where a child window stands relative to its parent.
enum class WindowOrderingMode { Below = -1, Out = 0, Above = 1 };

// Nested suspension of screen updates. disable()/enable() must pair up; the
// widgets of every window changed in between are brought up to date once, when
// the outermost enable() runs.
class ScreenUpdates {
public:
    static void disable();
    static void enable();
    static bool areDisabled();
    // Suspends now and resumes from the event loop (Scheduler, delay 0),
    // whatever happens in between.
    static void disableUntilFlush();
};

// disable() for the lifetime of the object, enable() at its end.
class ScopedScreenUpdatesDisabled {
public:
    ScopedScreenUpdatesDisabled() { ScreenUpdates::disable(); }
    ~ScopedScreenUpdatesDisabled() { ScreenUpdates::enable(); }
    ScopedScreenUpdatesDisabled(const ScopedScreenUpdatesDisabled&) = delete;
    ScopedScreenUpdatesDisabled& operator=(const ScopedScreenUpdatesDisabled&) = delete;
};

class Window : public QObject {
    Q_OBJECT
public:
    // A window with the given frame (global points), ordered out, level 0,
    // behaviour 0, alpha 1, opaque white background, with shadow, an empty
    // content view filling it, and no taskbar entry.
    explicit Window(const Rect& frame = Rect(), QObject* parent = nullptr);
    // Detaches from the parent and from every child, takes the window off the
    // screen and destroys the widget (with the content view).
    ~Window() override;

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The top-level widget underneath (owned by the window). For tests and
    // for code that needs Qt's side; geometry and order belong to the Window.
    QWidget* widget() const;

    // ---- frame
    Rect frame() const { return frame_; }
    // Sets the frame (global points). display is accepted for the system's
    // signature; the window always redraws what changed. Child windows move by
    // the same offset as the frame's origin. Subclasses that override it call
    // the base; setFrameOrigin and a moving parent go through it.
    virtual void setFrame(const Rect& frame, bool display = true);
    // setFrame with the same size.
    void setFrameOrigin(Point origin);
    // The screen that holds the largest part of the frame (when it lies on
    // none, the screen nearest to its centre; nullopt without screens).
    std::optional<ScreenInfo> screen() const;
    // The scale of screen() (1 without a screen).
    double backingScaleFactor() const;

    // Window coordinates: origin at the frame's bottom left, y up.
    Rect convertRectToScreen(const Rect& r) const;
    Rect convertRectFromScreen(const Rect& r) const;
    Point convertPointToScreen(Point p) const;
    Point convertPointFromScreen(Point p) const;
    // The pointer position in window coordinates, read now.
    Point mouseLocationOutsideOfEventStream() const;

    // ---- level and collection behaviour
    long level() const { return level_; }
    // Higher levels stand above lower ones; levels above 0 stay on top of
    // other programs' windows. Re-stacks our windows.
    void setLevel(long level);
    unsigned long collectionBehavior() const { return collectionBehavior_; }
    // Kept on the object; CanJoinAllSpaces shows the window, and every child
    // window attached to it, on every desktop.
    void setCollectionBehavior(unsigned long behavior);

    // ---- appearance
    double alphaValue() const { return alpha_; }
    // 0 to 1 (clamped; non-finite counts as 0). At 0 the window leaves the
    // screen and the input while staying ordered in (isVisible() stays true).
    void setAlphaValue(double alpha);
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool shadow);
    bool isOpaque() const { return opaque_; }
    // A window that is not opaque shows its background colour's alpha and
    // whatever its views leave undrawn as transparent.
    void setOpaque(bool opaque);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
    // The pointer goes through the window to whatever lies below.
    void setIgnoresMouseEvents(bool ignores);
    // Set before the window first shows: no window manager frames, places,
    // stacks or focuses it (a window manager's frame would take the pointer
    // that the window lets through). It shows on every desktop.
    void setBypassesWindowManager(bool bypasses);
    bool bypassesWindowManager() const { return bypassesWindowManager_; }
    // Whether no window manager takes the window on: it bypasses one, or,
    // when it came onto the screen, it (or the window it is a child of)
    // stood above the normal level and could join all desktops, or stood at
    // the pop-up menu level or above. Such a
    // window floats above every window a manager frames, is stacked among
    // ours by its level as where no manager runs, is in no taskbar or
    // pager, and is given the keyboard focus directly (takeFocus, or a
    // click when it takes the focus on a click). Settled each time the
    // window comes onto the screen.
    bool isUnmanaged() const { return unmanaged_; }

    // ---- showing as a picture first
    // Set before the window first shows: while showsPicturesFirst is on, it
    // may come onto the screen as a picture of what its views draw, which
    // the window system keeps and paints by itself (many windows shown at
    // once cost little so), when no window manager takes it on. Its full
    // window takes the picture's place as soon as the pointer comes in or a
    // button is pressed on it (the press, and what the pointer does until
    // the button is let go, reach the full window), when anything of the
    // window changes (frame, order, level, alpha, focus), or soon from the
    // event loop (a few windows at each turn).
    void setMayShowAsPicture(bool may) { mayShowAsPicture_ = may; }
    // On while a program shows many windows at once (its start).
    static void setShowsPicturesFirst(bool on);
    // Whether the window is on the screen as a picture (its full window is not yet).
    bool showsAsPicture() const { return standIn_ != 0; }
    // The native window that shows the window now: its picture's or its
    // widget's (0 when neither is on the screen).
    quintptr shownNativeId() const;

    // ---- order and key status
    // Puts the window on top of the windows of its level and shows it (not
    // made key). Its child windows come with it.
    void orderFront();
    // Takes the window and its child windows off the screen.
    void orderOut();
    // orderFront, then makeKeyWindow.
    void makeKeyAndOrderFront();
    // Makes the window the key window (keyboard focus) when
    // canBecomeKeyWindow() says so; otherwise nothing. A window no manager
    // takes on hands the keyboard back to the key window before it when it
    // leaves the screen.
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Makes the window key and gives it the keyboard focus of the desktop,
    // taking it from other programs, as a user's own request does (the
    // window system is handed the timestamp of the latest press or key
    // press); once the window is on the screen, its initial first responder
    // (else its content view) has the focus within it. The window that had
    // the focus before gets it back when this one leaves the screen, where
    // it still exists and the focus has not gone elsewhere meanwhile.
    void takeFocus();
    // For a window on the screen: takes the desktop's keyboard focus now, as
    // takeFocus does (the window that had it gets it back in the same way),
    // and holds every key that reaches our windows from then on. The next
    // window to takeFocus takes the hold over: once the window system has
    // given it the focus, the held keys go to its focused view, in the order
    // they were typed. So keys typed while a window is on its way are not
    // lost, nor sent to another program.
    void holdKeys();
    // Ends a hold this window has (or took over) and drops the held keys; a
    // window that still has the focus from holdKeys gives it back.
    void releaseKeys();
    // Whether this window holds the keys (holdKeys, not yet taken over).
    bool holdsKeys() const;
    // The view that takeFocus gives the keyboard focus (null: the content view).
    void setInitialFirstResponder(QWidget* view);
    QWidget* initialFirstResponder() const;
    // The timestamp of the latest pointer press or key press the program
    // received (the window system's clock; 0 before the first).
    static quint32 lastUserEventTime();
    // Whether a borderless window may become key: NO unless a subclass says so.
    virtual bool canBecomeKeyWindow() const { return false; }
    // Whether a click on the window gives it the desktop's keyboard focus
    // (else the focus stays where it is, and the window can still take it
    // with takeFocus). Base: when it can become key.
    virtual bool takesFocusOnClick() const { return canBecomeKeyWindow(); }
    // Ordered in (whatever the alpha), and so is every parent window.
    bool isVisible() const;
    // orderOut and forget the key status; the object stays usable.
    void close();

    // ---- child windows
    // Attaches child so that it moves with this window and stands directly
    // above or below it (WindowOrderingMode::Out does nothing). Calls the
    // child's setParentWindow(this). A child already attached elsewhere is
    // detached first. The child is not owned.
    void addChildWindow(Window* child, WindowOrderingMode place);
    // Detaches child (its setParentWindow(nullptr)); it stays where it is.
    void removeChildWindow(Window* child);
    // Attached children, in the order they were attached.
    QVector<Window*> childWindows() const;
    Window* parentWindow() const { return parent_.data(); }
    // The platform's parent setting: detaches from the current parent and,
    // for a window, attaches above it (or at the place addChildWindow asked
    // for). Subclasses that override it call the base.
    virtual void setParentWindow(Window* parent);

    // ---- content
    // The root view, filling the window (never null).
    QWidget* contentView() const;
    // Makes view the root view (owned by the window from now on), sized to
    // the window. The previous root view is destroyed. nullptr gives an empty
    // view.
    void setContentView(QWidget* view);
    // Redraws every view now.
    void display();
    // Brings what was drawn onto the screen (and the shape, where there is no
    // compositor, up to date).
    void flushWindow();
    // Windows keep no cached picture of themselves here: does nothing.
    void restoreCachedImage() {}

    // A picture of the view (any view of this window) at the scale of the
    // window's screen: an image of view-size × scale pixels whose device pixel
    // ratio is the scale, so that its size in points is the view's size.
    QImage snapshot(QWidget* view) const;
    // The same for a view in no window or another one, at the given scale.
    static QImage snapshotOfView(QWidget* view, double scale);

    // ---- shape
    // Parts of the window (widget coordinates, y down) that take the pointer
    // though they may draw nothing, such as resize borders. Where no
    // compositor runs they are painted in a plain frame colour, since the
    // window can show only what its shape holds. Base: none.
    virtual QRegion inputAreas() const { return {}; }
    // The picture as views of a window that is not opaque draw it: unchanged
    // where a compositor runs; without one, the pixels at least half opaque
    // become fully opaque at their own colour and the others transparent
    // (the window's shape keeps just those pixels).
    static QImage pictureForDisplay(const QImage& picture);
    // The bounding shape the window system holds (empty: none, or nothing
    // shown) and the input shape (nullopt: the whole window), in widget
    // coordinates.
    QRegion shape() const;
    std::optional<QRegion> inputShape() const;

    // ---- all our windows
    // Every live window, front to back as ordered (ordered-out ones last).
    static QVector<Window*> orderedWindows();
    // The key window, or nullptr.
    static Window* keyWindow();
    // How many restacking requests have gone to the window system so far
    // (windows already in order cost none).
    static std::uint64_t stackingRequestCount();
    // Puts our windows in their order again from the event loop (after a
    // window manager may have raised one of them).
    static void restackSoon();
    // Whether a compositing manager runs (translucency and opacity work).
    // Offscreen and other non-X11 platforms count as composited.
    static bool isCompositing();

signals:
    // The frame changed (by setFrame, or by the parent moving).
    void frameChanged();

private:
    friend class ScreenUpdates;
    class Widget;
    struct Stacking;

    void markDirty();
    void applyFocus();
    void giveFocusBack();
    void giveKeyBack();
    static void replayHeldKeys(QWindow* focus);
    bool isFrontOfItsLevel() const;
    void applyToWidget();
    void scheduleShape();
    void applyShape();
    // What the window's background and views draw, at the widget's size.
    QImage drawnPicture() const;
    bool showAsPicture(bool compositing);
    void replacePicture();
    void retirePicture();
    void forwardPointer(const void* pictureEvent, int type);
    static void handlePictureEvent(const void* pictureEvent);
    static void replaceSomePictures();
    // What the window shows, from its backing store, once all of it has
    // been painted since it was shown at its size; else a null image.
    QImage paintedImage() const;
    void applyDesktop();
    bool wantsNoWindowManager() const;
    void moveChildrenBy(double dx, double dy);
    void attachChild(Window* child, WindowOrderingMode place);
    void detachChild(Window* child);
    // check: a second look after requests to a window manager.
    static void restack(bool check = false);
    static void flushPending();

    Widget* widget_ = nullptr;
    QPointer<QWidget> contentView_;
    Rect frame_;
    long level_ = kNormalWindowLevel;
    unsigned long collectionBehavior_ = 0;
    double alpha_ = 1.0;
    bool hasShadow_ = true;
    bool opaque_ = true;
    QColor backgroundColor_ = Qt::white;
    bool ignoresMouseEvents_ = false;
    bool visible_ = false;
    std::uint64_t orderStamp_ = 0; // larger: ordered front more recently
    QPointer<Window> parent_;
    struct ChildEntry {
        QPointer<Window> window;
        WindowOrderingMode place;
    };
    QVector<ChildEntry> children_;
    WindowOrderingMode pendingPlace_ = WindowOrderingMode::Above;
    std::optional<bool> desktopAllApplied_; // what the window system was told
    bool desktopMapped_ = false;
    bool shapeScheduled_ = false;
    QRegion painted_; // painted since shown at this size (widget coordinates)
    bool mayShowAsPicture_ = false;
    bool pictureShown_ = false;    // it came onto the screen as a picture once
    quintptr standIn_ = 0;         // the picture window showing it
    quintptr retiringStandIn_ = 0; // the picture window its full window replaced, until that shows
    bool standInHeld_ = false;     // a button pressed on the picture is still down
    bool retireScheduled_ = false;
    bool dirtyQueued_ = false; // waiting in the list of windows to bring up to date
    // The shapes the window system was given (nullopt: none set).
    std::optional<QRegion> boundingShape_, inputShape_;
    bool faint_ = false;           // without a compositor, below the alpha that shows
    bool focusPending_ = false;    // takeFocus waits for the window to show
    bool skipTaskbarSet_ = false;  // the window system was told to list it nowhere
    bool restackOnExpose_ = false; // shown under a window manager, not yet painted
    bool bypassesWindowManager_ = false;
    bool unmanaged_ = false;     // no window manager takes it on (settled while off the screen)
    QPointer<Window> keyBefore_; // the key window when makeKeyWindow made this one key
    QPointer<QWidget> initialFirstResponder_;
};

} // namespace platform
