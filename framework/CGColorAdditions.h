#pragma once
// CGColorAdditions: the conversions between QColor (the platform colour) and
// CGColor, and the "#rrggbb" colour strings. A null QColor (invalid) stands
// for "no colour" (nil) in both directions.
#include "framework/CGColor.h"
#include "framework/VeskExport.h"

#include <QColor>
#include <QString>

class VESK_EXPORT CGColorAdditions {
public:
    // The colour in the generic RGB space with its RGB components and alpha;
    // null for an invalid colour.
    static CGColorRef CGColor(const QColor& color);
    // A device RGB colour of the given colour's components (see CGColor::toQColor);
    // invalid for a null colour or one of an unusable component count.
    static QColor colorWithCGColor(const CGColorRef& color);

    // "#rrggbb" (lower case, no alpha); a null string for an invalid colour.
    // A component of 0.5 gives "7f" in both forms: the QColor form reads each
    // 16-bit component as the lowest value it stands for, the CGColor form
    // reads the colour's full-precision components, white-and-alpha colours
    // as grey, and answers a null string for other component counts.
    static QString hexadecimalValueOfAnNSColor(const QColor& color);
    static QString hexadecimalValueOfAnNSColor(const CGColorRef& color);
    // The colour of a seven-character colour string (the first character is
    // not examined); invalid for any other length or without hexadecimal digits.
    static QColor colorWithHexString(const QString& string);
    // 0xRRGGBB, alpha 1.
    static QColor colorWithRGBHex(quint32 hex);
};
