/*
 * Builds checkboxes and labels for the preference panes and refreshes open folder grids. A
 * checkbox reads its setting once, when made; after that data flows only from the box to the
 * store, so a later change of the setting elsewhere doesn't move the box.
 */
#include "app/PaneControls.h"

#include "windowstate/DataModel.h"
#include "notes/KXDocument.h"
#include "platform/UserDefaults.h"
#include "platform/documents/DocumentController.h"

#include <QCheckBox>
#include <QLabel>

namespace pane {

QCheckBox* boundCheckBox(const QString& title, const char* key, QWidget* parent, bool inverted) {
    auto* box = new QCheckBox(title, parent);
    const QString name = QLatin1String(key);
    box->setObjectName(name);
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // The comparison flips the value when inverted: stored true then shows unchecked. It precedes
    // the connect, so the initial state isn't written back.
    box->setChecked(defaults.boolForKey(name) != inverted);
    QObject::connect(box, &QCheckBox::toggled, box, [name, inverted](bool on) {
        platform::UserDefaults::standardUserDefaults().setBool(on != inverted, name);
    });
    return box;
}

QLabel* label(const QString& text, QWidget* parent, bool small) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (small) {
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        l->setFont(f);
        l->setForegroundRole(QPalette::PlaceholderText);
    }
    return l;
}

void updateExpandedFolders() {
    platform::DocumentController* controller = platform::DocumentController::sharedDocumentController();
    if (!controller) return;
    for (platform::Document* document : controller->documents()) {
        auto* kx = qobject_cast<KXDocument*>(document);
        // The cast gives null for documents of another class, which are skipped.
        if (!kx || kx->fileType() != kFolderDocumentType) continue;
        if (kx->model() && kx->model()->isExpanded()) kx->updateCollectionView();
    }
}

} // namespace pane
