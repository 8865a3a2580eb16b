#pragma once
// The framework's Core Graphics colour: components in a colour space, shared
// by reference (CGColorRef is a shared pointer, so "retain" is a copy and the
// colour is freed with its last holder).
//
// CGColorAdditions holds the conversions between QColor (the platform colour)
// and CGColor, and the "#rrggbb" colour strings. A null QColor (invalid) stands
// for "no colour" (nil) in both directions.
#include "framework/VeskExport.h"

#include <QColor>
#include <QString>
#include <memory>
#include <vector>

enum class CGColorSpaceKind { DeviceRGB, GenericRGB, DeviceGray, GenericGray };

class VESK_EXPORT CGColor {
public:
    CGColor(CGColorSpaceKind space, std::vector<double> components)
        : space_(space), components_(std::move(components)) {}

    CGColorSpaceKind colorSpace() const { return space_; }
    const std::vector<double>& components() const { return components_; }
    size_t numberOfComponents() const { return components_.size(); }
    double alpha() const { return components_.empty() ? 0.0 : components_.back(); }

    // The colour as a QColor: four components are red, green, blue, alpha;
    // three are red, green, blue with alpha 1; two are white and alpha. Any
    // other count has no colour (an invalid QColor).
    QColor toQColor() const;

private:
    CGColorSpaceKind space_;
    std::vector<double> components_;
};

using CGColorRef = std::shared_ptr<const CGColor>;

VESK_EXPORT CGColorRef CGColorCreate(CGColorSpaceKind space, std::vector<double> components);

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
