#include "docked/KXWindowController.h"

#include "app/PreferenceController.h"
#include "app/SettingsKeys.h"
#include "notes/KXDocument.h"
#include "platform/Log.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/WindowLevels.h"
#include "themes/Theme.h"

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
constexpr double kClickDistance = 4;          // a release nearer than this to the press is a click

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
            content->updateLayout();
            content->orderFront();
        }
    }
    updateLayout();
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
    if (ContentWindow* window = contentWindow_.get()) {
        const double b = ContentWindow::outsideBorder();
        window->setFrame(mainRectInScreen().insetBy(-b, -b), true);
    }
}

void KXWindowController::screenUpdated() { updateLayout(); }

void KXWindowController::scaleChanged() {
    platform::ScopedScreenUpdatesDisabled suspended;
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

void KXWindowController::save() {
    DataModel* m = model();
    if (!m || !m->isDirty() || !document_) return;
    if (const DocumentSaver& saver = documentSaver()) {
        saver(document_);
        return;
    }
    // No document controller to ask: the document writes itself; its model
    // is marked clean only by a write that succeeded.
    document_->saveToURL(document_->fileURL(), document_->fileType(), platform::SaveOperation::Save, {});
}

// ---------------------------------------------------------------- opening and closing

void KXWindowController::expand(QObject*) {
    closePreview();
    expandWithoutMakingKeyWindow(false);
}

void KXWindowController::expandWithoutMakingKeyWindow(bool withoutKey) {
    DataModel* m = model();
    if (!m || !headerWindow_) return;
    platform::ScopedScreenUpdatesDisabled suspended;
    m->setExpanded(true);
    m->setDetached(false);
    excessHeight_ = 0;
    m->setHeaderPosition(m->headerPositionFromHeaderOrigin(m->expandedHeaderOrigin()));
    if (!contentWindow_) {
        updateContentWindow(false);
    } else {
        contentWindow_->updateLayout();
        updateLayout();
    }
    if (ContentWindow* content = contentWindow_.get()) {
        content->setAlphaValue(1.0);
        content->updateLayout();
    }
    headerWindow_->setAlphaValue(1.0);
    headerWindow_->updateLayout();
    if (!withoutKey && contentWindow_) contentWindow_->makeKeyWindow();
}

void KXWindowController::collapse(QObject*) {
    collapseTimer_.stop();
    DataModel* m = model();
    if (!m) return;
    if (m->isDirty()) save();
    platform::ScopedScreenUpdatesDisabled suspended;
    if (contentWindow_ && headerWindow_) headerWindow_->removeChildWindow(contentWindow_.get());
    unloadNib();
    setContentWindow(nullptr);
    m->setExpanded(false);
    m->setDetached(false);
    excessHeight_ = 0;
    updateWindowLevel();
    updateLayout();
    if (headerWindow_) {
        headerWindow_->updateLayout();
        if (boolDefault(Settings::KXAutoHide)) headerWindow_->hideWithAnimation();
    }
}

void KXWindowController::collapeWithRefreshing() { collapse(nullptr); }

void KXWindowController::animationDidEnd(ProgressAnimation* animation) {
    if (std::shared_ptr<CollapseAnimation> current = animation_.lock(); current && current.get() == animation)
        animation_.reset();
    isAnimating_ = false;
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
    // Save, then move the file to the trash once the save has finished.
    QPointer<KXDocument> guard(doc);
    doc->saveToURL(url, type, platform::SaveOperation::Save, [guard, url](const platform::DocumentError& error) {
        if (error.isError())
            platform::logLine(QStringLiteral("** error %1 (%2)").arg(error.description, url.toString()));
        if (guard) guard->close();
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && !QFile::moveToTrash(path))
            platform::logLine(QStringLiteral("error: couldn't move %1 to the trash. This is often a sign of a "
                                             "permissions error.")
                                  .arg(path));
    });
}

// ---------------------------------------------------------------- value hooks

QMenu* KXWindowController::contextualMenu() { return nullptr; }
void KXWindowController::windowDraggingRightMouseDown(MovableView*) {}
std::unique_ptr<QWidget> KXWindowController::viewControllerInPopover() { return nullptr; }
int KXWindowController::popoverAppearance() { return 0; }
bool KXWindowController::animationWindowHasShadow() { return true; }

// ---------------------------------------------------------------- pointer

void KXWindowController::windowDraggingMouseDown(MovableView*) {
    if (DataModel* m = model()) savedModel_ = m->copy();
}

void KXWindowController::windowDraggingMouseUp(MovableView* view) {
    if (!view || view->moveType() != MoveTypeMove) return;
    const platform::Point down = view->mouseDownLocationInScreen();
    const platform::Point now = platform::Screens::instance().mouseLocation();
    if (std::hypot(now.x - down.x, now.y - down.y) >= kClickDistance) return;
    DataModel* m = model();
    if (!m) return;
    // A click opens a closed item and closes an open one.
    if (m->isExpanded()) collapse(nullptr);
    else expand(nullptr);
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
