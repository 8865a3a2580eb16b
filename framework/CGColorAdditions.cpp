#include "framework/CGColorAdditions.h"

#include <algorithm>
#include <cmath>

CGColorRef CGColorAdditions::CGColor(const QColor& color) {
    if (!color.isValid()) return nullptr;
    const QColor rgb = color.toRgb();
    return CGColorCreate(CGColorSpaceKind::GenericRGB,
                         {double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF()), double(rgb.alphaF())});
}

QColor CGColorAdditions::colorWithCGColor(const CGColorRef& color) { return color ? color->toQColor() : QColor(); }

namespace {

// "#rrggbb" of red, green and blue from 0 to 1. 255.99998 in single precision,
// widened: every component k/255 comes back as k, and 0.5 gives 7f. Values
// outside 0 to 1 are taken as their nearest end, so the text keeps two
// digits a part.
QString hexString(double red, double green, double blue) {
    if (std::isnan(red) || std::isnan(green) || std::isnan(blue)) return QString();
    const double factor = double(255.99998f);
    auto part = [&](double v) {
        const int k = int(std::trunc(std::clamp(v, 0.0, 1.0) * factor));
        return QStringLiteral("%1").arg(k, 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("#%1%2%3").arg(part(red), part(green), part(blue));
}

} // namespace

QString CGColorAdditions::hexadecimalValueOfAnNSColor(const QColor& color) {
    if (!color.isValid()) return QString();
    // QColor keeps each component as the nearest of 65536 steps: every value
    // within half a step of it gave the same number. Take the lowest of them,
    // so that one half (stored one step above 0x7fff) is 7f again and every
    // k/255 still gives k.
    const QRgba64 rgb = color.toRgb().rgba64();
    auto component = [](quint16 stored) { return std::max(0.0, (stored - 0.5) / 65535.0); };
    return hexString(component(rgb.red()), component(rgb.green()), component(rgb.blue()));
}

QString CGColorAdditions::hexadecimalValueOfAnNSColor(const CGColorRef& color) {
    if (!color) return QString();
    const std::vector<double>& k = color->components();
    switch (k.size()) {
    case 2: return hexString(k[0], k[0], k[0]);
    case 3:
    case 4: return hexString(k[0], k[1], k[2]);
    default: return QString();
    }
}

QColor CGColorAdditions::colorWithHexString(const QString& string) {
    if (string.size() != 7) return QColor();
    const QString digits = string.mid(1);
    auto hexValue = [&](qsizetype j) -> int {
        if (j >= digits.size()) return -1;
        const char16_t c = digits.at(j).unicode();
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    // As a hexadecimal scanner reads: leading white space, an optional 0x, then
    // the run of hexadecimal digits; the value read before a stray character counts.
    qsizetype i = 0;
    while (i < digits.size() && digits.at(i).isSpace()) ++i;
    if (digits.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0 && hexValue(i + 2) >= 0) i += 2;
    if (hexValue(i) < 0) return QColor();
    quint32 value = 0;
    for (int v; (v = hexValue(i)) >= 0; ++i) value = value * 16 + quint32(v);
    return colorWithRGBHex(value);
}

QColor CGColorAdditions::colorWithRGBHex(quint32 hex) {
    const float r = float((hex >> 16) & 0xff) / 255.0f;
    const float g = float((hex >> 8) & 0xff) / 255.0f;
    const float b = float(hex & 0xff) / 255.0f;
    return QColor::fromRgbF(r, g, b, 1.0f);
}
