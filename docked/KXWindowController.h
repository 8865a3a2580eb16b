#pragma once
// The base window controller of one docked note or folder. It turns the
// document's window state (its DataModel) into windows and keeps the two in
// step: the tab window (HeaderWindow), which exists while the item is docked,
// and the content window (ContentWindow), which exists while the item is open.
// It is the delegate of every MovableView of its windows and of their
// animations.
//
// Subclasses (the note and folder controllers) customise it through the
// virtual hooks below. Creation is in two phases, because the base set-up
// already calls hooks that must reach the subclass:
//
//     auto controller = KXWindowController::create<MyController>(document);
//     // = std::make_unique<MyController>(document), then controller->setUp()
//
// A subclass that has set-up of its own overrides setUp(), calls the base
// setUp() first and then does its own; its hooks must cope with being called
// from the base setUp() before that. The document owns its controller; the
// controller refers to the document without owning it and reaches the model
// through the document at every use.
//
// Opening and closing are animated: a snapshot of the content, in the
// animation window, unfolds from the edge (or slides out of it) while the tab
// moves, and 0.15 seconds after the animation the real windows show again.
// Every animation carries a generation number; an end step that lands after
// a newer animation has started leaves that animation's state alone.
//
// The controller keeps the windows, the model copy and the shared flags, and
// hands each job to a helper it owns: FoldAnimator (opening and closing with
// the fold), DragTracker (dragging, flicking and resizing) and HoverPreview
// (the hover preview with its key monitor, and opening on hover). The hooks
// below stay here and forward to them.
//
// Main thread only. Every delayed step is bound to the controller and never
// runs after it is gone.
#include "docked/AnimationWindow.h"
#include "docked/CollapseAnimation.h"
#include "docked/ContentWindow.h"
#include "windowstate/DataModel.h"
#include "windowstate/DocumentWindowController.h"
#include "docked/HeaderWindow.h"
#include "docked/KXRenameViewController.h"
#include "docked/MovableView.h"
#include "docked/ShrinkAnimation.h"
#include "platform/Scheduler.h"
#include "platform/Service.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class DockedDocument;
class DragTracker;
class FoldAnimator;
class HoverPreview;
class QAction;
class QMenu;

// How a docked item's dirty document is saved: a process-wide service. The
// process's own one has the document write itself to its own file (its model
// is marked clean only by a write that succeeded); the application installs
// one that saves through the document controller, which keeps the alerts and
// the dirty flag right.
class DocumentSaver {
    QUIVER_SERVICE(DocumentSaver)
public:
    virtual ~DocumentSaver() = default;
    virtual void saveDocument(DockedDocument* document) = 0;
    // A save the document asks for itself a little after an edit (not a
    // save the user's action asks for): the application's keeps no version
    // of it. Base: saveDocument.
    virtual void autosaveDocument(DockedDocument* document) { saveDocument(document); }
};

class KXWindowController : public QObject,
                           public DocumentWindowController,
                           public MovableViewDelegate,
                           public AnimationDelegate {
    Q_OBJECT
public:
    // Phase one: stores the document only. Call setUp() next (or use create()).
    // This layer knows the document through its DockedDocument face; a
    // subclass that needs the document's own class takes it in its
    // constructor and answers it from a covariant document().
    explicit KXWindowController(DockedDocument* document);
    // Removes the hover preview and its key monitor, stops every timer and
    // forgets every animation; then closes the windows.
    ~KXWindowController() override;

    template <class Controller, class Document>
    static std::unique_ptr<Controller> create(Document* document) {
        auto controller = std::make_unique<Controller>(document);
        controller->setUp();
        return controller;
    }

    // Phase two: observes the application (resigning and quitting save,
    // screen changes lay out again), builds the tab window, and, for an item
    // stored as open, the content window; then lays out and shows the tab.
    virtual void setUp();

    // ---- DocumentWindowController
    DockedDocument* document() const override { return document_; }
    void expand(QObject* sender) override;
    void expandWithoutMakingKeyWindow(bool withoutKey) override;
    void collapeWithRefreshing() override;
    void close(QObject* sender) override;
    void hide(QObject* sender) override;
    void unhide(QObject* sender) override;
    void scaleChanged() override;
    void updateLayout() override;
    void updateHeaderWindow() override;
    // Hook. When the model is dirty: saves through the document controller
    // (which clears the flag once written). Never clears the flag without a
    // save. Also run when the application resigns or quits, and when a drag,
    // flick or resize ends. A document
    // whose file could not be read is never saved: its window state stays in
    // memory and closing it waits for no save.
    void save() override;

    // ---- tab commands
    // Shows the file selected in the desktop's file manager.
    void reveal(QObject* sender);
    // Saves the note, then shows the rename panel in the popover beside the
    // tab (a second rename replaces the first).
    void rename(QObject* sender);
    // Renames the file: the name made safe for file names, with the file's
    // extension, at a free path in its folder, never replacing a file. An
    // empty name (or one of line breaks only) cancels; the same name leaves
    // the file alone. Answers false, and keeps the panel open with the
    // reason, when the move failed.
    bool renameTo(const QString& name);
    void renameCancelled();
    // The rename panel while shown (null otherwise).
    KXRenameViewController* renameViewController() const { return renameViewController_.data(); }
    // Saves the document when it has unsaved changes (through the one save
    // path), then runs `then` (from the event loop) once every save of the
    // document asked for so far has completed, whatever their outcome.
    void saveThen(std::function<void()> then);

    // ---- menu items
    // The work of a menu item that carries it as its data (the tab menus
    // build such items).
    using MenuBlock = std::function<void()>;
    // Runs the block that the item carries; an item without one does nothing.
    // (The desktop has no Services menu, so the controller offers its file to
    // no other program that way.)
    void performBlock(QAction* sender);

    // ---- the model, through the document (null without one)
    DataModel* model() const;

    // ---- hooks
    // Makes the content view and hands it over with setContentView(). Base: nothing.
    virtual void loadNib();
    // Takes the content view out of its window and drops it. Overrides clean
    // up first, then call the base.
    virtual void unloadNib();
    // A new content window around contentView() (checkContentsValidity
    // first), in the screen (the model's screen when none), moving the tab
    // window. The caller attaches it.
    virtual std::unique_ptr<ContentWindow> generateContentWindowInScreen(
        const std::optional<platform::ScreenInfo>& screen);
    // Runs before every content window is made. Base: nothing.
    virtual void checkContentsValidity();
    // Closes the open item. A dirty document is saved first and the item
    // closes once the save has succeeded; a failed save leaves it open.
    virtual void collapse(QObject* sender);
    // Deletes the item: closes the document and the windows and moves the
    // file to the trash. ("delete" is a keyword of the language.)
    virtual void delete_(QObject* sender);
    // End of an expand or collapse animation (and of every other animation
    // whose delegate this is).
    void animationDidEnd(ProgressAnimation* animation) override;
    // Stores the content window (owning); null drops it.
    virtual void setContentWindow(std::unique_ptr<ContentWindow> window);
    // The tab's menu, or null (base). Owned by the controller that answers it.
    virtual QMenu* contextualMenu();
    // A right press (or control-click) on one of the item's views. Base: nothing.
    void windowDraggingRightMouseDown(MovableView* view) override;
    // The pointer has rested on the tab: the hover preview.
    void windowCursorDidStop(MovableView* view) override;
    // The preview's content, owned by the caller; null (base) shows no preview.
    virtual std::unique_ptr<QWidget> viewControllerInPopover();
    // 0 the plain preview look (base), 1 the dark one.
    virtual int popoverAppearance();
    // Whether the animation window has a shadow. Base: YES.
    virtual bool animationWindowHasShadow();

    // ---- pointer reports
    void windowDraggingMouseDown(MovableView* view) override;
    void windowDraggingMouseUp(MovableView* view) override;
    void windowCursorDidEnter(MovableView* view) override;
    void windowCursorDidExit(MovableView* view) override;
    void windowDraggingMouseEntered(MovableView* view) override;
    void windowDraggingMouseDragged(MovableView* view, platform::Point mouseDownLocation) override;

    // ---- animation (opening, closing, snapping back)
    AnimationWindow* animationWindow() const { return animationWindow_.get(); }
    // A new animation window from a fresh snapshot of the content; with
    // `fold` it starts folded flat. Attached below the tab window.
    void updateAnimatingWindow(bool fold);
    // A new animation window for the model's screen (none: the model's own).
    std::unique_ptr<AnimationWindow> generateAnimationWindowInScreen(const std::optional<platform::ScreenInfo>& screen,
                                                                     const UIImage& image);
    void expandWithRefreshing();
    void springBackExpand();
    void springBackCollapse();
    void shrink();
    void collapseAnimation(CollapseAnimation* animation, double progressAt) override;
    void shrinkAnimation(ShrinkAnimation* animation, double progressAt) override;
    // The tab origin to use for a proposed one on the screen; sets the
    // folded part (excessHeight) of an open or animating item.
    platform::Point windowShouldMoveToPoint(platform::Point point, const std::optional<platform::ScreenInfo>& screen);
    void moveViewUpdateLayout();
    void setIsAnimating(bool animating);
    void showAnimationWindow(bool show);
    double excessHeight() const { return excessHeight_; }
    // The content extent away from the edge, and what of it shows.
    double extent() const;
    double visibleExtent() const { return extent() - excessHeight_; }
    // The running opening or closing (null after its end step).
    std::shared_ptr<CollapseAnimation> currentAnimation() const;
    // Raised by every new animation.
    quint64 animationGeneration() const;
    // A dirty item waits for its save before it closes.
    bool isWaitingForSaveToClose() const { return closeAfterSave_; }

    // ---- dragging and resizing
    void setIsDragging(bool dragging);
    void setIsResizing(bool resizing);
    void moveWindow(MovableView* view);
    bool checkExpand(MovableView* view);
    bool checkChangingDirection(MovableView* view);
    void resizeWindow(MovableView* view);

    // ---- content view
    // The content view; loadNib() first while there is none.
    QWidget* contentView();
    // Keeps the view (owning while it is in no window).
    void setContentView(QWidget* view);

    // ---- windows
    HeaderWindow* headerWindow() const { return headerWindow_.get(); }
    ContentWindow* contentWindow() const { return contentWindow_.get(); }
    // Makes a content window on the tab window's screen, stores it, attaches
    // it below the tab window, shows it and lays out.
    void updateContentWindow(bool unused);

    // ---- layout
    // The content rectangle (global points) for the model's tab origin.
    platform::Rect mainRectInScreen() const;
    // The content rectangle for a tab origin, content size, tab height and
    // the theme's descenders (bottom, top, left, right) on the anchor's edge.
    static platform::Rect contentRectForTabOrigin(EdgeAnchor anchor, platform::Point tabOrigin,
                                                  platform::Size contentSize, double headerHeight,
                                                  const platform::EdgeInsets& descenders);
    void screenUpdated();
    // Gives the tab window the model again and redraws the tab.
    void themeDidChange() override;

    // ---- window levels
    // Raises the tab window to the main-menu level + 3, orders it front, and
    // 0.5 seconds later applies the level rule again (updateWindowLevel).
    void orderFront() override;
    // Level and collection behaviour of a closed item's tab window.
    void updateWindowLevel() override;

    // ---- hover
    // Opens a closed item and watches the pointer every 0.5 seconds; the
    // item closes once the pointer is more than 50 points outside it.
    void expandWithCollapseTimer();
    void checkMouseExitCollapse();
    // The hover preview while shown (null otherwise).
    platform::Window* bubblePopover() const;
    bool hasKeyDownMonitor() const;
    bool isCollapseTimerActive() const;

    // ---- state
    bool isAnimating() const { return isAnimating_; }
    bool isDragging() const { return isDragging_; }
    bool isResizing() const { return isResizing_; }
    bool sticky() const { return sticky_; }
    void setSticky(bool sticky) { sticky_ = sticky; }
    double stickDif() const { return stickDif_; }
    void setStickDif(double d) { stickDif_ = d; }

private:
    // Each job has a helper of its own (see their headers); they share the
    // windows and the flags below.
    friend class FoldAnimator;
    friend class DragTracker;
    friend class HoverPreview;

    void closeWindows();
    platform::EdgeInsets descenders() const;
    // Whether the document has changes that a save can write.
    bool needsSave() const;

    std::unique_ptr<FoldAnimator> fold_;
    std::unique_ptr<DragTracker> drag_;
    std::unique_ptr<HoverPreview> hover_;
    QPointer<KXRenameViewController> renameViewController_;
    double excessHeight_ = 0;
    QPointer<QWidget> contentView_;
    DockedDocument* document_ = nullptr;
    QPointer<QObject> documentObject_; // tells whether the document still lives
    bool isAnimating_ = false;
    bool isDragging_ = false;
    bool isResizing_ = false;
    bool sticky_ = false;
    std::unique_ptr<HeaderWindow> headerWindow_;
    std::unique_ptr<AnimationWindow> animationWindow_;
    std::unique_ptr<ContentWindow> contentWindow_;
    double stickDif_ = 0;
    bool closeAfterSave_ = false;
    bool isSetUp_ = false;
};
