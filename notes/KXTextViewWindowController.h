#pragma once
// The window controller of one docked note: the tab and content windows of
// KXWindowController, with the note's colour applied to the tab, and, until
// the note editor is in place, a read-only content view that paints the note
// colour and the note's plain text. That view never changes the text and
// never marks the note dirty, so it never makes a write of the note due.
//
// Made by the application's window-controller factory for every note
// document (two-phase: KXWindowController::create<KXTextViewWindowController>).
// Main thread only.
#include "docked/KXWindowController.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class KXTextViewWindowController : public KXWindowController {
    Q_OBJECT
public:
    using KXWindowController::KXWindowController;

    // The base set-up (tab, and the content window of a note stored open),
    // then the document's note colour.
    void setUp() override;

    // Makes the note's content view.
    void loadNib() override;

    // Applies a note colour (invalid: none): the content view, the document's
    // colour, and the tint of the tab (the theme's "documentBackgroundColor",
    // while the shared document controller is a KXDocumentController).
    // Neither marks the note dirty nor saves. A revert sends it too, so the
    // content view repaints the text read again.
    void setBackgroundColor(const QColor& color) override;

    // The note's plain text as the content view shows it.
    QString noteText() const;
    // The colour the content view fills with: the note colour, white for none.
    QColor noteColor() const;

private:
    QPointer<QWidget> view_;  // the content view while loaded (owned by the base)
};
