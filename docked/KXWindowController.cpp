/*
 * Turns the model of one docked document into a tab window, a content window and an animation
 * window, and runs the commands that act on the file behind them. setUp() builds the windows,
 * updateLayout() places them from the model's origin, size and anchor, and closeWindows() takes
 * them down in a fixed order. Saves pass through save() and the DocumentSaver service; rename
 * waits for them through saveThen() before it moves the file. Folding, dragging and hovering are
 * forwarded to three helpers, which as friends work on the same windows and flags. The document is
 * not owned, so its liveness is tested before it is used.
 */
#include "docked/KXWindowController.h"
#include "docked/DismissWindow.h"
#include "docked/DragTracker.h"
#include "docked/FoldAnimator.h"
#include "docked/HoverPreview.h"
#include "docked/KXRenameViewController.h"
#include "docked/Popover.h"
#include "framework/KXPath.h"
#include "platform/SystemSounds.h"
#include "platform/FileManager.h"
#include "windowstate/DockedDocument.h"
#include "windowstate/WindowLevel.h"
#include "settings/Settings.h"
#include "platform/Log.h"
#include "platform/documents/FileOperations.h"
#include "platform/Screens.h"
#include "platform/WindowLevels.h"
#include "themes/Theme.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

namespace {

constexpr double kOrderFrontReturn = 0.5; // seconds at the front level
constexpr double kUnhideLevelDelay = 0.1;

// No document controller to ask: the document writes itself.
class DocumentSavesItself : public DocumentSaver {
public:
    // Writes to the document's present location and type. The completion handler is empty, so a
    // caller learns nothing of the outcome here and has to watch the document itself, as
    // saveThen() does.
    void saveDocument(DockedDocument* document) override {
        document->saveToURL(document->fileURL(), document->fileType(), platform::SaveOperation::Save, {});
    }
};

// The function-local static is built on the first call, so the saver does not depend on the order
// in which globals are initialised.
DocumentSavesItself& documentSavesItself() {
    static DocumentSavesItself saver;
    return saver;
}

} // namespace

QUIVER_DEFINE_SERVICE(DocumentSaver, documentSavesItself())

KXWindowController::KXWindowController(DockedDocument* document)
    : fold_(std::make_unique<FoldAnimator>(*this)),
      drag_(std::make_unique<DragTracker>(*this)),
      hover_(std::make_unique<HoverPreview>(*this)),
      document_(document),
      documentObject_(document) {}

// The rename panel goes first because its callbacks capture this controller. Timers and animations
// stop before the windows close, so that none of them acts on a window that is gone. Virtual calls
// made from here, such as setContentWindow(), reach this class's version and not a subclass's
// override.
KXWindowController::~KXWindowController() {
    renameCancelled();
    hover_->stopCollapseTimer();
    hover_->closePreview();
    fold_->forgetAnimations();
    closeWindows();
    // Closing the content window has detached the view, which then has no parent to delete it and
    // falls to the controller. A view that still has a parent is left to that parent.
    if (QWidget* view = contentView_.data()) {
        if (!view->parent()) delete view;
    }
}

// document_ is a plain pointer and keeps its value after the document is destroyed;
// documentObject_ turns null at that moment. Testing it first is what keeps the dereference valid,
// and callers rely on a null answer meaning that there is no document to work on.
DataModel* KXWindowController::model() const {
    if (documentObject_.isNull() || !document_) return nullptr;
    return document_->model();
}

// ---------------------------------------------------------------- set-up

void KXWindowController::setUp() {
    // A second call would connect the application signals twice and replace the windows, so only
    // the first one does anything.
    if (isSetUp_) return;
    isSetUp_ = true;
    // A process with only a QCoreApplication has no application state to observe; the cast then
    // gives null and neither save hook is connected.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Every state other than active counts, so inactive, hidden and suspended all lead to
            // a save; save() itself drops the call when nothing is dirty.
            if (state != Qt::ApplicationActive) save();
        });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            save();
            // The event loop does not run again: write now.
            if (document_ && !documentObject_.isNull()) document_->flushPendingSaves();
        });
    }
    connect(&platform::Screens::instance(), &platform::Screens::screensChanged, this, [this] { screenUpdated(); });

    // Holds back screen updates until the end of the scope, so the windows do not show in their
    // half-placed states.
    platform::ScopedScreenUpdatesDisabled suspended;
    DataModel* m = model();
    const double width = m ? m->contentSize().width : 0;
    const double height = m ? m->headerHeight() : 0;
    // The rectangle is provisional: it sits at the origin and has the shape of a top or bottom
    // tab. updateLayout() gives the tab its real place, and its upright shape on a left or right
    // edge.
    headerWindow_ = std::make_unique<HeaderWindow>(platform::Rect(0, 0, width, height), m, this, false, nullptr);
    updateWindowLevel();

    if (m && m->isExpanded()) {
        setContentWindow(generateContentWindowInScreen(std::nullopt));
        if (ContentWindow* content = contentWindow_.get()) {
            headerWindow_->addChildWindow(content, platform::WindowOrderingMode::Below);
            // Placed first: the snapshot is taken at the scale of the screen
            // the content shows on.
            updateLayout();
            // The content has to be laid out and shown before its image is taken, since the
            // animation window is built from that image.
            content->updateLayout();
            content->orderFront();
            UIImage image(content->image());
            animationWindow_ = generateAnimationWindowInScreen(std::nullopt, image);
            // Made transparent before it is ordered front, so the snapshot never covers the live
            // content while it waits for the first animation.
            animationWindow_->setAlphaValue(0.0);
            headerWindow_->addChildWindow(animationWindow_.get(), platform::WindowOrderingMode::Above);
            animationWindow_->orderFront();
        }
    }
    // Needed a second time for an open item, because the animation window did not exist during the
    // first pass; for a closed item this is the first placement of the tab.
    updateLayout();
    if (OrigamiLayer* fold = animationWindow_ ? animationWindow_->origamiLayer() : nullptr) fold->setOpacity(1.0f);
    headerWindow_->makeKeyAndOrderFront();
    headerWindow_->updateLayout();
}

// ---------------------------------------------------------------- content view and windows

QWidget* KXWindowController::contentView() {
    if (contentView_.isNull()) loadNib();
    return contentView_.data();
}

void KXWindowController::setContentView(QWidget* view) {
    QWidget* old = contentView_.data();
    if (old == view) return;
    // A parent deletes its children, so only a parentless old view is deleted here; deleting it
    // here as well as through a parent would be wrong.
    if (old && !old->parent()) delete old;
    contentView_ = view;
}

void KXWindowController::loadNib() {}

void KXWindowController::unloadNib() {
    if (QWidget* view = contentView_.data()) {
        // A widget without a parent is a top-level window, so the view is hidden before it is
        // detached.
        view->hide();
        view->setParent(nullptr);
        // Cleared before the deferred deletion, so the next contentView() loads a new view instead
        // of handing out the one about to go. The deletion waits for the event loop, which lets a
        // call still running inside the view finish.
        contentView_ = nullptr;
        view->deleteLater();
    }
}

void KXWindowController::checkContentsValidity() {}

std::unique_ptr<ContentWindow> KXWindowController::generateContentWindowInScreen(
    const std::optional<platform::ScreenInfo>& screen) {
    // Runs before contentView() is asked for, so a hook that drops the view with unloadNib() has
    // it loaded again within this same call.
    checkContentsValidity();
    DataModel* m = model();
    QWidget* view = contentView();
    auto window = std::make_unique<ContentWindow>(screen ? screen : (m ? m->screen() : std::nullopt), m, view,
                                                  headerWindow_.get());
    window->setWindowController(this);
    // Opening gives the item's own view the keyboard focus.
    window->setInitialFirstResponder(view);
    return window;
}

void KXWindowController::setContentWindow(std::unique_ptr<ContentWindow> window) {
    // Mostly matters for null over null, as when closeWindows() runs for an item that has no
    // content window.
    if (window.get() == contentWindow_.get()) return;
    std::unique_ptr<ContentWindow> old = std::move(contentWindow_);
    // The new window is stored before the old one is dismissed, so code that runs during the
    // dismissal and asks for contentWindow() does not get the outgoing one.
    contentWindow_ = std::move(window);
    if (old) {
        // The content view belongs to the controller, not to the window.
        if (QWidget* view = contentView_.data(); view && view->window() == old->widget()) {
            // Reached only while the view still sits in the old window. If a replacement has
            // already taken the view, the window test fails and the view stays where it is;
            // detaching it then would empty the new window.
            view->hide();
            view->setParent(nullptr);
        }
        if (platform::Window* parent = old->parentWindow()) parent->removeChildWindow(old.get());
        dismissWindow(std::move(old));
    }
}

void KXWindowController::updateContentWindow(bool) {
    if (!headerWindow_) return;
    platform::ScopedScreenUpdatesDisabled suspended;
    // Uses the screen the tab is on now, which may differ from the one the model would give.
    // setContentWindow() drops the previous window, so this also serves as a replacement.
    setContentWindow(generateContentWindowInScreen(headerWindow_->screen()));
    if (ContentWindow* content = contentWindow_.get()) {
        headerWindow_->addChildWindow(content, platform::WindowOrderingMode::Below);
        content->setAlphaValue(1.0);
        content->orderFront();
    }
    updateLayout();
}

void KXWindowController::closeWindows() {
    // Children are detached first and the tab window goes last, since the other two hang on it.
    // Each step copes with a window that is already null, so a second call after close() or
    // delete_() does no harm.
    if (headerWindow_)
        for (platform::Window* child : headerWindow_->childWindows()) headerWindow_->removeChildWindow(child);
    dismissWindow(std::move(animationWindow_));
    setContentWindow(nullptr);
    dismissWindow(std::move(headerWindow_));
}

// ---------------------------------------------------------------- layout

platform::Rect KXWindowController::contentRectForTabOrigin(EdgeAnchor anchor, platform::Point o, platform::Size c,
                                                           double hh, const platform::EdgeInsets& d) {
    // The y axis points up, and the descender is how far content and tab overlap. With the tab at
    // (100, 500), content 300 by 200, tab height 24 and descenders of 5, a bottom anchor gives y =
    // 500 - 200 + 5 = 305, so the content ends at 505, 5 points into the tab. A top anchor gives y
    // = 500 + 24 - 5 = 519, 5 points below the tab's upper edge at 524. Left and right do the same
    // along x. Any other anchor yields a default rectangle.
    switch (anchor) {
    case EdgeAnchorBottom: return {o.x, o.y - c.height + d.bottom, c.width, c.height};
    case EdgeAnchorTop: return {o.x, o.y + hh - d.top, c.width, c.height};
    case EdgeAnchorLeft: return {o.x - c.width + d.left, o.y, c.width, c.height};
    case EdgeAnchorRight: return {o.x + hh - d.right, o.y, c.width, c.height};
    default: return {};
    }
}

platform::Rect KXWindowController::mainRectInScreen() const {
    DataModel* m = model();
    if (!m) return {};
    platform::EdgeInsets d;
    if (Theme* theme = m->theme()) {
        d.bottom = theme->descenderForBottom();
        d.top = theme->descenderForTop();
        d.left = theme->descenderForLeft();
        d.right = theme->descenderForRight();
    }
    return contentRectForTabOrigin(m->anchor(), m->headerOrigin(), m->contentSize(), m->headerHeight(), d);
}

void KXWindowController::updateLayout() {
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    platform::ScopedScreenUpdatesDisabled suspended;
    const platform::Size content = m->contentSize();
    const double hh = m->headerHeight();
    // The tab runs along the screen edge: for content of 300 by 200 and a height of 24 it is 300
    // by 24 at the top or bottom, and 24 by 200 at the left or right.
    const platform::Size tab = IsTopOrBottomAnchor(m->anchor()) ? platform::Size{content.width, hh}
                                                                : platform::Size{hh, content.height};
    headerWindow_->setFrame(platform::Rect(m->headerOrigin(), tab), true);
    const platform::Rect main = mainRectInScreen();
    if (AnimationWindow* window = animationWindow_.get()) {
        // The animation window is larger than the content by these insets. With 10 on the left and
        // 10 on the right, x moves back by 10 and the width grows by 20, so the picture inside
        // stays over the content.
        const platform::EdgeInsets i = m->windowContentInsetForAnimationWindow();
        window->setFrame(platform::Rect(main.minX() - i.left, main.minY() - i.bottom, main.width() + i.left + i.right,
                                        main.height() + i.bottom + i.top),
                         true);
    }
    if (ContentWindow* window = contentWindow_.get()) {
        const double b = ContentWindow::outsideBorder();
        // Negative insets grow the rectangle on all four sides: a border of 4 turns 300 by 200
        // into 308 by 208 around the same centre.
        window->setFrame(main.insetBy(-b, -b), true);
    }
}

void KXWindowController::screenUpdated() { updateLayout(); }

void KXWindowController::scaleChanged() {
    platform::ScopedScreenUpdatesDisabled suspended;
    if (DataModel* m = model(); m && m->isExpanded() && animationWindow_) animationWindow_->updateHeaderLayer();
    updateLayout();
    if (headerWindow_) headerWindow_->updateLayout();
}

void KXWindowController::themeDidChange() {
    if (!headerWindow_) return;
    // The model is handed over again before the redraw so that the tab draws from the current one.
    // updateHeaderWindow() then also refreshes the animation window's copy of the tab.
    headerWindow_->setModel(model());
    headerWindow_->displayHeader();
    updateHeaderWindow();
}

void KXWindowController::updateHeaderWindow() {
    // Any refresh of the tab closes an open rename panel. renameTo() depends on this to dismiss
    // the panel after a successful move.
    renameCancelled();
    if (headerWindow_) {
        headerWindow_->updateLayout();
        headerWindow_->displayHeader();
    }
    if (animationWindow_) animationWindow_->updateHeaderLayer();
}

// ---------------------------------------------------------------- levels

void KXWindowController::orderFront() {
    if (!headerWindow_) return;
    headerWindow_->setLevel(platform::kMainMenuWindowLevel + 3);
    headerWindow_->orderFront();
    // The delayed step goes through updateWindowLevel(), which leaves an expanded item alone; if
    // the item has opened within the half second, the raised level is not taken back here.
    platform::runAfter(kOrderFrontReturn, this, [this] { updateWindowLevel(); });
}

void KXWindowController::updateWindowLevel() {
    DataModel* m = model();
    // The anchor's level and the closed collection behaviour are meant for a closed tab only, so
    // an open item keeps what it has.
    if (!m || m->isExpanded() || !headerWindow_) return;
    headerWindow_->setLevel(windowLevelForAnchor(long(m->anchor())));
    headerWindow_->setCollectionBehavior(HeaderWindow::closedCollectionBehavior());
}

// ---------------------------------------------------------------- saving

bool KXWindowController::needsSave() const { return model() && document_->needsSave(); }

void KXWindowController::save() {
    // A document whose file could not be read is never written: its window
    // state stays in memory. One on its way to the trash is not written again.
    if (!needsSave()) return;
    DocumentSaver::instance().saveDocument(document_);
}

// ---------------------------------------------------------------- opening and closing

platform::EdgeInsets KXWindowController::descenders() const {
    platform::EdgeInsets d;
    DataModel* m = model();
    if (Theme* theme = m ? m->theme() : nullptr) {
        d.bottom = theme->descenderForBottom();
        d.top = theme->descenderForTop();
        d.left = theme->descenderForLeft();
        d.right = theme->descenderForRight();
    }
    return d;
}

double KXWindowController::extent() const {
    DataModel* m = model();
    if (!m) return 0;
    const platform::Size c = m->contentSize();
    // The side that points away from the screen edge. Content of 300 by 200 has an extent of 200
    // at the top or bottom and 300 at the left or right; with an excessHeight_ of 50 at the
    // bottom, visibleExtent() is 150.
    return IsTopOrBottomAnchor(m->anchor()) ? c.height : c.width;
}

// ---------------------------------------------------------------- tab commands

void KXWindowController::close(QObject*) {
    // Takes down windows only: the document is neither saved nor closed by this call.
    hover_->closePreview();
    closeWindows();
}

void KXWindowController::hide(QObject*) {
    DataModel* m = model();
    // Only a closed tab at rest can hide; an open item or one in mid-animation ignores the
    // command.
    if (!m || m->isExpanded() || isAnimating_ || !headerWindow_) return;
    headerWindow_->hideWithAnimation();
}

void KXWindowController::unhide(QObject*) {
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    // Without float-on-top the tab is first lifted to its anchor's level and 0.1 seconds later
    // dropped to the normal one, so it comes to view and other windows can then cover it.
    if (!settings::boolValue(QLatin1String(Settings::KXFloatOnTop))) {
        headerWindow_->setLevel(windowLevelForAnchor(long(m->anchor())));
        platform::runAfter(kUnhideLevelDelay, this, [this] {
            // The controller may outlive its tab window, for example when close() runs within the
            // delay, so the window is tested again.
            if (headerWindow_) headerWindow_->setLevel(platform::kNormalWindowLevel);
        });
    }
    if (!m->isExpanded() && !isAnimating_) headerWindow_->unhideWithAnimation();
}

void KXWindowController::delete_(QObject*) {
    DockedDocument* doc = document_;
    if (!doc || documentObject_.isNull()) return;
    platform::playSystemSound(platform::SystemSound::TrashEmpty);
    // Location and type are copied while the document is surely alive, because the completion
    // handler may run after it has gone.
    const QUrl url = doc->fileURL();
    const QString type = doc->fileType();
    hover_->closePreview();
    closeWindows();
    // Save, then close without a further save and move the file to the
    // trash: nothing writes the file again once it is there.
    QPointer<DockedDocument> guard(doc);
    // The handler captures no controller, since the controller may be destroyed before the save
    // completes. A failed save is logged and the move to the trash goes ahead all the same.
    doc->saveToURL(url, type, platform::SaveOperation::Save, [guard, url](const platform::DocumentError& error) {
        if (error.isError())
            platform::logLine(QStringLiteral("** error %1 (%2)").arg(error.description, url.toString()));
        // The save may have moved the note to its other form (RTF or RTFD).
        const QString path = guard ? guard->filePath() : url.toLocalFile();
        // The path was read just before this, as closing may end the document. An empty path skips
        // the move, and an empty answer from the move is taken as failure.
        if (guard) guard->close();
        if (!path.isEmpty() && platform::moveItemToTrash(path).isEmpty())
            platform::logLine(QStringLiteral("error: couldn't move %1 to the trash. This is often a sign of a "
                                             "permissions error.")
                                  .arg(path));
    });
    // Follows the request to save rather than waiting for its completion, so the document is
    // already marked as leaving while that last write may still be running.
    doc->prepareForTrash();
}

void KXWindowController::reveal(QObject*) {
    if (document_ && !documentObject_.isNull()) platform::showItemsInFileManager({document_->filePath()});
}

void KXWindowController::saveThen(std::function<void()> then) {
    // Without a living document the continuation is dropped, not run.
    if (!document_ || documentObject_.isNull()) return;
    save(); // only when something is unsaved: a clean note's file is current
    QPointer<KXWindowController> self(this);
    auto runWhenDone = std::make_shared<std::function<void()>>();
    // Shared because the handler has to disconnect itself, yet the connection is only known after
    // the handler has been built.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *runWhenDone = [self, then, connection] {
        if (!self) return;
        DockedDocument* doc = self->document_;
        // With two saves pending, the first saveFinished still finds isSaving() true and returns
        // with the connection kept; the second finds it false, disconnects and schedules the
        // continuation once.
        if (doc && !self->documentObject_.isNull() && doc->isSaving()) return; // more to come
        QObject::disconnect(*connection);
        // After the completion of the last save.
        platform::runAfter(0, self.data(), then);
    };
    // When no save is running the handler is called directly. Its connection is then a default
    // one, which disconnect() merely refuses, and the continuation still comes from the event loop
    // rather than from inside this call.
    if (document_->isSaving())
        *connection = connect(document_, &platform::Document::saveFinished, this, [runWhenDone] { (*runWhenDone)(); });
    else (*runWhenDone)();
}

void KXWindowController::rename(QObject*) {
    if (!document_ || documentObject_.isNull()) return;
    // The file on disk is current (and in its final form, RTF or RTFD)
    // before it moves.
    saveThen([this] {
        // Tested again because this runs later, after the saves, when the windows or the document
        // may have gone.
        if (!headerWindow_ || !document_ || documentObject_.isNull()) return;
        // Everything before the last dot is offered for editing: "a.b.rtf" shows "a.b", and
        // renameTo() puts "rtf" back.
        auto panel = std::make_unique<KXRenameViewController>(QFileInfo(document_->filePath()).completeBaseName());
        panel->renameTo = [this](const QString& name) { renameTo(name); };
        panel->renameCancelled = [this] { renameCancelled(); };
        // Noted before ownership moves to the popover. Being a QPointer it turns null if the panel
        // is destroyed, which is why it is tested again after show().
        renameViewController_ = panel.get();
        const DataModel* m = model();
        Popover::shared().show(std::move(panel), headerWindow_->frame(),
                               Popover::sideForAnchor(m ? m->anchor() : EdgeAnchorBottom));
        if (renameViewController_) renameViewController_->popoverDidShow();
    });
}

bool KXWindowController::renameTo(const QString& name) {
    platform::logLine(QStringLiteral("filename %1").arg(name));
    if (!document_ || documentObject_.isNull()) return false;
    QString stripped = name;
    // Line breaks go before the empty test, so a name made only of them counts as a cancel.
    stripped.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (stripped.isEmpty()) {
        renameCancelled();
        return true;
    }
    const QFileInfo current(document_->filePath());
    const QString extension = current.suffix();
    const QString filename = KXPath::safeFilename(stripped) +
                             (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    // Compared after the name has been cleaned and the extension added, so typing "Notes" for
    // "Notes.rtf" counts as unchanged. Without this test the file itself would occupy the wanted
    // path and the search for a free one would give it another name.
    if (filename == current.fileName()) {
        renameCancelled();
        return true;
    }
    const QString destination = KXPath::uniquePathForFolder(current.dir().filePath(filename));
    platform::DocumentError error;
    // Nothing in the document or model has changed yet, so a failed move leaves both pointing at
    // the old file and the panel can stay open for another try.
    if (!platform::moveItemToPath(current.filePath(), destination, &error)) {
        platform::logLine(QStringLiteral("** rename of %1 failed: %2").arg(current.filePath(), error.description));
        if (renameViewController_)
            renameViewController_->showError(
                QStringLiteral("“%1” could not be renamed: %2").arg(current.fileName(), error.description));
        return false;
    }
    // From here the file is at its new place, and the document must follow before any later save,
    // which writes to fileURL().
    document_->setFileURL(QUrl::fromLocalFile(destination));
    // The title comes from the destination and not from the typed name, because cleaning or the
    // search for a free path may have altered it.
    if (DataModel* m = model(); m && m->theme()) m->theme()->setTitle(QFileInfo(destination).completeBaseName());
    updateHeaderWindow();
    return true;
}

void KXWindowController::renameCancelled() {
    // Does nothing when no panel is shown, so teardown and every tab refresh can call it freely.
    if (renameViewController_) Popover::shared().close(renameViewController_);
    renameViewController_ = nullptr;
}

// ---------------------------------------------------------------- menu items

void KXWindowController::performBlock(QAction* sender) {
    if (!sender) return;
    const QVariant data = sender->data();
    // The type has to match exactly; an action with no data or with data of another kind is
    // ignored instead of being converted.
    if (data.metaType() != QMetaType::fromType<MenuBlock>()) return;
    // The function is copied out of the action, so it survives even if the block destroys the menu
    // it came from. An empty one is skipped, since calling it would throw.
    if (const MenuBlock block = data.value<MenuBlock>()) block();
}

// ---------------------------------------------------------------- value hooks

QMenu* KXWindowController::contextualMenu() { return nullptr; }
void KXWindowController::windowDraggingRightMouseDown(MovableView*) {}
std::unique_ptr<QWidget> KXWindowController::viewControllerInPopover() { return nullptr; }
int KXWindowController::popoverAppearance() { return 0; }
bool KXWindowController::animationWindowHasShadow() { return true; }

// ---------------------------------------------------------------- pointer

// ---------------------------------------------------------------- hover preview

// ---------------------------------------------------------------- opening and closing (FoldAnimator)

std::unique_ptr<AnimationWindow> KXWindowController::generateAnimationWindowInScreen(
    const std::optional<platform::ScreenInfo>& screen, const UIImage& image) {
    return fold_->generateAnimationWindowInScreen(screen, image);
}
void KXWindowController::updateAnimatingWindow(bool fold) { fold_->updateAnimatingWindow(fold); }
void KXWindowController::expand(QObject* sender) { fold_->expand(sender); }
void KXWindowController::expandWithRefreshing() { fold_->expandWithRefreshing(); }
void KXWindowController::expandWithoutMakingKeyWindow(bool withoutKey) {
    fold_->expandWithoutMakingKeyWindow(withoutKey);
}
void KXWindowController::springBackExpand() { fold_->springBackExpand(); }
void KXWindowController::collapse(QObject* sender) { fold_->collapse(sender); }
void KXWindowController::collapeWithRefreshing() { fold_->collapeWithRefreshing(); }
void KXWindowController::springBackCollapse() { fold_->springBackCollapse(); }
void KXWindowController::shrink() { fold_->shrink(); }
void KXWindowController::collapseAnimation(CollapseAnimation* animation, double progressAt) {
    fold_->collapseAnimation(animation, progressAt);
}
void KXWindowController::shrinkAnimation(ShrinkAnimation* animation, double progressAt) {
    fold_->shrinkAnimation(animation, progressAt);
}
platform::Point KXWindowController::windowShouldMoveToPoint(platform::Point point,
                                                            const std::optional<platform::ScreenInfo>& screen) {
    return fold_->windowShouldMoveToPoint(point, screen);
}
void KXWindowController::moveViewUpdateLayout() { fold_->moveViewUpdateLayout(); }
void KXWindowController::animationDidEnd(ProgressAnimation* animation) { fold_->animationDidEnd(animation); }
// isAnimating() reads the flag kept in this class, but changes are requested through the helper;
// code that sets the member directly bypasses the helper's handling.
void KXWindowController::setIsAnimating(bool animating) { fold_->setIsAnimating(animating); }
void KXWindowController::showAnimationWindow(bool show) { fold_->showAnimationWindow(show); }

// ---------------------------------------------------------------- dragging and resizing (DragTracker)

void KXWindowController::windowDraggingMouseDown(MovableView* view) { drag_->windowDraggingMouseDown(view); }
void KXWindowController::windowDraggingMouseDragged(MovableView* view, platform::Point mouseDownLocation) {
    drag_->windowDraggingMouseDragged(view, mouseDownLocation);
}
void KXWindowController::windowDraggingMouseUp(MovableView* view) { drag_->windowDraggingMouseUp(view); }
// As with the animating flag, the dragging and resizing flags are stored here and changed by way
// of the helper.
void KXWindowController::setIsDragging(bool dragging) { drag_->setIsDragging(dragging); }
void KXWindowController::setIsResizing(bool resizing) { drag_->setIsResizing(resizing); }
void KXWindowController::moveWindow(MovableView* view) { drag_->moveWindow(view); }
bool KXWindowController::checkExpand(MovableView* view) { return drag_->checkExpand(view); }
bool KXWindowController::checkChangingDirection(MovableView* view) { return drag_->checkChangingDirection(view); }
void KXWindowController::resizeWindow(MovableView* view) { drag_->resizeWindow(view); }

// ---------------------------------------------------------------- hover (HoverPreview)

void KXWindowController::windowCursorDidEnter(MovableView* view) { hover_->windowCursorDidEnter(view); }
void KXWindowController::windowCursorDidExit(MovableView* view) { hover_->windowCursorDidExit(view); }
void KXWindowController::windowCursorDidStop(MovableView* view) { hover_->windowCursorDidStop(view); }
void KXWindowController::windowDraggingMouseEntered(MovableView* view) { hover_->windowDraggingMouseEntered(view); }
void KXWindowController::expandWithCollapseTimer() { hover_->expandWithCollapseTimer(); }
void KXWindowController::checkMouseExitCollapse() { hover_->checkMouseExitCollapse(); }
// Gives a borrowed pointer that belongs to the hover helper, so it should not be kept past the
// preview's life.
platform::Window* KXWindowController::bubblePopover() const { return hover_->popover(); }
bool KXWindowController::hasKeyDownMonitor() const { return hover_->hasKeyDownMonitor(); }
bool KXWindowController::isCollapseTimerActive() const { return hover_->isCollapseTimerActive(); }
// The caller shares ownership, so an animation it holds stays valid even after the helper has let
// go of it.
std::shared_ptr<CollapseAnimation> KXWindowController::currentAnimation() const { return fold_->currentAnimation(); }
quint64 KXWindowController::animationGeneration() const { return fold_->animationGeneration(); }
