/*
 * Writes one log line when asked for a new background colour and leaves the view as it was.
 */
#include "notes/KXNoteTextView.h"

#include "platform/Log.h"

void KXNoteTextView::changeDocumentBackgroundColor() {
    platform::logLine(QStringLiteral("%1 %2 %3")
                          .arg(QStringLiteral("KXNoteTextView"), QStringLiteral("changeDocumentBackgroundColor:"),
                               QString::number(31)));
}
