#pragma once
// KXTextViewPreviewController: the content of a closed note's hover preview.
//
// Main thread only.
#include <QColor>

class QTextDocument;
class QWidget;

// The hover preview of a closed note: a copy of its text with its pictures,
// read-only and small.
class KXTextViewPreviewController {
public:
    static constexpr double kPreviewZoom = 0.75;
    // A new preview view of the text (owned by the caller).
    static QWidget* loadView(const QTextDocument* attributedString, const QColor& background);
};
