#include "app/DocumentCommands.h"

#include "docked/KXWindowController.h"
#include "notes/KXDocument.h"
#include "notes/KXEdgeDocumentController.h"

#include <QMenu>

namespace {

KXEdgeDocumentController* sharedEdgeController() {
    return qobject_cast<KXEdgeDocumentController*>(platform::DocumentController::sharedDocumentController());
}

} // namespace

void createNoteAtEdge(EdgeAnchor anchor, Theme* theme) {
    if (KXEdgeDocumentController* controller = sharedEdgeController())
        controller->edgeClickedOn(long(anchor), QVariant(), theme);
}

void orderFrontDocuments() {
    if (KXEdgeDocumentController* controller = sharedEdgeController()) controller->orderFrontDocuments();
}

QMenu* contextualMenuForDocument(KXDocument* document) {
    return KXDocumentController::contextualMenuForDocument(document);
}
