#include "notes/KXEdgeDocumentController.h"

#include "settings/Settings.h"
#include "platform/UserDefaults.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

KXEdgeDocumentController::KXEdgeDocumentController(QObject* parent) : KXDocumentController(parent) {}

bool KXEdgeDocumentController::init() {
    if (!KXDocumentController::init()) return false;
    unhideDocuments();
    return true;
}

void KXEdgeDocumentController::setHeaderSize(double size) {
    KXDocumentController::setHeaderSize(size);
    ThemeManager* registry = ThemeManager::sharedManager();
    const QList<Theme*> themes = registry ? registry->allThemes() : QList<Theme*>();
    if (registry) registry->clearSVGCache();
    const double scale = themeScaleForHeaderSize(size);
    for (Theme* theme : themes)
        if (theme) theme->setScale(scale);
    for (KXDocument* document : kxDocuments()) {
        if (document->model() && document->model()->theme()) document->model()->theme()->setScale(scale);
        document->scaleChanged();
    }
    unhideDocuments();
}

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
