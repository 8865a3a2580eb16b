/*
 * Converts colours to QColor by component count alone, without consulting the colour space, and
 * creates shared immutable colours.
 */
#include "framework/CGColor.h"

#include <algorithm>
#include <cmath>

QColor CGColor::toQColor() const {
    // Clamps to 0..1; fmax turns a NaN into 0.
    auto c = [](double v) { return float(std::fmin(1.0, std::fmax(0.0, v))); };
    const auto& k = components_;
    switch (k.size()) {
    case 2: return QColor::fromRgbF(c(k[0]), c(k[0]), c(k[0]), c(k[1]));
    case 3: return QColor::fromRgbF(c(k[0]), c(k[1]), c(k[2]), 1.0f);
    case 4: return QColor::fromRgbF(c(k[0]), c(k[1]), c(k[2]), c(k[3]));
    default: return QColor();
    }
}

// Accepts any component count; an unsupported one only shows in toQColor.
CGColorRef CGColorCreate(CGColorSpaceKind space, std::vector<double> components) {
    return std::make_shared<const CGColor>(space, std::move(components));
}
