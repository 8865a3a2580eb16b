/*
 * Passes the shell's commands on to the document controllers; the first two do nothing while no
 * shared edge controller exists, and the menu comes from a static call that needs no instance.
 */
#include "app/DocumentCommands.h"

#include "docked/KXWindowController.h"
#include "notes/KXDocument.h"
#include "notes/KXEdgeDocumentController.h"

#include <QMenu>

void createNoteAtEdge(EdgeAnchor anchor, Theme* theme) {
    if (KXEdgeDocumentController* controller = KXEdgeDocumentController::shared())
        controller->edgeClickedOn(long(anchor), QVariant(), theme);
}

void orderFrontDocuments() {
    if (KXEdgeDocumentController* controller = KXEdgeDocumentController::shared()) controller->orderFrontDocuments();
}

QMenu* contextualMenuForDocument(KXDocument* document) {
    return KXDocumentController::contextualMenuForDocument(document);
}
