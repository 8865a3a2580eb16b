#pragma once
// KXNoteTextView: the text view of an open note.
//
// Main thread only.
#include "notes/GraphicResizableTextView.h"

class KXNoteTextView : public GraphicResizableTextView {
    Q_OBJECT
public:
    using GraphicResizableTextView::GraphicResizableTextView;
    // Typeface, size, collection, underline, strikethrough, text colour.
    static int validModesForFontPanel() { return 0x707; }
    // The note colour comes only from the note's own menu: logs and changes nothing.
    void changeDocumentBackgroundColor();
};
