#pragma once
// Conveniences on the platform's value and string classes: a size kept in a
// QVariant (as a QSizeF), and drawing a string with one font.
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

#include <QFont>
#include <QString>
#include <QVariant>

class VESK_EXPORT MacAddition {
public:
    static CGSize CGSizeValue(const QVariant& value);
    static QVariant valueWithCGSize(CGSize size);
    // Draws the string in the current graphics context with the line box's
    // bottom-left corner at the point (default text colour: black) and answers
    // its size measured with the font.
    static CGSize drawAtPoint(const QString& string, CGPoint point, const QFont& font);
};
