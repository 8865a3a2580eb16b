/*
 * Takes the pointer and drag events of one strip and turns them into calls of the manager's
 * edgeClicked. A hover runs through three states: idle and clickable, waiting with clicks let
 * through, then clickable again with a preview following the pointer; leaving returns to idle from
 * either of the others. The window's ignore-mouse flag tells waiting from clickable, while
 * entered_ filters the false crossings that switching it causes. A drag skips the delay: entering
 * shows the preview, moving accepts or refuses, and dropping sorts the data into items that reach
 * the manager one by one.
 */
#include "notes/KXEdgeClickView.h"

#include "notes/KXEdgeClickManager.h"
#include "notes/KXEdgeDocumentController.h"
#include "notes/NotePasteboard.h"
#include "platform/PointerMotionMonitor.h"
#include "platform/Screens.h"
#include "platform/Window.h"
#include "settings/Settings.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace {

// Answers until another service is installed. It ignores showAlert and never asks the user, so an
// alias stays an alias and an ordinary folder still docks.
class ItselfFolderAccess : public FolderAccess {
public:
    QUrl aliasResolvedTest(const QUrl& url, bool) override { return url; }
};

ItselfFolderAccess& itselfFolderAccess() {
    static ItselfFolderAccess access;
    return access;
}

// A folder a record can be made of: it exists, is a directory and is not a
// package (a note's RTFD folder).
bool isDockableFolder(const QString& path) {
    // The suffix is what follows the last dot, in either case, so "Trip.notes.RTFD" is refused
    // while a plain folder "Trip" is taken.
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && info.isDir() &&
           info.suffix().compare(QLatin1String("rtfd"), Qt::CaseInsensitive) != 0;
}

// An empty result stands for both a URL that is no local file and one that could not be resolved;
// isDockableFolder refuses it.
QString resolvedPath(const QUrl& url, bool showAlert) {
    if (!url.isLocalFile()) return {};
    const QUrl resolved = FolderAccess::instance().aliasResolvedTest(url, showAlert);
    return resolved.isLocalFile() ? resolved.toLocalFile() : QString();
}

// The plain text of a file drag is often its paths (or URIs) again: that is
// no text of the user's.
bool isOnlyTheDraggedFiles(const QMimeData& data) {
    if (!data.hasUrls()) return false;
    QStringList forms;
    for (const QUrl& url : data.urls()) forms << url.toString() << url.toLocalFile();
    const QStringList lines = data.text().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString& line : lines)
        if (!forms.contains(line.trimmed())) return false;
    return true;
}

bool hasPlainText(const QMimeData& data) {
    return data.hasText() && !data.text().isEmpty() && !isOnlyTheDraggedFiles(data);
}

// Rich forms: our own note text, a picture, RTF.
bool hasRichText(const QMimeData& data) {
    return data.hasFormat(QLatin1String(NotePasteboard::kNoteTextType)) ||
           data.hasFormat(QStringLiteral("image/png")) || data.hasFormat(QStringLiteral("image/tiff")) ||
           data.hasFormat(QStringLiteral("text/rtf")) || data.hasFormat(QStringLiteral("application/rtf")) ||
           data.hasImage();
}

// The rich text of the data, pictures in their own files included; null
// when it holds none that can be read.
std::shared_ptr<QTextDocument> readRichText(const QMimeData& data, bool filesToo) {
    auto text = std::make_shared<QTextDocument>();
    // With filesToo false the files are left alone, which lets itemsForDrop try text and folders
    // first and come back for picture files last.
    if (!filesToo && !hasRichText(data)) return nullptr;
    if (hasRichText(data) || filesToo) {
        if (filesToo && !hasRichText(data)) {
            // Picture files alone.
            QMimeData files;
            // Only the URLs are handed on, so that the reader cannot take the accompanying plain
            // text, often just the paths, for the contents.
            files.setUrls(data.urls());
            if (NotePasteboard::readText(files, text.get()) == NotePasteboard::ReadResult::Text) return text;
            return nullptr;
        }
        // The rich forms are copied without the URLs and plain text, so a picture or RTF that
        // comes with a file path is read for itself and not as that file.
        QMimeData rich;
        for (const QString& format : data.formats())
            if (format != QLatin1String("text/uri-list") && format != QLatin1String("text/plain"))
                rich.setData(format, data.data(format));
        // Qt carries an image as a variant and not as plain bytes, so it is copied through its own
        // call besides the formats above.
        if (data.hasImage()) rich.setImageData(data.imageData());
        if (NotePasteboard::readText(rich, text.get()) == NotePasteboard::ReadResult::Text) return text;
    }
    return nullptr;
}

} // namespace

QUIVER_DEFINE_SERVICE(FolderAccess, itselfFolderAccess())

KXEdgeClickView::KXEdgeClickView(EdgeAnchor anchor, platform::Window* window, KXEdgeClickManager* manager)
    : anchor_(anchor), window_(window), manager_(manager) {
    setAcceptDrops(true);
    // Qt would otherwise repaint the strip at each entry and leaving; the enter and leave events
    // come without it.
    setAttribute(Qt::WA_Hover, false);
}

KXEdgeClickView::~KXEdgeClickView() { closeEdgeWindow(); }

// Read from the window and kept nowhere else, so it cannot disagree with what the window does.
// Without a window it is false, and a click then makes nothing.
bool KXEdgeClickView::takesClicks() const { return window_ && !window_->ignoresMouseEvents(); }

void KXEdgeClickView::setTakesClicks(bool takes) {
    if (window_) window_->setIgnoresMouseEvents(!takes);
}

void KXEdgeClickView::paintEvent(QPaintEvent* event) {
    // Nothing shows; what the window draws at all takes the pointer where a
    // compositor runs, so the strip is drawn all but transparent. Without
    // one the window shows what takes the pointer as its plain input area.
    if (!platform::Window::isCompositing()) return;
    QPainter p(this);
    // Source mode replaces the pixels instead of blending, so the alpha stays at 1 of 255 however
    // often the strip is repainted.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(event->rect(), QColor(0, 255, 255, 1));
}

// The window system reports the pointer leaving and entering again when the
// strip starts or stops letting clicks through (and a window manager's frame
// adds crossings of its own): only the first entry counts, and a leaving
// counts only with the pointer off the strip. While clicks pass through the
// pointer is polled for its leaving.
void KXEdgeClickView::enterEvent(QEnterEvent*) {
    if (!entered_) mouseEntered();
}

void KXEdgeClickView::leaveEvent(QEvent*) {
    if (entered_ && !pointerIsOnStrip()) mouseExited();
}

// Accepting the press keeps it from going on to a parent and makes this widget the one that gets
// the release, where the click is acted on.
void KXEdgeClickView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void KXEdgeClickView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) mouseUp();
}

// entered_ is set before the strip stops taking clicks, because that switch can itself bring
// crossing events. With notes disabled the strip still lets clicks through and polls, but no timer
// is started that would enable it.
void KXEdgeClickView::mouseEntered() {
    entered_ = true;
    timer_.stop();
    if (!settings::boolValue(QLatin1String(Settings::KXDisableNotes))) {
        // A negative setting counts as no delay: -2 becomes 0, and enabling still goes through the
        // timer.
        const double delay = std::max(0.0, settings::floatValue(QLatin1String(Settings::KXClickDelay)));
        timer_.startOnce(delay, this, [this] { enable(); });
    }
    // Clicks pass through while it waits.
    setTakesClicks(false);
    // The first poll compares against this place, so a pointer that stops right after entering
    // already counts as resting.
    polledPointer_ = platform::Screens::instance().mouseLocation();
    pollAfter(kPollInterval);
    if (settings::boolValue(QLatin1String(Settings::KXAutoHide)))
        if (auto* controller = KXEdgeDocumentController::shared()) controller->unhideDocuments();
}

bool KXEdgeClickView::pointerIsOnStrip() const {
    if (!window_) return false;
    const platform::Rect f = window_->frame();
    const platform::Point p = platform::Screens::instance().mouseLocation();
    // Both ends count as inside, because the pointer can be held against the last coordinate of a
    // screen: on a strip from x = 0 to 4, x = 4 is still on it.
    return p.x >= f.minX() && p.x <= f.maxX() && p.y >= f.minY() && p.y <= f.maxY();
}

// One timer shot that starts its own successor. For a pointer at rest the intervals run 0.05, 0.1,
// 0.2, 0.4, 0.8 and then 1.0, since 1.6 is cut to the limit; a move sets them back to 0.05. A shot
// after 1.0 that again finds no move hands over to the motion monitor, or repeats each second if
// there is none.
void KXEdgeClickView::pollAfter(double interval) {
    pollTimer_.startOnce(interval, this, [this, interval] {
        // A strip that takes clicks hears the pointer leave by itself, so the chain of polls ends
        // here.
        if (!window_ || takesClicks()) return;
        if (!pointerIsOnStrip()) {
            mouseExited();
            return;
        }
        // A pointer at rest is looked at less and less often, and after a
        // second's rest only once it moves.
        const platform::Point p = platform::Screens::instance().mouseLocation();
        const bool moved = p.x != polledPointer_.x || p.y != polledPointer_.y;
        polledPointer_ = p;
        if (!moved && interval >= kRestingPollInterval && pollAfterMotion()) return;
        pollAfter(moved ? kPollInterval : std::min(interval * 2, kRestingPollInterval));
    });
}

// Serves for one move: the first report drops the monitor and starts polling at the short interval
// again. On false nothing has been kept, and the caller must go on polling.
bool KXEdgeClickView::pollAfterMotion() {
    auto monitor = std::make_unique<platform::PointerMotionMonitor>();
    if (!monitor->isAvailable()) return false;
    connect(monitor.get(), &platform::PointerMotionMonitor::moved, this, [this] {
        stopWatchingMotion();
        pollAfter(kPollInterval);
    });
    motion_ = std::move(monitor);
    return true;
}

void KXEdgeClickView::stopWatchingMotion() {
    // Perhaps from inside its own signal: it goes from the event loop.
    if (motion_) motion_.release()->deleteLater();
}

// Brings the strip back to idle from any state. It must take the pointer again here, or it would
// not hear the next entry.
void KXEdgeClickView::mouseExited() {
    entered_ = false;
    timer_.stop();
    pollTimer_.stop();
    stopWatchingMotion();
    setTakesClicks(true);
    closeEdgeWindow();
}

// entered_ stays true, so the entry reported when the strip takes the pointer again does not start
// the delay anew.
void KXEdgeClickView::enable() {
    timer_.stop();
    pollTimer_.stop(); // taking the pointer, the strip hears it leave
    stopWatchingMotion();
    setTakesClicks(true);
    showEdgeWindow(nullptr);
}

// The preview goes even when the click is not taken. The invalid QVariant stands for no contents,
// from which createNote makes an empty note.
void KXEdgeClickView::mouseUp() {
    closeEdgeWindow();
    if (!takesClicks()) return;
    ThemeManager* registry = ThemeManager::sharedManager();
    if (manager_) manager_->edgeClicked(this, QVariant(), registry ? registry->defaultCharacterTheme() : nullptr);
}

// Centres the preview along the edge and pushes it past the pointer by the descender; y grows
// upwards. For a 100 by 40 picture and a descender of 6, a pointer at (500, 0) on the bottom edge
// gives (450, -6), and one at (500, 900) on the top edge gives (450, 866), whose upper side is at
// 906.
platform::Point KXEdgeClickView::edgeWindowOrigin(EdgeAnchor anchor, platform::Point m, platform::Size size,
                                                  double descender) {
    switch (anchor) {
    case EdgeAnchorBottom: return {m.x - size.width / 2, m.y - descender};
    case EdgeAnchorTop: return {m.x - size.width / 2, m.y - size.height + descender};
    case EdgeAnchorLeft: return {m.x - descender, m.y - size.height / 2};
    case EdgeAnchorRight: return {m.x - size.width + descender, m.y - size.height / 2};
    default: return m;
    }
}

void KXEdgeClickView::showEdgeWindow(const QMimeData* drag) {
    platform::ScopedScreenUpdatesDisabled suspended;
    closeEdgeWindow();
    ThemeManager* registry = ThemeManager::sharedManager();
    const Theme* theme = drag ? themeForDraggingPasteboard(drag)
                              : (registry ? registry->defaultCharacterTheme() : nullptr);
    // A copy of its own, because the placing timer asks it for descenders long after this call.
    // With no theme, as for a drag the strip does not take, there is no preview.
    edgeWindowTheme_ = theme ? theme->copy() : nullptr;
    if (!edgeWindowTheme_) return;
    headerImage_ = edgeWindowTheme_->createScaledImageForAnchor(anchor_, 0);
    if (headerImage_.isNull()) return;
    const double scale = platform::Screens::instance().maximumScaleFactor();
    // The picture is measured in pixels and the window in points: 200 pixels at a scale of 2 make
    // a window 100 wide.
    const platform::Size size{headerImage_.width() / scale, headerImage_.height() / scale};
    edgeWindow_ = std::make_unique<platform::Window>(platform::Rect(0, 0, size.width, size.height));
    edgeWindow_->setLevel(platform::kMainMenuWindowLevel + 3);
    // The preview lies under the pointer; if it took the mouse, the strip would lose the pointer
    // and the click.
    edgeWindow_->setIgnoresMouseEvents(true);
    edgeWindow_->setBypassesWindowManager(true);
    edgeWindow_->setOpaque(false);
    edgeWindow_->setBackgroundColor(Qt::transparent);
    edgeWindow_->setHasShadow(false);
    edgeWindow_->setAlphaValue(kPreviewAlpha);
    edgeWindow_->setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces);
    auto* image = new QLabel;
    QImage picture = headerImage_;
    picture.setDevicePixelRatio(scale);
    image->setPixmap(QPixmap::fromImage(platform::Window::pictureForDisplay(picture)));
    image->setScaledContents(true);
    edgeWindow_->setContentView(image);
    edgeWindow_->orderFront();
    edgeWindowShownAt_ = platform::monotonicNow();
    edgeWindowDisplayTimer_.startRepeating(kPreviewInterval, this, [this] {
        if (platform::monotonicNow() - edgeWindowShownAt_ > kPreviewLifetime) closeEdgeWindow();
        else displayEdgeWindowForMouse();
    });
    // Placed now instead of at the first tick. Screen updates are held until the return, so the
    // window is not seen at its starting place of (0, 0).
    displayEdgeWindowForMouse();
}

void KXEdgeClickView::displayEdgeWindowForMouse() {
    if (!edgeWindow_ || !edgeWindowTheme_) return;
    double descender = 0;
    switch (anchor_) {
    case EdgeAnchorBottom: descender = edgeWindowTheme_->descenderForBottom(); break;
    case EdgeAnchorTop: descender = edgeWindowTheme_->descenderForTop(); break;
    case EdgeAnchorLeft: descender = edgeWindowTheme_->descenderForLeft(); break;
    case EdgeAnchorRight: descender = edgeWindowTheme_->descenderForRight(); break;
    default: break;
    }
    const platform::Rect frame = edgeWindow_->frame();
    edgeWindow_->setFrameOrigin(
        edgeWindowOrigin(anchor_, platform::Screens::instance().mouseLocation(), frame.size, descender));
}

// The timer stops first, so no tick finds the window gone. Calling it with no preview open is
// harmless, and showEdgeWindow relies on that.
void KXEdgeClickView::closeEdgeWindow() {
    edgeWindowDisplayTimer_.stop();
    if (edgeWindow_) edgeWindow_->close();
    edgeWindow_.reset();
}

// Tests in the order of itemsForDrop, text before files, so that preview and result agree. It runs
// on each drag move and therefore resolves without alerts; the drop itself may ask.
const Theme* KXEdgeClickView::themeForDraggingPasteboard(const QMimeData* data) {
    if (!data) return nullptr;
    ThemeManager* registry = ThemeManager::sharedManager();
    if (!registry) return nullptr;
    if (hasRichText(*data) || hasPlainText(*data)) return registry->defaultCharacterTheme();
    bool pictures = false;
    for (const QUrl& url : data->urls()) {
        const QString path = resolvedPath(url, false);
        if (isDockableFolder(path))
            return registry->themeForKey(settings::boolValue(QLatin1String(Settings::KXMiniQVR))
                                             ? QStringLiteral("minikxqvr")
                                             : QStringLiteral("kxqvr"));
        // Pictures are only noted here, since a folder further on in the list still decides the
        // theme.
        pictures = pictures || NotePasteboard::fileIsPicture(path);
    }
    return pictures ? registry->defaultCharacterTheme() : nullptr;
}

std::vector<KXEdgeClickView::DropItem> KXEdgeClickView::itemsForDrop(const QMimeData* data) {
    std::vector<DropItem> items;
    if (!data) return items;
    // Rich data that cannot be read is no refusal: the plain text and then the files are still
    // tried.
    if (std::shared_ptr<QTextDocument> rich = readRichText(*data, false)) {
        items.push_back({rich, {}, {}});
        return items;
    }
    if (hasPlainText(*data)) {
        items.push_back({nullptr, data->text(), {}});
        return items;
    }
    // One record per folder; picture files, when no folder came, one note.
    for (const QUrl& url : data->urls()) {
        const QString path = resolvedPath(url, true);
        if (isDockableFolder(path)) items.push_back({nullptr, {}, path});
    }
    if (items.empty() && data->hasUrls())
        if (std::shared_ptr<QTextDocument> pictures = readRichText(*data, true)) items.push_back({pictures, {}, {}});
    return items;
}

bool KXEdgeClickView::performDragOperation(const QMimeData* data) {
    closeEdgeWindow();
    const Theme* theme = themeForDraggingPasteboard(data);
    const std::vector<DropItem> items = itemsForDrop(data);
    for (const DropItem& item : items) {
        // The manager may go away while a record is being made, so it is looked at again before
        // each item.
        if (!manager_) break;
        // The item list keeps owning the document, and the pointer is good only during this call;
        // a receiver must clone what it keeps, as createNote does.
        if (item.richText) manager_->edgeClicked(this, QVariant::fromValue(item.richText.get()), theme);
        else if (!item.folder.isEmpty()) manager_->edgeClicked(this, QStringList{item.folder}, theme);
        else manager_->edgeClicked(this, item.plainText, theme);
    }
    return !items.empty();
}

void KXEdgeClickView::dragEnterEvent(QDragEnterEvent* event) {
    showEdgeWindow(event->mimeData());
    if (auto* controller = KXEdgeDocumentController::shared()) controller->unhideDocuments();
    // Accepted whatever the drag holds, because Qt sends no move events to a widget that refused
    // the entry; dragMoveEvent then decides.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KXEdgeClickView::dragMoveEvent(QDragMoveEvent* event) {
    if (themeForDraggingPasteboard(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void KXEdgeClickView::dragLeaveEvent(QDragLeaveEvent*) { closeEdgeWindow(); }

void KXEdgeClickView::dropEvent(QDropEvent* event) {
    if (performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
