#include "platform/Geometry.h"

#include <charconv>
#include <cmath>
#include <system_error>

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
// The numbers are read in the C form whatever the process locale (the
// application object takes the user's locale, where "0,5" may be the decimal
// form), as the text form of geometry is the platform's, not the user's.
void scanNumbers(const QString& s, double* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    const QByteArray text = s.toLatin1();
    const char* p = text.constData();
    const char* end = p + text.size();
    auto digit = [end](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
    int found = 0;
    while (p < end && found < count) {
        // A number starts with a digit, or with a sign or point before one.
        const char* start = p;
        if (*start == '+' && (digit(start + 1) || (start + 1 < end && start[1] == '.' && digit(start + 2)))) ++start;
        const bool startsNumber = digit(start) || ((*start == '-' || *start == '.') &&
                                                   (digit(start + 1) || (*start == '-' && start + 1 < end &&
                                                                         start[1] == '.' && digit(start + 2))));
        if (!startsNumber) {
            ++p;
            continue;
        }
        double v = 0;
        const std::from_chars_result r = std::from_chars(start, end, v, std::chars_format::general);
        if (r.ptr == start) {
            ++p;
            continue;
        }
        // Out of range or not finite: the number counts as unreadable.
        out[found++] = r.ec == std::errc() && std::isfinite(v) ? v : 0;
        p = r.ptr;
    }
}

} // namespace

QString stringFromPoint(Point p) { return QStringLiteral("{%1, %2}").arg(num(p.x), num(p.y)); }
QString stringFromSize(Size s) { return QStringLiteral("{%1, %2}").arg(num(s.width), num(s.height)); }
QString stringFromRect(const Rect& r) {
    return QStringLiteral("{%1, %2}").arg(stringFromPoint(r.origin), stringFromSize(r.size));
}

Point pointFromString(const QString& s) {
    double v[2];
    scanNumbers(s, v, 2);
    return {v[0], v[1]};
}
Size sizeFromString(const QString& s) {
    double v[2];
    scanNumbers(s, v, 2);
    return {v[0], v[1]};
}
Rect rectFromString(const QString& s) {
    double v[4];
    scanNumbers(s, v, 4);
    return Rect(v[0], v[1], v[2], v[3]);
}

} // namespace platform
