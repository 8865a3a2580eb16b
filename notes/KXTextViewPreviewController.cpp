/*
 * Puts a note's text into a new scroll view at a fixed small zoom, where it can be neither edited
 * nor selected.
 */
#include "notes/KXTextViewPreviewController.h"

#include "notes/KXNoteScrollView.h"
#include "notes/KXNoteTextView.h"

QWidget* KXTextViewPreviewController::loadView(const QTextDocument* attributedString, const QColor& background) {
    auto* scroll = new KXNoteScrollView;
    auto* view = new KXNoteTextView;
    view->setNoteText(attributedString);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    view->setZoomFactor(kPreviewZoom);
    scroll->setDocumentView(view);
    view->setZoom(float(kPreviewZoom));
    // Comes after setDocumentView, because only a text view already attached gets the colour.
    scroll->setBackgroundColor(background);
    return scroll;
}
