#pragma once
// Points, sizes, rectangles and insets in doubles, in the system's own
// coordinates (global points, origin at the bottom left of the primary screen,
// y up), with the platform's text forms "{x, y}", "{w, h}" and "{{x, y}, {w, h}}".
#include <QString>
#include <algorithm>

namespace platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() &&
               o.minY() < maxY();
    }
    Rect intersected(const Rect& o) const;
    Rect united(const Rect& o) const;
    Rect insetBy(double dx, double dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }
    bool operator==(const Rect&) const = default;
};

// Text forms as the platform writes them ("%g"-style shortest numbers).
QString stringFromPoint(Point p);
QString stringFromSize(Size s);
QString stringFromRect(const Rect& r);

// Reading takes the numbers of the text in order, whatever stands between
// them; a number that is missing or unreadable gives 0.
Point pointFromString(const QString& s);
Size sizeFromString(const QString& s);
Rect rectFromString(const QString& s);

} // namespace platform
