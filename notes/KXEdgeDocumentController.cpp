/*
 * Writes a new note or folder record to disk at a screen edge, opens the file as a document and
 * expands it, and keeps the open tabs alike in visibility, size, window level and theme.
 * edgeClickedOn builds a data model with place and theme, and createNote or createFolderRecord
 * stores it in a file and opens that, so a new item takes the same way in as an existing one.
 * Screen updates are off from before the opening until its callback, which must turn them on again
 * on success and failure alike. unhideDocuments restarts the auto-hide countdown that ends in
 * hideDocuments.
 */
#include "notes/KXEdgeDocumentController.h"

#include "docked/KXWindowController.h"
#include "notes/KXTextViewWindowController.h"
#include "platform/DateFormat.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "platform/documents/FileOperations.h"
#include "platform/rtf/Rtf.h"
#include "settings/Settings.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"
#include "themes/TitleTheme.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

// Keeps no record of the key it is given, so the message is logged at each call and not just once.
class LoggedOneTimeAlerts : public OneTimeAlerts {
public:
    void showAlertWithMessgae(const QString& message, const QString&) override { platform::logLine(message); }
};

LoggedOneTimeAlerts& loggedOneTimeAlerts() {
    static LoggedOneTimeAlerts alerts;
    return alerts;
}

} // namespace

QUIVER_DEFINE_SERVICE(OneTimeAlerts, loggedOneTimeAlerts())

KXEdgeDocumentController::KXEdgeDocumentController(QObject* parent) : KXDocumentController(parent) {}

KXEdgeDocumentController::~KXEdgeDocumentController() {
    // (Only when made: a controller that never started has no strips to leave.)
    if (!isStripsDelegate_) return;
    KXEdgeClickManager* manager = KXEdgeClickManager::sharedManager();
    // Another controller may have become the delegate since; its link to the strips must not be
    // cut.
    if (manager->delegate() == this) manager->setDelegate(nullptr);
}

bool KXEdgeDocumentController::init() {
    // The strips are connected only after the base has started, so no click can reach a controller
    // that failed to.
    if (!KXDocumentController::init()) return false;
    KXEdgeClickManager::sharedManager()->setDelegate(this);
    isStripsDelegate_ = true;
    unhideDocuments();
    return true;
}

// ---------------------------------------------------------------- names

QString KXEdgeDocumentController::dateString(const QDateTime& date, const QString& locale) {
    // The week-based year (YYYY): the first days of January may carry the
    // year before, the last days of December the year after.
    const QString stamp = platform::formatDate(date, QStringLiteral("YYYYMMdd-HHmm"), locale);
    // When the formatter gives nothing, Qt formats the local time, with the calendar year: 30
    // December 2024 at 09:05 becomes "20241230-0905".
    return stamp.isEmpty() ? date.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm")) : stamp;
}

QString KXEdgeDocumentController::nowString() { return dateString(platform::Scheduler::instance().currentDateTime()); }

// ---------------------------------------------------------------- creating at an edge

std::optional<platform::Point> KXEdgeDocumentController::headerPositionForAnchor(long anchor, platform::Point m,
                                                                                 platform::Size size, double hh) {
    // Puts the header half its height beyond the contents, which reach inwards from the pointer.
    // For contents of 300 by 200 and a header of 20, a pointer at (500, 0) on the bottom edge
    // gives (500, 210), and one at (0, 400) on the left edge gives (310, 400). An anchor that is
    // none of the four edges gives no position.
    switch (anchor) {
    case EdgeAnchorBottom: return platform::Point{m.x, m.y + size.height + hh * 0.5};
    case EdgeAnchorTop: return platform::Point{m.x, m.y - size.height - hh * 0.5};
    case EdgeAnchorLeft: return platform::Point{m.x + size.width + hh * 0.5, m.y};
    case EdgeAnchorRight: return platform::Point{m.x - size.width - hh * 0.5, m.y};
    default: return std::nullopt;
    }
}

void KXEdgeDocumentController::edgeClickedOn(long anchor, const QVariant& contents, const Theme* theme) {
    // The variant's type alone decides: a string list means a folder record, and anything else, an
    // invalid variant included, a note.
    const bool folder = contents.typeId() == QMetaType::QStringList;
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(folder ? kFolderDocumentType : kRTFDocumentType);
    if (!model) return;
    platform::Screens& screens = platform::Screens::instance();
    const platform::Point mouse = screens.mouseLocation();
    const std::optional<platform::ScreenInfo> screen = screens.mouseScreen();
    if (const std::optional<platform::Point> position = headerPositionForAnchor(anchor, mouse, model->contentSize(),
                                                                                model->headerHeight()))
        model->setHeaderPosition(*position);
    // Comes after the header position, and also runs when the anchor gave none and the model kept
    // the one it had.
    model->setNearestLocationTo(mouse, screen, EdgeAnchor(anchor));
    // A null theme leaves the model with the one it was made with.
    if (theme) model->setTheme(theme);
    if (folder) {
        const QStringList paths = contents.toStringList();
        // One record per call, for the last path; an empty list makes nothing. The strip sends one
        // call per folder, each with a list of one.
        if (!paths.isEmpty()) createFolderRecord(*model, paths.last());
    } else {
        createNote(*model, contents);
    }
}

void KXEdgeDocumentController::createFolderRecord(DataModel& model, const QString& folder) {
    // Must come before jsonData below, which is what gets written to the file.
    model.setFolderURL(QUrl::fromLocalFile(folder));
    platform::DocumentError error;
    // Created with "fail if it exists": a record appearing meanwhile is never replaced.
    const QString path = platform::createNewItemInFolder(qvrFolderPath(), nowString() + QStringLiteral(".kxqvr"),
                                                         platform::FileWrapper::regularFile(model.jsonData()), &error);
    if (path.isEmpty()) {
        platform::logLine(QStringLiteral("** Writing error ***"));
        return;
    }
    const QDateTime date = platform::Document::modificationDateOfItem(path);
    // Paired with the enable in the callback, which runs whether or not a document came. That
    // callback holds no pointer to this controller, so it does not depend on it still being there.
    platform::ScreenUpdates::disable();
    openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                  [date](platform::Document* document, bool, const platform::DocumentError&) {
                                      // The cast gives null for a failed opening as well as for a
                                      // document of another kind, and both then skip the
                                      // expanding.
                                      if (auto* kx = qobject_cast<KXDocument*>(document)) {
                                          kx->setModificationDate(date);
                                          kx->expand(nullptr);
                                      }
                                      platform::ScreenUpdates::enable();
                                      OneTimeAlerts::instance().showAlertWithMessgae(
                                          platform::localizedString(QStringLiteral("QVRFirstCreationWarningMessage")),
                                          QStringLiteral("QVRFirstCreationWarning"));
                                  });
}

void KXEdgeDocumentController::createNote(DataModel& model, const QVariant& contents) {
    // The text with its pictures (the document's resources come with a clone).
    std::unique_ptr<QTextDocument> text;
    // Null unless the variant holds a document. The caller keeps its own, so the note works on a
    // clone that is freed here at the end.
    if (auto* rich = contents.value<QTextDocument*>()) {
        text.reset(rich->clone());
    } else {
        text = std::make_unique<QTextDocument>();
        if (contents.typeId() == QMetaType::QString) {
            QTextCharFormat format;
            // Font and colour are set separately and only where given, so a missing default leaves
            // that property to the document. This applies to plain text only; rich text keeps its
            // own formats.
            if (const auto typing = TypingDefaultsProvider::instance().typingDefaults()) {
                if (typing->font) format.setFont(*typing->font);
                if (typing->color && typing->color->isValid()) format.setForeground(*typing->color);
            }
            QTextCursor(text.get()).insertText(contents.toString(), format);
        }
    }
    // Decides both the form of the wrapper and the file extension, which have to agree: a picture
    // in the text makes an .rtfd, text alone an .rtf.
    const bool rtfd = platform::rtf::documentHasAttachments(*text);

    QColor color;
    const QList<QColor> colors = KXTextViewWindowController::backgroundColors();
    const qint64 index = settings::integerValue(QLatin1String(Settings::KXDefaultBackgroundColor));
    // Index 0 means no colour and leaves it invalid. The unsigned comparison also turns away
    // negative settings: -1 becomes a huge number, and with six colours 5 is the last one taken.
    if (index != 0 && quint64(index) < quint64(colors.size())) color = colors[int(index)];

    platform::DocumentError error;
    const platform::FileWrapper wrapper = KXDocument::noteFileWrapperForText(*text, rtfd, model.jsonData(), color,
                                                                             &error);
    QString path;
    // A failed wrapper skips the writing and leaves the path empty, so the check below reports
    // both kinds of failure.
    if (!error)
        path = platform::createNewItemInFolder(documentsFolderPath(),
                                               nowString() + (rtfd ? QStringLiteral(".rtfd") : QStringLiteral(".rtf")),
                                               wrapper, &error);
    if (path.isEmpty()) {
        showError(error);
        return;
    }
    const QDateTime date = platform::Document::modificationDateOfItem(path);
    platform::ScreenUpdates::disable();
    // The callback may run after this controller is gone. The weak pointer guards the error
    // message, while screen updates are turned on again in either case.
    QPointer<KXEdgeDocumentController> self(this);
    openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                  [self, date](platform::Document* document, bool,
                                               const platform::DocumentError& openError) {
                                      if (openError) {
                                          if (self) self->showError(openError);
                                      } else if (auto* kx = qobject_cast<KXDocument*>(document)) {
                                          kx->setModificationDate(date);
                                          kx->expand(nullptr);
                                      }
                                      platform::ScreenUpdates::enable();
                                  });
}

// ---------------------------------------------------------------- tabs

void KXEdgeDocumentController::setHeaderSize(double size) {
    KXDocumentController::setHeaderSize(size);
    ThemeManager* registry = ThemeManager::sharedManager();
    const QList<Theme*> themes = registry ? registry->allThemes() : QList<Theme*>();
    // Pictures drawn for the old size must not be used again once the themes have their new scale.
    if (registry) registry->clearSVGCache();
    const double scale = themeScaleForHeaderSize(size);
    for (Theme* theme : themes)
        if (theme) theme->setScale(scale);
    for (KXDocument* document : kxDocuments()) {
        // A document's model holds a theme of its own, so scaling the registry's themes does not
        // reach it. The scale is set before scaleChanged, so that the document finds the new
        // value.
        if (document->model() && document->model()->theme()) document->model()->theme()->setScale(scale);
        document->scaleChanged();
    }
    unhideDocuments();
}

// Each call stops the running countdown and starts it afresh, so repeated hovers and drags keep
// the tabs in view. With auto-hide off no countdown runs, and the documents are only shown.
void KXEdgeDocumentController::unhideDocuments() {
    hideTimer_.stop();
    if (settings::boolValue(QLatin1String(Settings::KXAutoHide)))
        hideTimer_.startOnce(kHideDelay, this, [this] { hideDocuments(); });
    for (KXDocument* document : kxDocuments()) document->unhide();
}

void KXEdgeDocumentController::hideDocuments() {
    hideTimer_.stop();
    for (KXDocument* document : kxDocuments())
        if (!document->model() || !document->model()->isExpanded()) document->hide();
}

void KXEdgeDocumentController::orderFrontDocuments() {
    // Shown first, so that a hidden tab is back before its window is brought forward.
    unhideDocuments();
    for (KXDocument* document : kxDocuments())
        if (DocumentWindowController* wc = document->windowController()) wc->orderFront();
}

void KXEdgeDocumentController::updateWindowLevel() {
    for (KXDocument* document : kxDocuments())
        if (DocumentWindowController* wc = document->windowController()) wc->updateWindowLevel();
}

// Swaps the theme of folder records alone; notes and documents without a title theme are passed
// over.
void KXEdgeDocumentController::toggleMiniTheme(bool mini) {
    ThemeManager* registry = ThemeManager::sharedManager();
    for (KXDocument* document : kxDocuments()) {
        DataModel* m = document->model();
        auto* current = m ? dynamic_cast<TitleTheme*>(m->theme()) : nullptr;
        if (!current || m->fileType() != kFolderDocumentType) continue;
        // Replaces only a theme of the opposite kind: turning mini on looks for type 0, turning it
        // off for type 1. One that already fits keeps its object.
        if (registry && current->titleThemeType() == (mini ? 0 : 1)) {
            if (const Theme* replacement = registry->themeForKey(mini ? QStringLiteral("minikxqvr")
                                                                      : QStringLiteral("kxqvr"))) {
                // Read out before setTheme, which replaces the model's theme, so current must not
                // be used after it. The values are then put on the model's new theme and not on
                // the registry's shared one.
                const double scale = current->scale();
                const QString title = current->title();
                const QVariantMap userInfo = current->userInfo();
                m->setTheme(replacement);
                if (Theme* copy = m->theme()) {
                    copy->setScale(scale);
                    copy->setTitle(title);
                    copy->setUserInfo(userInfo);
                }
            }
        }
        // Outside the test above, so the windows of folder records whose theme was not replaced
        // are told as well.
        if (DocumentWindowController* wc = document->windowController()) wc->themeDidChange();
    }
}

QMenu* KXEdgeDocumentController::contextualMenuForDocument(KXDocument* document) {
    // Only a KXWindowController has this menu; a null document, a missing controller or one of
    // another kind all give null.
    auto* wc = document ? dynamic_cast<KXWindowController*>(document->windowController()) : nullptr;
    return wc ? wc->contextualMenu() : nullptr;
}
