#include "docked/KXWindowController.h"

#include "docked/ScreenExtension.h"

#include "app/PreferenceController.h"
#include "app/SettingsKeys.h"
#include "notes/KXDocument.h"
#include "platform/Log.h"
#include "platform/documents/FileOperations.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/WindowLevels.h"
#include "themes/Theme.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
bool boolDefault(const char* key) { return defaults().boolForKey(QLatin1String(key)); }

constexpr double kOrderFrontReturn = 0.5;     // seconds at the front level
constexpr double kUnhideLevelDelay = 0.1;
constexpr double kHoverWatchInterval = 0.5;
constexpr double kHoverWatchMargin = 50;      // points around the open item
constexpr double kPreviewLifetime = 30;       // seconds
constexpr double kClickDistance = 4;          // a release nearer than this (each axis) to the press is a click
constexpr double kEndStepDelay = 0.15;        // seconds from an animation's end to the real windows
constexpr double kFlickSpeed = 200;           // points per second; faster releases flick
constexpr double kPullDistance = 50;          // across the edge, before a closed tab opens
constexpr double kEdgeChangeMargin = 25;      // pointer this near another edge moves the item there
constexpr double kStickyLimit = 70;           // an open item dragged less far stays docked
constexpr double kClosingExtent = 20;         // released with less showing, the item closes
constexpr double kHeldTabAlpha = 0.01;        // a tab window that must keep the pointer, unseen

// Takes a window off the screen now and frees it from the event loop: the
// command that closes it may run inside an event handler of one of its views.
template <class W>
void dismissWindow(std::unique_ptr<W> window) {
    if (!window) return;
    window->close();
    window.release()->deleteLater();
}

KXWindowController::DocumentSaver& documentSaver() {
    static KXWindowController::DocumentSaver saver;
    return saver;
}

} // namespace

// Keys pressed while the preview shows close it. The desktop tells a program
// only of its own keys, so this watches the keys that reach us.
class KXWindowController::KeyDownMonitor : public QObject {
public:
    explicit KeyDownMonitor(KXWindowController* owner) : owner_(owner) { qApp->installEventFilter(this); }
    ~KeyDownMonitor() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && owner_) {
            // The handler may remove this monitor: leave before that.
            QPointer<KXWindowController> owner = owner_;
            platform::runAfter(0, owner, [owner] {
                if (owner) owner->windowCursorDidExit(nullptr);
            });
        }
        return false;
    }

private:
    QPointer<KXWindowController> owner_;
};

void KXWindowController::setDocumentSaver(DocumentSaver saver) { documentSaver() = std::move(saver); }

KXWindowController::KXWindowController(KXDocument* document) : document_(document), documentObject_(document) {}

KXWindowController::~KXWindowController() {
    collapseTimer_.stop();
    bubbleCloseTimemr_.stop();
    closePreview();
    if (std::shared_ptr<CollapseAnimation> running = animation_.lock()) running->setDelegate(nullptr);
    if (shrinkAnimation_) shrinkAnimation_->setDelegate(nullptr);
    closeWindows();
    if (QWidget* view = contentView_.data()) {
        if (!view->parent()) delete view;
    }
}

DataModel* KXWindowController::model() const {
    if (documentObject_.isNull() || !document_) return nullptr;
    return document_->model();
}

// ---------------------------------------------------------------- set-up

void KXWindowController::setUp() {
    if (isSetUp_) return;
    isSetUp_ = true;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) save();
        });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            save();
            // The event loop does not run again: write now.
            if (document_ && !documentObject_.isNull()) document_->flushPendingSaves();
        });
    }
    connect(&platform::Screens::instance(), &platform::Screens::screensChanged, this, [this] { screenUpdated(); });

    platform::ScopedScreenUpdatesDisabled suspended;
    DataModel* m = model();
    const double width = m ? m->contentSize().width : 0;
    const double height = m ? m->headerHeight() : 0;
    headerWindow_ = std::make_unique<HeaderWindow>(platform::Rect(0, 0, width, height), m, this, false, nullptr);
    updateWindowLevel();

    if (m && m->isExpanded()) {
        setContentWindow(generateContentWindowInScreen(std::nullopt));
        if (ContentWindow* content = contentWindow_.get()) {
            headerWindow_->addChildWindow(content, platform::WindowOrderingMode::Below);
            // Placed first: the snapshot is taken at the scale of the screen
            // the content shows on.
            updateLayout();
            content->updateLayout();
            content->orderFront();
            UIImage image(content->image());
            animationWindow_ = generateAnimationWindowInScreen(std::nullopt, image);
            animationWindow_->setAlphaValue(0.0);
            headerWindow_->addChildWindow(animationWindow_.get(), platform::WindowOrderingMode::Above);
            animationWindow_->orderFront();
        }
    }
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
    if (old && !old->parent()) delete old;
    contentView_ = view;
}

void KXWindowController::loadNib() {}

void KXWindowController::unloadNib() {
    if (QWidget* view = contentView_.data()) {
        view->hide();
        view->setParent(nullptr);
        contentView_ = nullptr;
        view->deleteLater();
    }
}

void KXWindowController::checkContentsValidity() {}

std::unique_ptr<ContentWindow> KXWindowController::generateContentWindowInScreen(
    const std::optional<platform::ScreenInfo>& screen) {
    checkContentsValidity();
    DataModel* m = model();
    QWidget* view = contentView();
    auto window = std::make_unique<ContentWindow>(screen ? screen : (m ? m->screen() : std::nullopt), m, view,
                                                  headerWindow_.get());
    window->setWindowController(this);
    return window;
}

void KXWindowController::setContentWindow(std::unique_ptr<ContentWindow> window) {
    if (window.get() == contentWindow_.get()) return;
    std::unique_ptr<ContentWindow> old = std::move(contentWindow_);
    contentWindow_ = std::move(window);
    if (old) {
        // The content view belongs to the controller, not to the window.
        if (QWidget* view = contentView_.data(); view && view->window() == old->widget()) {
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
    setContentWindow(generateContentWindowInScreen(headerWindow_->screen()));
    if (ContentWindow* content = contentWindow_.get()) {
        headerWindow_->addChildWindow(content, platform::WindowOrderingMode::Below);
        content->setAlphaValue(1.0);
        content->orderFront();
    }
    updateLayout();
}

void KXWindowController::closeWindows() {
    if (headerWindow_)
        for (platform::Window* child : headerWindow_->childWindows()) headerWindow_->removeChildWindow(child);
    dismissWindow(std::move(animationWindow_));
    setContentWindow(nullptr);
    dismissWindow(std::move(headerWindow_));
}

// ---------------------------------------------------------------- layout

platform::Rect KXWindowController::contentRectForTabOrigin(EdgeAnchor anchor, platform::Point o, platform::Size c,
                                                           double hh, const platform::EdgeInsets& d) {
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
    const platform::Size tab = IsTopOrBottomAnchor(m->anchor()) ? platform::Size{content.width, hh}
                                                                : platform::Size{hh, content.height};
    headerWindow_->setFrame(platform::Rect(m->headerOrigin(), tab), true);
    const platform::Rect main = mainRectInScreen();
    if (AnimationWindow* window = animationWindow_.get()) {
        const platform::EdgeInsets i = m->windowContentInsetForAnimationWindow();
        window->setFrame(platform::Rect(main.minX() - i.left, main.minY() - i.bottom, main.width() + i.left + i.right,
                                        main.height() + i.bottom + i.top),
                         true);
    }
    if (ContentWindow* window = contentWindow_.get()) {
        const double b = ContentWindow::outsideBorder();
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
    headerWindow_->setModel(model());
    headerWindow_->displayHeader();
    updateHeaderWindow();
}

void KXWindowController::updateHeaderWindow() {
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
    platform::runAfter(kOrderFrontReturn, this, [this] { updateWindowLevel(); });
}

void KXWindowController::updateWindowLevel() {
    DataModel* m = model();
    if (!m || m->isExpanded() || !headerWindow_) return;
    headerWindow_->setLevel(PreferenceController::sharedPreferenceController()->windowLevelForAnchor(long(m->anchor())));
    headerWindow_->setCollectionBehavior(HeaderWindow::closedCollectionBehavior());
}

// ---------------------------------------------------------------- saving

bool KXWindowController::needsSave() const { return model() && document_->needsSave(); }

void KXWindowController::save() {
    // A document whose file could not be read is never written: its window
    // state stays in memory. One on its way to the trash is not written again.
    if (!needsSave()) return;
    if (const DocumentSaver& saver = documentSaver()) {
        saver(document_);
        return;
    }
    // No document controller to ask: the document writes itself; its model
    // is marked clean only by a write that succeeded.
    document_->saveToURL(document_->fileURL(), document_->fileType(), platform::SaveOperation::Save, {});
}

// ---------------------------------------------------------------- opening and closing

double KXWindowController::foldAnimationDuration() {
    const double seconds = defaults().floatForKey(QLatin1String(Settings::KXFoldAnimationSpeed));
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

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
    return IsTopOrBottomAnchor(m->anchor()) ? c.height : c.width;
}

void KXWindowController::refreshSnapshot() {
    if (!animationWindow_) return;
    UIImage image;
    if (contentWindow_) image.setImage(contentWindow_->image());
    animationWindow_->refreshImage(image);
}

std::unique_ptr<AnimationWindow> KXWindowController::generateAnimationWindowInScreen(
    const std::optional<platform::ScreenInfo>& screen, const UIImage& image) {
    DataModel* m = model();
    auto window = std::make_unique<AnimationWindow>(screen ? screen : (m ? m->screen() : std::nullopt), m, image,
                                                    animationWindowHasShadow());
    if (OrigamiLayer* fold = window->origamiLayer())
        fold->setSlidingAnimation(!boolDefault(Settings::KXFoldingEffect));
    return window;
}

void KXWindowController::updateAnimatingWindow(bool fold) {
    if (!headerWindow_) return;
    platform::ScopedScreenUpdatesDisabled suspended;
    UIImage image;
    if (contentWindow_) image.setImage(contentWindow_->image());
    if (animationWindow_) {
        headerWindow_->removeChildWindow(animationWindow_.get());
        dismissWindow(std::move(animationWindow_));
    }
    DataModel* m = model();
    animationWindow_ = generateAnimationWindowInScreen(m ? m->screen() : std::nullopt, image);
    if (fold)
        if (OrigamiLayer* layer = animationWindow_->origamiLayer()) layer->setHeight(0.0);
    updateLayout();
    headerWindow_->addChildWindow(animationWindow_.get(), platform::WindowOrderingMode::Below);
}

std::shared_ptr<CollapseAnimation> KXWindowController::newCollapseAnimation() {
    auto animation = std::make_shared<CollapseAnimation>(this);
    if (std::shared_ptr<CollapseAnimation> old = animation_.lock()) old->setDelegate(nullptr);
    if (shrinkAnimation_) {
        shrinkAnimation_->setDelegate(nullptr);
        shrinkAnimation_.reset();
    }
    animation_ = animation;
    ++animationGeneration_;
    animation->setDuration(foldAnimationDuration());
    return animation;
}

void KXWindowController::expand(QObject*) {
    closePreview();
    expandWithoutMakingKeyWindow(false);
}

void KXWindowController::expandWithRefreshing() {
    refreshSnapshot();
    expand(nullptr);
}

void KXWindowController::expandWithoutMakingKeyWindow(bool withoutKey) {
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    // The opening takes the tab over from a hide still sliding.
    headerWindow_->stopHideAnimation();
    if (animationWindow_) {
        springBackExpand();
        return;
    }
    std::shared_ptr<CollapseAnimation> animation;
    {
        platform::ScopedScreenUpdatesDisabled suspended;
        setIsAnimating(true);
        m->setExpanded(true);
        if (!contentWindow_) updateContentWindow(false);
        if (ContentWindow* content = contentWindow_.get()) {
            content->updateLayout();
            content->setAlphaValue(0.0);
        }
        if (!animationWindow_) {
            updateAnimatingWindow(true);
            if (animationWindow_) {
                animationWindow_->setAlphaValue(1.0);
                animationWindow_->orderFront();
            }
        }
        animation = newCollapseAnimation();
        animation->setIsCollapse(false);
        animation->setStartPoint(m->headerOriginWhenCollapsed());
        animation->setEndPoint(m->expandedHeaderOrigin());
        animation->setAvoidMakingKeyWindow(withoutKey);
        collapseAnimation(animation.get(), 0.0);
        if (animationWindow_) {
            animationWindow_->restoreCachedImage();
            animationWindow_->flushWindow();
            animationWindow_->display();
        }
    }
    // From the event loop, once the first frame is on the screen.
    platform::runAfter(0, this, [animation] { animation->startAnimation(); });
}

platform::Point KXWindowController::springBackStartPoint() {
    DataModel* m = model();
    if (!m) return {};
    const platform::Point o = m->headerOrigin();
    const platform::Point x = m->expandedHeaderOrigin();
    const double e = excessHeight_;
    switch (m->anchor()) {
    case EdgeAnchorBottom: return {o.x, x.y - e};
    case EdgeAnchorTop: return {o.x, x.y + e};
    case EdgeAnchorLeft: return {x.x - e, o.y};
    case EdgeAnchorRight: return {x.x + e, o.y};
    default: return {0, 0};
    }
}

void KXWindowController::springBackExpand() { springBack(false); }

// The held tab springs back to where it came from: the open place, or its
// edge when it was closing (whose animation starts from the event loop).
void KXWindowController::springBack(bool toCollapse) {
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    if (!animationWindow_) updateAnimatingWindow(false);
    const platform::Point start = springBackStartPoint();
    setIsAnimating(true);
    std::shared_ptr<CollapseAnimation> animation = newCollapseAnimation();
    animation->setIsCollapse(toCollapse);
    animation->setStartPoint(start);
    animation->setEndPoint(toCollapse ? m->headerOriginWhenCollapsed() : m->expandedHeaderOrigin());
    collapseAnimation(animation.get(), 0.0);
    if (animationWindow_) {
        animationWindow_->restoreCachedImage();
        animationWindow_->flushWindow();
        animationWindow_->display();
    }
    if (toCollapse)
        platform::runAfter(0, this, [animation] { animation->startAnimation(); });
    else
        animation->startAnimation();
}

void KXWindowController::collapse(QObject*) {
    collapseTimer_.stop();
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    // A closed tab at rest has nothing to fold away.
    if (!m->isExpanded() && !isAnimating_) return;
    if (needsSave()) {
        saveThenClose();
        return;
    }
    closeAfterSave_ = false;
    if (excessHeight_ > 0) {
        springBackCollapse();
        return;
    }
    if (!animationWindow_) updateAnimatingWindow(false);
    setIsAnimating(true);
    std::shared_ptr<CollapseAnimation> animation = newCollapseAnimation();
    animation->setIsCollapse(true);
    animation->setStartPoint(m->floatingHeaderOriginFromHeaderPosition());
    animation->setEndPoint(m->headerOriginWhenCollapsed());
    if (animationWindow_) {
        animationWindow_->restoreCachedImage();
        animationWindow_->flushWindow();
        animationWindow_->display();
    }
    platform::runAfter(0, this, [animation] { animation->startAnimation(); });
}

// The item closes once its text is safely written. The document writes from
// the event loop, so the outcome may come later; a failed write keeps the
// item open (the document controller tells the user once), since closing
// would take away the only view of the unsaved text.
void KXWindowController::saveThenClose() {
    if (closeAfterSave_) return;  // a save for closing is already on its way
    DataModel* m = model();
    if (!m || !document_ || documentObject_.isNull()) return;
    closeAfterSave_ = true;
    auto failed = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(document_, &platform::Document::saveFinished, this,
                          [this, failed, connection](const platform::DocumentError& error) {
                              if (error.isError()) *failed = true;
                              // Decide once the document has settled its flags
                              // and no other save of it is still queued.
                              platform::runAfter(0, this, [this, failed, connection] {
                                  if (!closeAfterSave_) return;
                                  if (document_ && !documentObject_.isNull() && document_->isSaving()) return;
                                  disconnect(*connection);
                                  closeAfterSave_ = false;
                                  if (*failed || !model() || needsSave()) return;
                                  collapeWithRefreshing();
                              });
                          });
    save();
    if (!document_->isSaving()) {
        // Saved (or failed) at once: decide now.
        disconnect(*connection);
        closeAfterSave_ = false;
        if (!needsSave()) collapeWithRefreshing();
    }
}

void KXWindowController::collapeWithRefreshing() {
    refreshSnapshot();
    collapse(nullptr);
}

void KXWindowController::springBackCollapse() { springBack(true); }

void KXWindowController::shrink() {
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    const platform::Point s = m->expandedHeaderOriginForShrinking();
    const double d = stickDif_;
    platform::Point end;
    switch (m->anchor()) {
    case EdgeAnchorBottom: end = {s.x, s.y - d}; break;
    case EdgeAnchorTop: end = {s.x, s.y + d}; break;
    case EdgeAnchorLeft: end = {s.x - d, s.y}; break;
    case EdgeAnchorRight: end = {s.x + d, s.y}; break;
    default: end = {0, 0}; break;
    }
    setIsAnimating(true);
    if (std::shared_ptr<CollapseAnimation> old = animation_.lock()) old->setDelegate(nullptr);
    animation_.reset();
    if (shrinkAnimation_) shrinkAnimation_->setDelegate(nullptr);
    ++animationGeneration_;
    shrinkAnimation_ = std::make_shared<ShrinkAnimation>(this);
    shrinkAnimation_->setStartPoint(s);
    shrinkAnimation_->setEndPoint(end);
    shrinkAnimation_->setDuration(0.1);
    m->setExpanded(true);
    m->setDetached(false);
    sticky_ = false;
    shrinkAnimation_->startAnimation();
}

void KXWindowController::collapseAnimation(CollapseAnimation* animation, double progressAt) {
    DataModel* m = model();
    if (!m || !animation || animation != animation_.lock().get()) return;
    const float f = float(progressAt);
    const platform::Point a = animation->startPoint();
    const platform::Point b = animation->endPoint();
    platform::Point p{(1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y};
    const platform::Point r = animation->isCollapse() ? a : b;
    QTransform t;
    if (IsTopOrBottomAnchor(m->anchor())) {
        t = QTransform::fromTranslate(p.x - r.x, 0);
        p.x = r.x;
    } else {
        t = QTransform::fromTranslate(0, p.y - r.y);
        p.y = r.y;
    }
    if (OrigamiLayer* fold = animationWindow_ ? animationWindow_->origamiLayer() : nullptr) fold->setAffineTransform(t);
    const platform::Point q = windowShouldMoveToPoint(p, m->screen());
    m->setHeaderPosition(m->headerPositionFromHeaderOrigin(q));
    moveViewUpdateLayout();
}

void KXWindowController::shrinkAnimation(ShrinkAnimation* animation, double progressAt) {
    DataModel* m = model();
    if (!m || !animation || animation != shrinkAnimation_.get()) return;
    platform::ScopedScreenUpdatesDisabled suspended;
    const float f = float(progressAt);
    const platform::Point s = animation->startPoint();
    const platform::Point e = animation->endPoint();
    const platform::Point p{s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f};
    const platform::Point q = windowShouldMoveToPoint(p, m->screen());
    m->setHeaderPosition(m->headerPositionFromHeaderOrigin(q));
    switch (m->anchor()) {
    case EdgeAnchorTop: stickDif_ = e.y - p.y; break;
    case EdgeAnchorRight: stickDif_ = e.x - p.x; break;
    case EdgeAnchorBottom: stickDif_ = p.y - e.y; break;
    case EdgeAnchorLeft: stickDif_ = p.x - e.x; break;
    default: break;
    }
    moveViewUpdateLayout();
    if (animationWindow_) {
        if (OrigamiLayer* fold = animationWindow_->origamiLayer()) fold->expandWith(stickDif_, false, false);
        animationWindow_->restoreCachedImage();
        animationWindow_->flushWindow();
        animationWindow_->display();
    }
}

platform::Point KXWindowController::windowShouldMoveToPoint(platform::Point p,
                                                            const std::optional<platform::ScreenInfo>& screen) {
    DataModel* m = model();
    if (!m) return p;
    const platform::Rect e = screen ? RimletExtension::edgyFrame(*screen) : platform::Rect();
    const platform::Size c = m->contentSize();
    const double hh = m->headerHeight();
    const platform::EdgeInsets d = descenders();
    if (m->isExpanded() || isAnimating_) {
        platform::Point q = p;
        switch (m->anchor()) {
        case EdgeAnchorBottom:
            q.y = std::max(e.minY() + c.height - d.bottom, p.y);
            excessHeight_ = q.y - p.y;
            break;
        case EdgeAnchorTop:
            q.y = std::min(p.y, e.maxY() - c.height - hh + d.top);
            excessHeight_ = p.y - q.y;
            break;
        case EdgeAnchorLeft:
            q.x = std::max(e.minX() + c.width - d.left, p.x);
            excessHeight_ = q.x - p.x;
            break;
        case EdgeAnchorRight:
            q.x = std::min(p.x, e.maxX() - c.width - hh + d.right);
            excessHeight_ = p.x - q.x;
            break;
        default: break;
        }
        return q;
    }
    switch (m->anchor()) {
    case EdgeAnchorBottom: return {p.x, e.minY()};
    case EdgeAnchorTop: return {p.x, e.maxY() - hh};
    case EdgeAnchorLeft: return {e.minX(), p.y};
    case EdgeAnchorRight: return {e.maxX() - hh, p.y};
    default: return p;
    }
}

void KXWindowController::moveViewUpdateLayout() {
    const double h = visibleExtent();
    updateLayout();
    OrigamiLayer* fold = animationWindow_ ? animationWindow_->origamiLayer() : nullptr;
    if (!fold) return;
    if (excessHeight_ > 0 || isAnimating_) fold->setHeight(h);
    if (excessHeight_ == 0 && float(fold->currentHeight()) == 0.0f) fold->setHeight(h);
}

void KXWindowController::animationDidEnd(ProgressAnimation* animation) {
    if (!animation) return;
    auto* collapse = dynamic_cast<CollapseAnimation*>(animation);
    const quint64 generation = animationGeneration_;
    const bool isCollapse = collapse && collapse->isCollapse();
    const bool avoidKey = collapse && collapse->avoidMakingKeyWindow();
    // The animation stays alive until its end step has run.
    std::shared_ptr<ProgressAnimation> keep = animation->weak_from_this().lock();
    platform::runAfter(kEndStepDelay, this, [this, keep, generation, collapse = collapse != nullptr, isCollapse, avoidKey] {
        finishAnimation(generation, collapse, isCollapse, avoidKey);
    });
}

void KXWindowController::finishAnimation(quint64 generation, bool isCollapseAnimation, bool isCollapse, bool avoidKey) {
    // A newer animation has started since this one ended: its state is not ours.
    if (generation != animationGeneration_) return;
    DataModel* m = model();
    if (!m) return;
    // A free item comes back open where it floated at the next start: once it
    // has docked, its record must say so.
    const bool wasDetached = m->isDetached();
    {
        platform::ScopedScreenUpdatesDisabled suspended;
        if (isCollapseAnimation) {
            if (isCollapse) {
                if (headerWindow_) {
                    if (animationWindow_) headerWindow_->removeChildWindow(animationWindow_.get());
                    if (contentWindow_) headerWindow_->removeChildWindow(contentWindow_.get());
                }
                unloadNib();
                dismissWindow(std::move(animationWindow_));
                setContentWindow(nullptr);
                m->setExpanded(false);
                m->setDetached(false);
                excessHeight_ = 0;
                updateWindowLevel();
                if (headerWindow_ && boolDefault(Settings::KXAutoHide)) headerWindow_->hideWithAnimation();
            } else {
                m->setExpanded(true);
                m->setDetached(false);
                if (!avoidKey && contentWindow_) contentWindow_->makeKeyWindow();
            }
        }
        updateLayout();
        if (contentWindow_) contentWindow_->updateLayout();
        if (headerWindow_) headerWindow_->updateLayout();
        setIsAnimating(false);
    }
    animation_.reset();
    shrinkAnimation_.reset();
    if (wasDetached && !m->isDetached()) {
        // Saved now, as after a drag: a kill before the next resigning would
        // bring it back floating.
        m->setDirty(true);
        if (!closeAfterSave_) save();
    }
}

void KXWindowController::setIsAnimating(bool animating) {
    isAnimating_ = animating;
    showAnimationWindow(isDragging_ || isAnimating_);
}

void KXWindowController::showAnimationWindow(bool show) {
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    if (!show) {
        if (m->isExpanded() && !contentWindow_) {
            platform::ScopedScreenUpdatesDisabled suspended;
            updateContentWindow(false);
            updateLayout();
        }
        headerWindow_->updateLayout();
    }
    platform::ScopedScreenUpdatesDisabled suspended;
    const double alpha = show ? 0.0 : 1.0;
    // A window at alpha 0 leaves the screen, and with it the pointer grab of
    // the press that is dragging its tab: while the tab is held, the tab
    // window stays on the screen so that the drag steps and the release keep
    // coming, all but transparent (without a compositor it then shows
    // nothing): the tab shows once, at the end of the fold under the pointer.
    headerWindow_->setAlphaValue(show && isDragging_ ? kHeldTabAlpha : alpha);
    if (m->isExpanded() && contentWindow_) contentWindow_->setAlphaValue(alpha);
    if (AnimationWindow* window = animationWindow_.get()) {
        if (show) {
            window->setAlphaValue(1.0);
            window->orderFront();
            window->restoreCachedImage();
            window->flushWindow();
            window->display();
        } else {
            window->setAlphaValue(0.0);
            window->orderOut();
        }
    }
}

// ---------------------------------------------------------------- tab commands

void KXWindowController::close(QObject*) {
    closePreview();
    closeWindows();
}

void KXWindowController::hide(QObject*) {
    DataModel* m = model();
    if (!m || m->isExpanded() || isAnimating_ || !headerWindow_) return;
    headerWindow_->hideWithAnimation();
}

void KXWindowController::unhide(QObject*) {
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    if (defaults().integerForKey(QLatin1String(Settings::KXFloatOnTop)) == 0) {
        headerWindow_->setLevel(PreferenceController::sharedPreferenceController()->windowLevelForAnchor(long(m->anchor())));
        platform::runAfter(kUnhideLevelDelay, this, [this] {
            if (headerWindow_) headerWindow_->setLevel(platform::kNormalWindowLevel);
        });
    }
    if (!m->isExpanded() && !isAnimating_) headerWindow_->unhideWithAnimation();
}

void KXWindowController::delete_(QObject*) {
    KXDocument* doc = document_;
    if (!doc || documentObject_.isNull()) return;
    QApplication::beep();
    const QUrl url = doc->fileURL();
    const QString type = doc->fileType();
    closePreview();
    closeWindows();
    // Save, then close without a further save and move the file to the
    // trash: nothing writes the file again once it is there.
    QPointer<KXDocument> guard(doc);
    doc->saveToURL(url, type, platform::SaveOperation::Save, [guard, url](const platform::DocumentError& error) {
        if (error.isError())
            platform::logLine(QStringLiteral("** error %1 (%2)").arg(error.description, url.toString()));
        // The save may have moved the note to its other form (RTF or RTFD).
        const QString path = guard ? guard->filePath() : url.toLocalFile();
        if (guard) guard->close();
        if (!path.isEmpty() && platform::moveItemToTrash(path).isEmpty())
            platform::logLine(QStringLiteral("error: couldn't move %1 to the trash. This is often a sign of a "
                                             "permissions error.")
                                  .arg(path));
    });
    doc->prepareForTrash();
}

// ---------------------------------------------------------------- menu items

void KXWindowController::performBlock(QAction* sender) {
    if (!sender) return;
    const QVariant data = sender->data();
    if (data.metaType() != QMetaType::fromType<MenuBlock>()) return;
    if (const MenuBlock block = data.value<MenuBlock>()) block();
}

// ---------------------------------------------------------------- value hooks

QMenu* KXWindowController::contextualMenu() { return nullptr; }
void KXWindowController::windowDraggingRightMouseDown(MovableView*) {}
std::unique_ptr<QWidget> KXWindowController::viewControllerInPopover() { return nullptr; }
int KXWindowController::popoverAppearance() { return 0; }
bool KXWindowController::animationWindowHasShadow() { return true; }

// ---------------------------------------------------------------- pointer

void KXWindowController::windowDraggingMouseDown(MovableView* view) {
    if (!view || view->moveType() == MoveTypeNone) return;
    // A press on the tab takes it over from a hide or unhide still sliding:
    // whatever follows (a click, a pull, a drag) ends with the tab in place.
    if (view->moveType() == MoveTypeMove && headerWindow_) headerWindow_->stopHideAnimation();
    refreshSnapshot();
    if (view->moveType() != MoveTypeMove) setIsResizing(true);
    else setIsDragging(true);
    if (DataModel* m = model()) savedModel_ = m->copy();
}

void KXWindowController::windowDraggingMouseDragged(MovableView* view, platform::Point) {
    if (!view || view->moveType() == MoveTypeNone) return;
    // To the front of its own level: the level itself stays (an edge change
    // raises it, in moveWindow).
    if (headerWindow_) headerWindow_->orderFront();
    if (view->moveType() == MoveTypeMove) moveWindow(view);
    else resizeWindow(view);
}

void KXWindowController::setIsDragging(bool dragging) {
    isDragging_ = dragging;
    DataModel* m = model();
    if (dragging && m && !m->isExpanded()) return;  // the tab window moves by itself
    showAnimationWindow(isDragging_ || isAnimating_);
}

void KXWindowController::setIsResizing(bool resizing) {
    isResizing_ = resizing;
    if (resizing) {
        if (animationWindow_) {
            if (headerWindow_) headerWindow_->removeChildWindow(animationWindow_.get());
            dismissWindow(std::move(animationWindow_));
        }
        return;
    }
    updateHeaderWindow();
    updateAnimatingWindow(false);
    showAnimationWindow(false);
}

void KXWindowController::moveWindow(MovableView* view) {
    DataModel* m = model();
    if (!m || !view) return;
    const std::optional<platform::ScreenInfo> s = RimletExtension::mouseScreen();
    const platform::Point mouse = platform::Screens::instance().mouseLocation();
    const platform::Point grab = view->mouseDownLocation();
    const platform::Point p{mouse.x - grab.x, mouse.y - grab.y};
    const platform::Point o = windowShouldMoveToPoint(p, s);
    const platform::Point h = m->headerPositionFromHeaderOrigin(o);
    const platform::Point c = m->headerPosition();
    const EdgeAnchor anchor = m->anchor();
    if (m->isExpanded()) m->setHeaderPosition(h);
    else if (IsTopOrBottomAnchor(anchor)) m->setHeaderPosition({h.x, c.y});
    else m->setHeaderPosition({c.x, h.y});

    if (std::optional<platform::ScreenInfo> own = m->screen()) {
        const platform::Rect e = RimletExtension::edgyFrame(*own);
        if (IsTopOrBottomAnchor(anchor)) {
            const double x = e.width() > 0 ? std::clamp((h.x - e.minX()) / e.width(), 0.001, 0.999) : 0.001;
            m->setLocation({x, anchor == EdgeAnchorTop ? 1.0 : 0.0});
        } else {
            const double y = e.height() > 0 ? std::clamp((h.y - e.minY()) / e.height(), 0.001, 0.999) : 0.001;
            m->setLocation({anchor == EdgeAnchorRight ? 1.0 : 0.0, y});
        }
    }

    // One edge change per drag step: the step that follows it runs on the
    // new edge without asking again.
    if (!changingEdge_ && checkChangingDirection(view)) {
        changingEdge_ = true;
        moveWindow(view);
        changingEdge_ = false;
        orderFront();
        return;
    }

    if (!m->isExpanded() && checkExpand(view)) {
        platform::ScopedScreenUpdatesDisabled suspended;
        m->setExpanded(true);
        if (!contentWindow_) updateContentWindow(false);
        if (!animationWindow_) updateAnimatingWindow(true);
        showAnimationWindow(true);
        // The held tab now shows at the end of the fold: this same step puts
        // it under the pointer (the next step may be a while away).
        moveWindow(view);
        return;
    }

    const platform::Size cs = m->contentSize();
    const double hh = m->headerHeight();
    const platform::EdgeInsets d = descenders();
    const platform::Rect em = s ? RimletExtension::edgyFrame(*s) : platform::Rect();
    double distance = 0;
    switch (anchor) {
    case EdgeAnchorBottom: distance = (o.y - cs.height) - em.minY() + d.bottom; break;
    case EdgeAnchorTop: distance = em.maxY() - (o.y + cs.height + hh) + d.top; break;
    case EdgeAnchorLeft: distance = (o.x - cs.width) - em.minX() + d.left; break;
    case EdgeAnchorRight: distance = em.maxX() - (o.x + cs.width + hh) + d.right; break;
    default: break;
    }
    stickDif_ = std::round(float(distance));

    if (m->isExpanded() && !m->isDetached()) {
        if (stickDif_ < kStickyLimit && excessHeight_ == 0) {
            sticky_ = true;
        } else if (excessHeight_ == 0) {
            m->setDetached(true);
            const bool wasSticky = sticky_;
            sticky_ = false;
            if (wasSticky && animationWindow_)
                if (OrigamiLayer* fold = animationWindow_->origamiLayer()) fold->expandWith(0, true, false);
        } else {
            m->setDetached(false);
            sticky_ = false;
        }
    }
    if (excessHeight_ > 0) m->setDetached(false);

    {
        platform::ScopedScreenUpdatesDisabled suspended;
        moveViewUpdateLayout();
        if (sticky_ && stickDif_ > 0 && animationWindow_) {
            if (OrigamiLayer* fold = animationWindow_->origamiLayer()) fold->expandWith(stickDif_, false, false);
            animationWindow_->restoreCachedImage();
            animationWindow_->flushWindow();
            animationWindow_->display();
        }
    }
    m->setDirty(true);
}

bool KXWindowController::checkExpand(MovableView* view) {
    DataModel* m = model();
    if (!m || !view) return false;
    const platform::Point ds = view->mouseDownLocationInScreen();
    const platform::Point mouse = platform::Screens::instance().mouseLocation();
    const std::optional<platform::ScreenInfo> s = RimletExtension::mouseScreen();
    const platform::Rect e = s ? RimletExtension::edgyFrame(*s) : platform::Rect();
    const double hh = m->headerHeight();
    platform::Point press = view->mouseDownLocation();
    switch (m->anchor()) {
    case EdgeAnchorBottom:
        if (std::abs(ds.y - mouse.y) <= kPullDistance) return false;
        press.y = ds.y - e.minY();
        break;
    case EdgeAnchorTop:
        if (std::abs(ds.y - mouse.y) <= kPullDistance) return false;
        press.y = ds.y - e.maxY() + hh;
        break;
    case EdgeAnchorLeft:
        if (std::abs(ds.x - mouse.x) <= kPullDistance) return false;
        press.x = ds.x - e.minX();
        break;
    case EdgeAnchorRight:
        if (std::abs(ds.x - mouse.x) <= kPullDistance) return false;
        press.x = ds.x - e.maxX() + hh;
        break;
    default: return false;
    }
    view->setMouseDownLocation(press);
    return true;
}

bool KXWindowController::checkChangingDirection(MovableView* view) {
    DataModel* m = model();
    if (!m || !view || !m->isExpanded() || isAnimating_) return false;
    const std::optional<platform::ScreenInfo> s = RimletExtension::mouseScreen();
    if (!s) return false;
    const platform::Rect e = RimletExtension::edgyFrame(*s);
    const platform::Rect f = s->frame;
    const platform::Point mouse = platform::Screens::instance().mouseLocation();
    const EdgeAnchor anchor = m->anchor();
    std::optional<EdgeAnchor> candidate;
    if (anchor != EdgeAnchorBottom && mouse.y - e.minY() < kEdgeChangeMargin && mouse.y - f.minY() > 0)
        candidate = EdgeAnchorBottom;
    if (anchor != EdgeAnchorTop && e.maxY() - mouse.y < kEdgeChangeMargin && f.maxY() - mouse.y > 0)
        candidate = EdgeAnchorTop;
    if (anchor != EdgeAnchorLeft && mouse.x - e.minX() < kEdgeChangeMargin && mouse.x - f.minX() > 0)
        candidate = EdgeAnchorLeft;
    if (anchor != EdgeAnchorRight && e.maxX() - mouse.x < kEdgeChangeMargin && f.maxX() - mouse.x > 0)
        candidate = EdgeAnchorRight;

    const std::optional<platform::ScreenInfo> own = m->screen();
    if (!own || !(*own == *s)) {
        const qsizetype index = RimletExtension::indexOfScreen(*s);
        m->setScreenIndex(index < 0 ? 0 : quint64(index));
        m->setExpanded(true);
        excessHeight_ = 0;
        if (!animationWindow_) updateAnimatingWindow(false);
        if (OrigamiLayer* fold = animationWindow_ ? animationWindow_->origamiLayer() : nullptr) fold->setHeight(extent());
        return false;
    }
    if (!candidate) return false;
    const platform::Size cs = m->contentSize();
    const double hh = m->headerHeight();
    view->setMouseDownLocation(IsTopOrBottomAnchor(*candidate) ? platform::Point{cs.width / 2, hh / 2}
                                                               : platform::Point{hh / 2, cs.height / 2});
    m->setNearestLocationTo(mouse, s, *candidate);
    platform::ScopedScreenUpdatesDisabled suspended;
    updateAnimatingWindow(true);
    updateHeaderWindow();
    return true;
}

void KXWindowController::windowDraggingMouseUp(MovableView* view) {
    if (!view || view->moveType() == MoveTypeNone || !model()) return;
    const QPointer<KXWindowController> alive(this);
    releaseDragOrResize(view);
    // The new place is saved now, as resigning would: whether Quiver is the
    // active application says nothing of when the next resigning comes (the
    // press on a tab may itself have made Quiver active), and a kill before
    // it would lose the move. (An item closing on its save has asked for it
    // already.)
    if (alive && !closeAfterSave_) save();
}

void KXWindowController::releaseDragOrResize(MovableView* view) {
    DataModel* m = model();
    if (contentWindow_ && headerWindow_) headerWindow_->addChildWindow(contentWindow_.get(), platform::WindowOrderingMode::Below);
    if (view->moveType() != MoveTypeMove) {
        setIsResizing(false);
        if (contentWindow_) contentWindow_->updateLayout();
        return;
    }
    if (sticky_ && !m->isDetached()) {
        shrink();
        setIsDragging(false);
        return;
    }
    platform::ScopedScreenUpdatesDisabled suspended;
    setIsDragging(false);
    if (m->isExpanded() && contentWindow_) contentWindow_->updateLayout();
    const bool wasAnimating = isAnimating_;

    const platform::Point v = view->mouseSpeed();
    bool away = false, toward = false;
    switch (m->anchor()) {
    case EdgeAnchorBottom: away = v.y > kFlickSpeed; toward = v.y < -kFlickSpeed; break;
    case EdgeAnchorTop: away = v.y < -kFlickSpeed; toward = v.y > kFlickSpeed; break;
    case EdgeAnchorLeft: away = v.x > kFlickSpeed; toward = v.x < -kFlickSpeed; break;
    case EdgeAnchorRight: away = v.x < -kFlickSpeed; toward = v.x > kFlickSpeed; break;
    default: break;
    }
    if (m->isDetached()) toward = false;
    const platform::Point ds = view->mouseDownLocationInScreen();
    const platform::Point now = platform::Screens::instance().mouseLocation();
    const bool click = std::abs(ds.x - now.x) < kClickDistance && std::abs(ds.y - now.y) < kClickDistance;
    const bool open = away || (click && !m->isExpanded());
    const bool close = toward || (click && m->isExpanded());
    if (!m->isExpanded() && !open) return;  // moved along the edge only

    if (close || (!open && visibleExtent() < kClosingExtent)) {
        collapse(nullptr);
    } else if (!m->isExpanded() || !m->isDetached()) {
        expand(nullptr);
    }
    if (wasAnimating) expand(nullptr);
}

void KXWindowController::resizeWindow(MovableView* view) {
    DataModel* m = model();
    if (!m || !view || !savedModel_) return;
    const platform::Point ds = view->mouseDownLocationInScreen();
    const platform::Point mouse = platform::Screens::instance().mouseLocation();
    const double dx = std::round(float(mouse.x - ds.x));
    const double dy = std::round(float(mouse.y - ds.y));

    const DataModel& saved = *savedModel_;
    const platform::Point o = saved.headerOrigin();
    const platform::Size c0 = saved.contentSize();
    const double hh0 = saved.headerHeight();
    platform::EdgeInsets d;
    if (Theme* theme = saved.theme()) {
        d.bottom = theme->descenderForBottom();
        d.top = theme->descenderForTop();
        d.left = theme->descenderForLeft();
        d.right = theme->descenderForRight();
    }
    double left = 0, top = 0, right = 0, bottom = 0;
    const EdgeAnchor anchor = m->anchor();
    switch (anchor) {
    case EdgeAnchorRight:
        left = o.x + hh0 - d.right; top = o.y + c0.height; right = o.x + hh0 + c0.width - d.right; bottom = o.y;
        break;
    case EdgeAnchorLeft:
        left = o.x - c0.width + d.left; top = o.y + c0.height; right = o.x + d.left; bottom = o.y;
        break;
    case EdgeAnchorBottom:
        left = o.x; top = o.y + d.bottom; right = o.x + c0.width; bottom = o.y - c0.height + d.bottom;
        break;
    case EdgeAnchorTop:
        left = o.x; top = o.y + hh0 + c0.height - d.top; right = o.x + c0.width; bottom = o.y + hh0 - d.top;
        break;
    default: break;
    }
    if (anchor == EdgeAnchorRight || anchor == EdgeAnchorLeft || anchor == EdgeAnchorBottom || anchor == EdgeAnchorTop) {
        const qint64 type = view->moveType();
        const double minH = DataModel::minimumHeight(), minW = DataModel::minimumWidth();
        if (type & MoveTypeResizeBottom) bottom = std::min(bottom + dy, top - minH);
        if (type & MoveTypeResizeTop) top = std::max(top + dy, bottom + minH);
        if (type & MoveTypeResizeLeft) left = std::min(left + dx, right - minW);
        if (type & MoveTypeResizeRight) right = std::max(right + dx, left + minW);
        const platform::EdgeInsets inset = saved.windowContentInset();
        m->setWindowSize({right - left + inset.left + inset.right, top - bottom + inset.top + inset.bottom});
        updateHeaderWindow();
        const QString type_ = document_ && !documentObject_.isNull() ? document_->fileType() : QString();
        const char* key = (type_ == kRTFDocumentType || type_ == kRTFDDocumentType)
                              ? Settings::DataModelWindowSizeRTFDocumentType
                              : Settings::DataModelWindowSize;
        defaults().setObject(QVariant(platform::stringFromSize(m->windowSize())), QLatin1String(key));
        m->setDirty(true);

        const platform::Size cs = m->contentSize();
        const double hh = m->headerHeight();
        auto whole = [](double x) { return double(std::round(float(x))); };
        const bool bottomMoved = type & MoveTypeResizeBottom;
        platform::Point pos;
        switch (anchor) {
        case EdgeAnchorRight:
            pos = {right - cs.width - hh / 2, bottomMoved ? bottom + cs.height / 2 : top - cs.height / 2};
            break;
        case EdgeAnchorLeft:
            pos = {right + hh / 2, bottomMoved ? bottom + cs.height / 2 : top - cs.height / 2};
            break;
        case EdgeAnchorBottom:
            pos = bottomMoved ? platform::Point{whole(left + cs.width / 2), saved.headerPosition().y}
                              : platform::Point{whole(right - cs.width / 2), whole(bottom + cs.height + hh / 2)};
            break;
        default:
            pos = bottomMoved ? platform::Point{whole(left + cs.width / 2), top - cs.height - hh / 2}
                              : platform::Point{whole(right - cs.width / 2), whole(bottom - hh / 2)};
            break;
        }
        m->setHeaderPosition(pos);
        if (!m->expandedHeaderOriginAdjusted()) m->setNearestLocationTo(pos, m->screen(), anchor);
    }
    updateLayout();
    updateHeaderWindow();
}

void KXWindowController::windowCursorDidEnter(MovableView* view) {
    DataModel* m = model();
    if (!m || !view || m->isExpanded() || view->moveType() == MoveTypeNone || !headerWindow_) return;
    headerWindow_->setLevel(platform::kMainMenuWindowLevel + 2);
    headerWindow_->orderFront();
    if (boolDefault(Settings::KXExpandWithMouseOver)) expandWithCollapseTimer();
}

void KXWindowController::windowCursorDidExit(MovableView*) {
    closePreview();
    updateWindowLevel();
}

void KXWindowController::windowDraggingMouseEntered(MovableView* view) {
    if (view && view->moveType() != MoveTypeNone) expandWithCollapseTimer();
}

void KXWindowController::expandWithCollapseTimer() {
    DataModel* m = model();
    if (!m || m->isExpanded()) return;
    expand(nullptr);
    collapseTimer_.startRepeating(kHoverWatchInterval, this, [this] { checkMouseExitCollapse(); });
}

void KXWindowController::checkMouseExitCollapse() {
    DataModel* m = model();
    if (!m || !m->isExpanded() || m->isDetached()) {
        collapseTimer_.stop();
        return;
    }
    const platform::Rect frame = contentWindow_ ? contentWindow_->frame() : platform::Rect();
    const platform::Rect watched = frame.insetBy(-kHoverWatchMargin, -kHoverWatchMargin);
    const platform::Point p = platform::Screens::instance().mouseLocation();
    const bool inside = p.x >= watched.minX() && p.x <= watched.maxX() && p.y >= watched.minY() && p.y <= watched.maxY();
    if (!inside) {
        collapseTimer_.stop();
        collapse(nullptr);
    }
}

// ---------------------------------------------------------------- hover preview

void KXWindowController::windowCursorDidStop(MovableView*) {
    DataModel* m = model();
    if (!m || !boolDefault(Settings::KXBubblePreview) || m->isExpanded() || !headerWindow_) return;
    bubbleCloseTimemr_.stop();
    std::unique_ptr<QWidget> content = viewControllerInPopover();
    if (!content) return;  // nothing to preview
    if (!bubblePopover_) {
        bubblePopover_ = std::make_unique<platform::Window>();
        bubblePopover_->setLevel(platform::kPopUpMenuWindowLevel);
        eventMonitor_ = std::make_unique<KeyDownMonitor>(this);
    }
    // The preview's look: the dark one for appearance 1.
    QWidget* root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, popoverAppearance() == 1 ? QColor(30, 30, 30, 235) : QColor(246, 246, 246));
    root->setPalette(palette);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content.release());
    bubblePopover_->setContentView(root);

    // Beside the tab, on the side away from the screen edge.
    const platform::Size size = m->contentSize();
    const platform::Rect tab = headerWindow_->frame();
    platform::Rect frame(0, 0, size.width, size.height);
    switch (m->anchor()) {
    case EdgeAnchorRight: frame.origin = {tab.minX() - size.width, tab.midY() - size.height / 2}; break;
    case EdgeAnchorLeft: frame.origin = {tab.maxX(), tab.midY() - size.height / 2}; break;
    case EdgeAnchorTop: frame.origin = {tab.midX() - size.width / 2, tab.minY() - size.height}; break;
    default: frame.origin = {tab.midX() - size.width / 2, tab.maxY()}; break;
    }
    bubblePopover_->setFrame(frame, true);
    bubblePopover_->orderFront();
    // The timer only takes the preview off the screen; the controller keeps
    // it (and the key monitor) until the pointer leaves or the item opens.
    bubbleCloseTimemr_.startOnce(kPreviewLifetime, this, [this] {
        if (bubblePopover_) bubblePopover_->orderOut();
    });
}

void KXWindowController::closePreview() {
    if (bubblePopover_) {
        bubblePopover_->close();
        bubblePopover_.reset();
    }
    eventMonitor_.reset();
    bubbleCloseTimemr_.stop();
}
