#pragma once
// The framework's Core Graphics colour: components in a colour space, shared
// by reference (CGColorRef is a shared pointer, so "retain" is a copy and the
// colour is freed with its last holder).
#include "framework/VeskExport.h"

#include <QColor>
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
