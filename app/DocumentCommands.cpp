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
    // To call: sharedEdgeController()->edgeClickedOn(anchor, nullptr, theme)
    // once the edge document controller offers it. Until then the New command
    // makes the note in the default place and opens it.
    Q_UNUSED(anchor);
    Q_UNUSED(theme);
    if (KXEdgeDocumentController* controller = sharedEdgeController()) controller->newDocument(nullptr);
}

void orderFrontDocuments() {
    // To call: sharedEdgeController()->orderFrontDocuments() once the edge
    // document controller offers it; this is what it does.
    KXEdgeDocumentController* controller = sharedEdgeController();
    if (!controller) return;
    controller->unhideDocuments();
    for (KXDocument* document : controller->kxDocuments())
        if (auto* windowController = dynamic_cast<KXWindowController*>(document->windowController()))
            windowController->orderFront();
}

QMenu* contextualMenuForDocument(KXDocument* document) {
    return KXDocumentController::contextualMenuForDocument(document);
}
