#include "platform/Geometry.h"

#include <QLocale>
#include <cmath>

namespace platform {

Rect Rect::intersected(const Rect& o) const {
    const double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    if (x1 <= x0 || y1 <= y0) return Rect();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::united(const Rect& o) const {
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    const double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
    const double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {

// The platform writes geometry with "%.*g" and 15 significant digits.
QString num(double v) { return QString::asprintf("%.*g", 15, v); }

// Reads the numbers of a text in order; anything between them is skipped.
void scanNumbers(const QString& s, double* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    const QByteArray text = s.toLatin1();
    const char* p = text.constData();
    const char* end = p + text.size();
    int found = 0;
    while (p < end && found < count) {
        const bool startsNumber = (*p >= '0' && *p <= '9') ||
            ((*p == '-' || *p == '+' || *p == '.') && p + 1 < end &&
             ((p[1] >= '0' && p[1] <= '9') || (p[1] == '.' && p + 2 < end && p[2] >= '0' && p[2] <= '9')));
        if (!startsNumber) { ++p; continue; }
        char* stop = nullptr;
        const double v = std::strtod(p, &stop);
        if (stop == p) { ++p; continue; }
        out[found++] = std::isfinite(v) ? v : 0;
        p = stop;
    }
}

} // namespace

QString stringFromPoint(Point p) { return QStringLiteral("{%1, %2}").arg(num(p.x), num(p.y)); }
QString stringFromSize(Size s) { return QStringLiteral("{%1, %2}").arg(num(s.width), num(s.height)); }
QString stringFromRect(const Rect& r) {
    return QStringLiteral("{%1, %2}").arg(stringFromPoint(r.origin), stringFromSize(r.size));
}

Point pointFromString(const QString& s) { double v[2]; scanNumbers(s, v, 2); return {v[0], v[1]}; }
Size sizeFromString(const QString& s) { double v[2]; scanNumbers(s, v, 2); return {v[0], v[1]}; }
Rect rectFromString(const QString& s) { double v[4]; scanNumbers(s, v, 4); return Rect(v[0], v[1], v[2], v[3]); }

} // namespace platform
