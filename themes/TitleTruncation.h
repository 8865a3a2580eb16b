#pragma once
// Shortening of titles and names to a width in points, with an ellipsis at the
// head, the tail or in the middle. Whole composed characters are removed, so
// accented letters and emoji are never split, and spaces and dots at the cut
// ends are tidied away.
#include <QColor>
#include <QFont>
#include <QString>

// The text attributes that titles are measured and drawn with.
struct TextAttributes {
    QFont font;
    QColor foregroundColor = Qt::black;
};

// The platform's truncating line-break modes.
enum TruncationStyle : unsigned long {
    TruncateHead = 3,   // "…tail"
    TruncateTail = 4,   // "head…"
    TruncateMiddle = 5, // "head…tail"
};

// The width of the text set in the attributes' font, in points.
double widthWithAttributes(const QString& text, const TextAttributes& attributes);

// The text shortened to the width with the style (3 head, 4 tail, 5 middle);
// any other style, or a text that fits, answers the text unchanged. A middle
// cut whose two parts would overlap answers the tail cut instead.
QString truncateWithAttributes(const QString& text, const TextAttributes& attributes, double width,
                               unsigned long style);

// The text without spaces, full stops and ideographic spaces at its start and end.
QString omitSpacesAndDotsAtBothEnds(const QString& text);

// The desktop's default interface font family at a size in points (one point
// is one logical pixel), bold when asked. Stands for the system font.
QFont systemFontOfSize(double points, bool bold);
