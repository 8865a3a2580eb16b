/*
 * Draws paths, gradients, images and text into a QImage through QPainter, with y running up and a
 * stack of graphics states for transform, colours, clip and shadow. Path calls map their points
 * through the transform in force at that moment and collect them in path_, in device space.
 * Painting calls work in user space and hand a small drawing step to Impl::paint, which sets up a
 * painter from the top state and adds the shadow. fillPath, strokePath and clip use up the path,
 * so it is built anew for each. The path and the text matrix lie outside the state stack.
 */
#include "platform/GraphicsContext.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
// 72 dots per inch: one typographic point is one unit of user space, as in Core Graphics.
constexpr int kDotsPerMeterAt72Dpi = 2835;

// One slot for the whole process, handed out by reference so that current, setCurrent and the
// destructor share it. It is not per thread and owns nothing.
GraphicsContext*& currentSlot() {
    static GraphicsContext* slot = nullptr;
    return slot;
}

// Picks the Qt mode for each blend mode. The switch has no default, so a compiler can warn about a
// new BlendMode left out; the return after it serves values outside the enumeration.
QPainter::CompositionMode compositionFor(BlendMode m) {
    switch (m) {
    case BlendMode::Normal: return QPainter::CompositionMode_SourceOver;
    case BlendMode::Multiply: return QPainter::CompositionMode_Multiply;
    case BlendMode::Screen: return QPainter::CompositionMode_Screen;
    case BlendMode::Overlay: return QPainter::CompositionMode_Overlay;
    case BlendMode::Darken: return QPainter::CompositionMode_Darken;
    case BlendMode::Lighten: return QPainter::CompositionMode_Lighten;
    case BlendMode::ColorDodge: return QPainter::CompositionMode_ColorDodge;
    case BlendMode::ColorBurn: return QPainter::CompositionMode_ColorBurn;
    case BlendMode::SoftLight: return QPainter::CompositionMode_SoftLight;
    case BlendMode::HardLight: return QPainter::CompositionMode_HardLight;
    case BlendMode::Difference: return QPainter::CompositionMode_Difference;
    case BlendMode::Exclusion: return QPainter::CompositionMode_Exclusion;
    case BlendMode::Clear: return QPainter::CompositionMode_Clear;
    case BlendMode::Copy: return QPainter::CompositionMode_Source;
    case BlendMode::SourceIn: return QPainter::CompositionMode_SourceIn;
    case BlendMode::SourceOut: return QPainter::CompositionMode_SourceOut;
    case BlendMode::SourceAtop: return QPainter::CompositionMode_SourceAtop;
    case BlendMode::DestinationOver: return QPainter::CompositionMode_DestinationOver;
    case BlendMode::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    case BlendMode::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    case BlendMode::DestinationAtop: return QPainter::CompositionMode_DestinationAtop;
    case BlendMode::XOR: return QPainter::CompositionMode_Xor;
    case BlendMode::PlusLighter: return QPainter::CompositionMode_Plus;
    // Qt has no plus-darker mode; Darken is used for it.
    case BlendMode::PlusDarker: return QPainter::CompositionMode_Darken;
    // Qt has no hue/saturation/colour/luminosity modes: they draw as normal.
    case BlendMode::Hue:
    case BlendMode::Saturation:
    case BlendMode::Color:
    case BlendMode::Luminosity: return QPainter::CompositionMode_SourceOver;
    }
    return QPainter::CompositionMode_SourceOver;
}

// Three box-blur passes in each direction approximate a Gaussian blur.
void boxBlurPass(std::vector<float>& a, int w, int h, int radius, bool horizontal) {
    if (radius <= 0) return;
    const int len = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    std::vector<float> line(len), out(len);
    // The divisor stays the full window even at the ends, where pixels beyond the line count as 0,
    // so the blur fades out at the bitmap's edge.
    const float norm = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < len; ++i) line[i] = horizontal ? a[size_t(l) * w + i] : a[size_t(i) * w + l];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            if (i >= 0 && i < len) sum += line[i];
        for (int i = 0; i < len; ++i) {
            out[i] = sum * norm;
            // After pixel i is written the window moves on by one: pixel i + radius + 1 enters and
            // i - radius leaves.
            const int add = i + radius + 1, drop = i - radius;
            if (add < len) sum += line[add];
            if (drop >= 0) sum -= line[drop];
        }
        for (int i = 0; i < len; ++i) (horizontal ? a[size_t(l) * w + i] : a[size_t(i) * w + l]) = out[i];
    }
}

// Takes the alpha of the layer, blurs it and paints it in the shadow's colour, at the layer's
// size. The rows are read as QRgb, so the layer must have a 32-bit format.
QImage blurredShadow(const QImage& layer, const QColor& color, double blur) {
    const int w = layer.width(), h = layer.height();
    std::vector<float> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = float(qAlpha(row[x])) / 255.0f;
    }
    // The blur value counts as twice the box radius: 4 gives radius 2, a window of 5 pixels. A
    // blur below 1 rounds to radius 0, and the shadow keeps hard edges.
    const int radius = int(std::lround(blur / 2.0));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, w, h, radius, true);
        boxBlurPass(alpha, w, h, radius, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const double r = color.redF(), g = color.greenF(), b = color.blueF(), ca = color.alphaF();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The format is premultiplied, so each colour is scaled by the final alpha. Pure red
            // of alpha 0.5 over full coverage gives red 128 and alpha 128.
            const double a = std::clamp(double(alpha[size_t(y) * w + x]) * ca, 0.0, 1.0);
            row[x] = qRgba(int(std::lround(r * a * 255)), int(std::lround(g * a * 255)), int(std::lround(b * a * 255)),
                           int(std::lround(a * 255)));
        }
    }
    return out;
}

// Many windows draw the same picture with the same shadow (every tab of a
// theme): the blurred shadow of a layer is kept for the few layers drawn
// last, found by their pixels, so each is blurred once.
QImage shadowOf(const QImage& layer, const QColor& color, double blur) {
    struct Entry {
        QImage layer;
        QRgb color;
        double blur;
        QImage shadow;
    };
    // The list is shared by all contexts, so the mutex guards each access. It is free during the
    // blur itself, so two threads may blur the same layer at once and both store it.
    static QMutex mutex;
    static std::list<Entry> recent;
    constexpr size_t kKept = 16;
    constexpr qint64 kMostPixels = 256 * 256;
    // Larger layers are blurred each time and not stored, which bounds the memory held: 256 by 256
    // is still kept, 400 by 200 (80000 pixels) is not.
    if (qint64(layer.width()) * layer.height() > kMostPixels) return blurredShadow(layer, color, blur);
    const QRgb rgba = color.rgba();
    {
        QMutexLocker lock(&mutex);
        for (auto it = recent.begin(); it != recent.end(); ++it) {
            if (it->color != rgba || it->blur != blur || it->layer != layer) continue;
            // Moves the hit to the front without copying it, so the entry dropped from the back is
            // the one unused for longest.
            recent.splice(recent.begin(), recent, it);
            return it->shadow;
        }
    }
    QImage shadow = blurredShadow(layer, color, blur);
    QMutexLocker lock(&mutex);
    recent.push_front(Entry{layer, rgba, blur, shadow});
    if (recent.size() > kKept) recent.pop_back();
    return shadow;
}

// Qt keeps one stop per location; two stops at one location make a hard step
// in Core Graphics, so the second is moved a hair further along.
QGradientStops usableStops(const QGradientStops& in) {
    // Sorts the stops, clamps them to 0 to 1 and makes the locations strictly rising: 0.5 and 0.5
    // become 0.5 and 0.500001. The sort is stable, so of two stops at one place the first given
    // stays the colour before the step.
    QGradientStops s = in;
    std::stable_sort(s.begin(), s.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    constexpr double eps = 1e-6;
    for (qsizetype i = 0; i < s.size(); ++i) {
        s[i].first = std::clamp(s[i].first, 0.0, 1.0);
        if (i > 0 && s[i].first <= s[i - 1].first) s[i].first = s[i - 1].first + eps;
    }
    // Pushing stops along can carry the last one past 1; it is then set to 1 and those before it
    // are moved back: 1 and 1 become 0.999999 and 1.
    if (!s.isEmpty() && s.last().first > 1.0) {
        s.last().first = 1.0;
        for (qsizetype i = s.size() - 2; i >= 0 && s[i].first >= s[i + 1].first; --i) s[i].first = s[i + 1].first - eps;
    }
    return s;
}

} // namespace

// One level of the state stack. saveGState copies it whole, so a field added here is saved and
// restored without further code.
struct GraphicsContext::State {
    // User space to device space with y up; the flip to bitmap rows is added when painting.
    QTransform ctm;
    QColor fill = Qt::black;
    QColor stroke = Qt::black;
    double lineWidth = 1.0;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double alpha = 1.0;
    BlendMode blend = BlendMode::Normal;
    bool antialias = true;
    // In device units: the transform does not scale or turn it.
    Size shadowOffset;
    double shadowBlur = 0;
    QColor shadowColor;               // invalid: no shadow
    // Unset means no clipping. Being in device space, it is not moved by later transform changes.
    std::optional<QPainterPath> clip; // device space, y up
};

// Holds the bitmap and the state stack. Since target may point at own, an Impl must not be copied
// or moved; the context keeps it on the heap.
struct GraphicsContext::Impl {
    QImage own;
    QImage* target = nullptr;
    // Starts with one state, and restoreGState never removes the last, so s() has one to return.
    std::vector<State> stack{State{}};

    State& s() { return stack.back(); }
    const State& s() const { return stack.back(); }
    // Turns y up into bitmap rows: with height 100, y 10 becomes 90.
    QTransform flip() const { return QTransform(1, 0, 0, -1, 0, target->height()); }

    void preparePainter(QPainter& p, bool forLayer) const {
        p.setRenderHint(QPainter::Antialiasing, s().antialias);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setRenderHint(QPainter::TextAntialiasing, s().antialias);
        // A shadow's layer is drawn plain; clip, alpha and blend mode apply later, when the layer
        // is put on the target.
        if (forLayer) return;
        if (s().clip) {
            // The clip is in device space, so it is set under the flip alone. Qt keeps it in place
            // when the caller then changes the transform.
            p.setTransform(flip());
            p.setClipPath(*s().clip);
        }
        p.setOpacity(s().alpha);
        p.setCompositionMode(compositionFor(s().blend));
    }

    // Runs a drawing step in user space (painter transform ctm then flip),
    // with clip, alpha, blend mode and shadow of the graphics state.
    void paint(const std::function<void(QPainter&)>& draw, bool allowShadow = true) {
        const State& st = s();
        const bool shadow = allowShadow && st.shadowColor.isValid() && st.shadowColor.alpha() > 0;
        if (!shadow) {
            QPainter p(target);
            preparePainter(p, false);
            p.setTransform(st.ctm * flip());
            draw(p);
            return;
        }
        QImage layer(target->size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            preparePainter(p, true);
            p.setTransform(st.ctm * flip());
            draw(p);
        }
        // Made from the finished layer, so overlapping parts of one drawing step cast a single
        // shadow. It is drawn first and the layer over it.
        const QImage sh = shadowOf(layer, st.shadowColor, st.shadowBlur);
        QPainter p(target);
        preparePainter(p, false);
        p.setTransform(QTransform());
        // Device offsets are y up; the bitmap's rows run downwards.
        p.drawImage(QPointF(st.shadowOffset.width, -st.shadowOffset.height), sh);
        p.drawImage(QPointF(0, 0), layer);
    }
};

GraphicsContext::GraphicsContext(int pixelWidth, int pixelHeight) : d_(std::make_unique<Impl>()) {
    d_->own = QImage(std::max(0, pixelWidth), std::max(0, pixelHeight), QImage::Format_ARGB32_Premultiplied);
    d_->own.fill(Qt::transparent);
    d_->own.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    d_->own.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    d_->target = &d_->own;
}

// Draws into the caller's image, which must outlive the context. An image in another format is
// converted in place, so the caller sees its format change. Null leaves the context on its own
// empty image.
GraphicsContext::GraphicsContext(QImage* target) : d_(std::make_unique<Impl>()) {
    if (!target) {
        d_->target = &d_->own;
        return;
    }
    if (target->format() != QImage::Format_ARGB32_Premultiplied)
        *target = target->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    target->setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    target->setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    d_->target = target;
}

GraphicsContext::~GraphicsContext() {
    // Keeps current() from returning a context that is gone.
    if (currentSlot() == this) currentSlot() = nullptr;
}

int GraphicsContext::width() const { return d_->target->width(); }
int GraphicsContext::height() const { return d_->target->height(); }
const QImage& GraphicsContext::bitmap() const { return *d_->target; }
// A deep copy, unlike bitmap(): later drawing does not change it.
QImage GraphicsContext::makeImage() const { return d_->target->copy(); }

void GraphicsContext::saveGState() { d_->stack.push_back(d_->s()); }
void GraphicsContext::restoreGState() {
    // The bottom state stays, so an unmatched restore does nothing.
    if (d_->stack.size() > 1) d_->stack.pop_back();
}

void GraphicsContext::translateCTM(double tx, double ty) {
    // The new step goes in front, so it acts on user coordinates before the older transform: after
    // a scale by 2, a translation by 10 moves the device point by 20.
    d_->s().ctm = QTransform::fromTranslate(tx, ty) * d_->s().ctm;
}
void GraphicsContext::scaleCTM(double sx, double sy) { d_->s().ctm = QTransform::fromScale(sx, sy) * d_->s().ctm; }
void GraphicsContext::rotateCTM(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    // Positive angles turn counter-clockwise, y being up: a quarter turn takes (1, 0) to (0, 1).
    d_->s().ctm = QTransform(c, s, -s, c, 0, 0) * d_->s().ctm;
}
void GraphicsContext::concatCTM(const QTransform& t) { d_->s().ctm = t * d_->s().ctm; }
QTransform GraphicsContext::ctm() const { return d_->s().ctm; }

void GraphicsContext::setFillColor(const QColor& c) { d_->s().fill = c; }
void GraphicsContext::setStrokeColor(const QColor& c) { d_->s().stroke = c; }
QColor GraphicsContext::fillColor() const { return d_->s().fill; }
QColor GraphicsContext::strokeColor() const { return d_->s().stroke; }
void GraphicsContext::setLineWidth(double w) { d_->s().lineWidth = w; }
double GraphicsContext::lineWidth() const { return d_->s().lineWidth; }
void GraphicsContext::setLineCap(LineCap cap) { d_->s().cap = cap; }
void GraphicsContext::setLineJoin(LineJoin join) { d_->s().join = join; }
void GraphicsContext::setAlpha(double alpha) { d_->s().alpha = std::clamp(alpha, 0.0, 1.0); }
void GraphicsContext::setBlendMode(BlendMode mode) { d_->s().blend = mode; }
BlendMode GraphicsContext::blendMode() const { return d_->s().blend; }
void GraphicsContext::setShouldAntialias(bool on) { d_->s().antialias = on; }
void GraphicsContext::setShadow(Size offset, double blur, const QColor& color) {
    d_->s().shadowOffset = offset;
    d_->s().shadowBlur = std::max(0.0, blur);
    d_->s().shadowColor = color;
}
// An invalid colour marks the shadow as off; offset and blur stay but have no effect.
void GraphicsContext::clearShadow() { d_->s().shadowColor = QColor(); }

// ---- path ----

void GraphicsContext::beginPath() {
    path_ = QPainterPath();
    hasCurrentPoint_ = false;
}

void GraphicsContext::moveToPoint(double x, double y) {
    // Mapped at once, so a later change of the transform does not move points already added.
    path_.moveTo(d_->s().ctm.map(QPointF(x, y)));
    hasCurrentPoint_ = true;
}

void GraphicsContext::ensureCurrentPoint(double x, double y) {
    // A curve with no current point starts at its first control point.
    if (!hasCurrentPoint_) moveToPoint(x, y);
}

void GraphicsContext::addLineToPoint(double x, double y) {
    if (!hasCurrentPoint_) return moveToPoint(x, y);
    path_.lineTo(d_->s().ctm.map(QPointF(x, y)));
}

void GraphicsContext::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    ensureCurrentPoint(c1x, c1y);
    const QTransform& m = d_->s().ctm;
    path_.cubicTo(m.map(QPointF(c1x, c1y)), m.map(QPointF(c2x, c2y)), m.map(QPointF(x, y)));
}

void GraphicsContext::addQuadCurveToPoint(double cx, double cy, double x, double y) {
    ensureCurrentPoint(cx, cy);
    const QTransform& m = d_->s().ctm;
    path_.quadTo(m.map(QPointF(cx, cy)), m.map(QPointF(x, y)));
}

// Adds an arc as cubic curves, in the direction given by the sign of sweep. With connect and a
// current point a line leads to its start; otherwise a new subpath begins. Points are computed in
// user space and then mapped, so a transform can turn the circle into an ellipse.
void GraphicsContext::appendArc(double cx, double cy, double r, double a0, double sweep, bool connect) {
    const QTransform& m = d_->s().ctm;
    auto at = [&](double a) { return QPointF(cx + r * std::cos(a), cy + r * std::sin(a)); };
    const QPointF start = m.map(at(a0));
    if (connect && hasCurrentPoint_) path_.lineTo(start);
    else path_.moveTo(start);
    hasCurrentPoint_ = true;
    if (sweep == 0 || r == 0) return;
    // A curve covers at most a quarter turn. The small subtraction keeps rounding from adding a
    // piece: a full turn gives 4, not 5.
    const int n = std::max(1, int(std::ceil(std::abs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / n;
    // Length of the control handles as a share of the radius: about 0.5523 for a quarter turn. It
    // is negative for a clockwise sweep, which turns both handles round.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < n; ++i) {
        const double a = a0 + step * i, b = a + step;
        const QPointF p0 = at(a), p3 = at(b);
        const QPointF p1 = p0 + QPointF(-std::sin(a), std::cos(a)) * (k * r);
        const QPointF p2 = p3 - QPointF(-std::sin(b), std::cos(b)) * (k * r);
        path_.cubicTo(m.map(p1), m.map(p2), m.map(p3));
    }
}

// Brings the angles to a sweep in the wanted direction. From 0 to pi/2, counter-clockwise sweeps
// pi/2 and clockwise -3pi/2. A difference of a full turn or more in that direction draws one full
// circle; equal angles add no curve.
void GraphicsContext::addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise) {
    const double diff = endAngle - startAngle;
    double sweep;
    if (!clockwise) {
        if (diff >= 2 * kPi) sweep = 2 * kPi;
        else {
            sweep = std::fmod(diff, 2 * kPi);
            if (sweep < 0) sweep += 2 * kPi;
        }
    } else {
        if (diff <= -2 * kPi) sweep = -2 * kPi;
        else {
            sweep = std::fmod(diff, 2 * kPi);
            if (sweep > 0) sweep -= 2 * kPi;
        }
    }
    appendArc(x, y, radius, startAngle, sweep, true);
}

// Rounds the corner at (x1, y1) between the line from the current point and the line to (x2, y2).
// From (0, 0) with corner (10, 0), end (10, 10) and radius 5, the tangent points are (5, 0) and
// (10, 5) and the centre is (5, 5). The path ends at the second tangent point, not at (x2, y2).
void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    if (!hasCurrentPoint_) return moveToPoint(x1, y1);
    const Point p0 = pathCurrentPoint();
    const double v1x = p0.x - x1, v1y = p0.y - y1, v2x = x2 - x1, v2y = y2 - y1;
    const double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    if (l1 == 0 || l2 == 0 || radius <= 0) return addLineToPoint(x1, y1);
    const double u1x = v1x / l1, u1y = v1y / l1, u2x = v2x / l2, u2y = v2y / l2;
    const double cosT = std::clamp(u1x * u2x + u1y * u2y, -1.0, 1.0);
    const double theta = std::acos(cosT);
    // At an angle of 0 or pi the two lines lie along each other, and the divisions below would be
    // by about zero.
    if (theta < 1e-9 || std::abs(kPi - theta) < 1e-9) return addLineToPoint(x1, y1);
    const double t = radius / std::tan(theta / 2);
    const double t1x = x1 + u1x * t, t1y = y1 + u1y * t;
    const double t2x = x1 + u2x * t, t2y = y1 + u2y * t;
    double bx = u1x + u2x, by = u1y + u2y;
    const double bl = std::hypot(bx, by);
    bx /= bl;
    by /= bl;
    const double dist = radius / std::sin(theta / 2);
    const double cx = x1 + bx * dist, cy = y1 + by * dist;
    const double a0 = std::atan2(t1y - cy, t1x - cx), a1 = std::atan2(t2y - cy, t2x - cx);
    // The arc inside a corner is less than a half turn, so the difference is brought within pi
    // either way.
    double sweep = a1 - a0;
    while (sweep > kPi) sweep -= 2 * kPi;
    while (sweep < -kPi) sweep += 2 * kPi;
    appendArc(cx, cy, radius, a0, sweep, true);
}

void GraphicsContext::closePath() {
    if (hasCurrentPoint_) path_.closeSubpath();
}

void GraphicsContext::addRect(const Rect& r) {
    moveToPoint(r.minX(), r.minY());
    addLineToPoint(r.maxX(), r.minY());
    addLineToPoint(r.maxX(), r.maxY());
    addLineToPoint(r.minX(), r.maxY());
    closePath();
}

void GraphicsContext::addEllipseInRect(const Rect& r) {
    // A unit circle mapped onto the rectangle, starting at (max X, mid Y), counter-clockwise.
    saveGState();
    translateCTM(r.midX(), r.midY());
    scaleCTM(r.width() / 2, r.height() / 2);
    appendArc(0, 0, 1, 0, 2 * kPi, false);
    closePath();
    // The path lies outside the state, so the ellipse stays in it while the borrowed transform
    // goes.
    restoreGState();
}

void GraphicsContext::addPath(const QPainterPath& userPath) {
    path_.addPath(d_->s().ctm.map(userPath));
    hasCurrentPoint_ = !path_.isEmpty();
}

bool GraphicsContext::isPathEmpty() const { return path_.isEmpty(); }

Point GraphicsContext::pathCurrentPoint() const {
    if (!hasCurrentPoint_) return {};
    bool ok = false;
    const QTransform inv = d_->s().ctm.inverted(&ok);
    // With a transform that has no inverse the device point is given back as it is.
    const QPointF p = ok ? inv.map(path_.currentPosition()) : path_.currentPosition();
    return {p.x(), p.y()};
}

QPainterPath GraphicsContext::path() const {
    bool ok = false;
    const QTransform inv = d_->s().ctm.inverted(&ok);
    return ok ? inv.map(path_) : QPainterPath();
}

// ---- painting ----

void GraphicsContext::paintPath(const QPainterPath& devicePath, bool fill, Qt::FillRule rule) {
    bool ok = false;
    const QTransform inv = d_->s().ctm.inverted(&ok);
    if (!ok) return; // a degenerate transform paints nothing
    // Back to user space, so that the pen is scaled and turned by the transform as well: under a
    // scale of 2 a width of 1 paints 2 pixels.
    QPainterPath user = inv.map(devicePath);
    user.setFillRule(rule);
    const State& st = d_->s();
    if (fill) {
        const QColor c = st.fill;
        d_->paint([&](QPainter& p) { p.fillPath(user, c); });
        return;
    }
    QPen pen(st.stroke, st.lineWidth);
    pen.setCapStyle(st.cap == LineCap::Butt ? Qt::FlatCap : st.cap == LineCap::Round ? Qt::RoundCap : Qt::SquareCap);
    pen.setJoinStyle(st.join == LineJoin::Miter   ? Qt::MiterJoin
                     : st.join == LineJoin::Round ? Qt::RoundJoin
                                                  : Qt::BevelJoin);
    pen.setMiterLimit(10.0 / 2.0); // Core Graphics' limit of 10 is a ratio to the full width
    d_->paint([&](QPainter& p) { p.strokePath(user, pen); });
}

void GraphicsContext::fillPath() {
    paintPath(path_, true, Qt::WindingFill);
    beginPath();
}
void GraphicsContext::eoFillPath() {
    paintPath(path_, true, Qt::OddEvenFill);
    beginPath();
}
void GraphicsContext::strokePath() {
    paintPath(path_, false, Qt::WindingFill);
    beginPath();
}

namespace {
QPainterPath rectPath(const Rect& r) {
    QPainterPath p;
    p.addRect(QRectF(r.minX(), r.minY(), r.width(), r.height()));
    return p;
}
} // namespace

// Mapped to device space because paintPath expects that; the current path is left alone.
void GraphicsContext::fillRect(const Rect& r) { paintPath(d_->s().ctm.map(rectPath(r)), true, Qt::WindingFill); }
void GraphicsContext::strokeRect(const Rect& r) { paintPath(d_->s().ctm.map(rectPath(r)), false, Qt::WindingFill); }

void GraphicsContext::clearRect(const Rect& r) {
    const QPainterPath user = rectPath(r);
    const BlendMode saved = d_->s().blend;
    // Clear mode is borrowed for this one step. The black only marks the area, and the shadow is
    // left out so that none appears round the hole.
    d_->s().blend = BlendMode::Clear;
    d_->paint([&](QPainter& p) { p.fillPath(user, Qt::black); }, false);
    d_->s().blend = saved;
}

void GraphicsContext::fillEllipseInRect(const Rect& r) {
    // fillPath empties the path, so the one being built is set aside and put back.
    const QPainterPath saved = path_;
    const bool had = hasCurrentPoint_;
    beginPath();
    addEllipseInRect(r);
    fillPath();
    path_ = saved;
    hasCurrentPoint_ = had;
}

void GraphicsContext::strokeLineSegment(Point a, Point b) {
    const QTransform& m = d_->s().ctm;
    QPainterPath p;
    p.moveTo(m.map(QPointF(a.x, a.y)));
    p.lineTo(m.map(QPointF(b.x, b.y)));
    paintPath(p, false, Qt::WindingFill);
}

// ---- clip ----

namespace {
// The clip can only shrink here; a wider one comes back through restoreGState.
void intersectClip(std::optional<QPainterPath>& clip, QPainterPath shape) {
    if (!clip) {
        clip = shape;
        return;
    }
    clip = clip->intersected(shape);
}
} // namespace

void GraphicsContext::clip() {
    QPainterPath p = path_;
    p.setFillRule(Qt::WindingFill);
    intersectClip(d_->s().clip, p);
    beginPath();
}

void GraphicsContext::eoClip() {
    QPainterPath p = path_;
    p.setFillRule(Qt::OddEvenFill);
    intersectClip(d_->s().clip, p);
    beginPath();
}

void GraphicsContext::clipToRect(const Rect& r) { intersectClip(d_->s().clip, d_->s().ctm.map(rectPath(r))); }

// The box is in user space: without a clip, a 100 by 50 bitmap under a scale of 2 gives 50 by 25.
// Under a rotation it can be larger than the clip.
Rect GraphicsContext::clipBoundingBox() const {
    QRectF dev = d_->s().clip ? d_->s().clip->boundingRect() : QRectF(0, 0, width(), height());
    bool ok = false;
    const QTransform inv = d_->s().ctm.inverted(&ok);
    if (!ok) return {};
    const QRectF u = inv.mapRect(dev);
    return Rect(u.x(), u.y(), u.width(), u.height());
}

// ---- gradients ----

void GraphicsContext::drawLinearGradient(const QGradientStops& stops, Point start, Point end, unsigned options) {
    bool ok = false;
    const QTransform inv = d_->s().ctm.inverted(&ok);
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double len = std::hypot(dx, dy);
    if (!ok || stops.isEmpty() || len == 0) return;
    // The band between the lines through the two ends, perpendicular to the
    // gradient's direction, made long enough to cross the whole bitmap.
    const QRectF userBounds = inv.mapRect(QRectF(0, 0, width(), height()));
    const QPointF centre = userBounds.center();
    // Larger than the distance from either end to the bitmap's corners, so the band's far sides
    // fall outside the bitmap.
    const double far = 4 * (std::hypot(userBounds.width(), userBounds.height()) +
                            std::hypot(start.x - centre.x(), start.y - centre.y()) +
                            std::hypot(end.x - centre.x(), end.y - centre.y()) + 1);
    const QPointF u(dx / len, dy / len), n(-dy / len, dx / len);
    QPointF a(start.x, start.y), b(end.x, end.y);
    // Without the options the band stops at the lines through start and end: from (0, 0) to (10,
    // 0) it covers x 0 to 10. An option extends its side, where pad spread continues the end
    // colour.
    if (options & GradientDrawsBeforeStart) a -= u * far;
    if (options & GradientDrawsAfterEnd) b += u * far;
    QPainterPath band;
    band.moveTo(a + n * far);
    band.lineTo(b + n * far);
    band.lineTo(b - n * far);
    band.lineTo(a - n * far);
    band.closeSubpath();
    QLinearGradient g(QPointF(start.x, start.y), QPointF(end.x, end.y));
    g.setStops(usableStops(stops));
    g.setSpread(QGradient::PadSpread);
    d_->paint([&](QPainter& p) { p.fillPath(band, QBrush(g)); });
}

void GraphicsContext::drawRadialGradient(const QGradientStops& stops, Point startCenter, double startRadius,
                                         Point endCenter, double endRadius, unsigned options) {
    if (stops.isEmpty() || startRadius < 0 || endRadius < 0) return;
    bool ok = false;
    const QTransform inv = d_->s().ctm.inverted(&ok);
    if (!ok) return;
    auto disk = [](double cx, double cy, double r) {
        QPainterPath p;
        p.addEllipse(QPointF(cx, cy), r, r);
        return p;
    };
    // The circles between the two ends sweep out the painted area.
    QPainterPath area;
    // A circle that keeps growing past the end, or backwards from the start, is taken to cover
    // everything; the whole bitmap is then painted.
    const bool afterFillsAll = (options & GradientDrawsAfterEnd) && endRadius >= startRadius;
    const bool beforeFillsAll = (options & GradientDrawsBeforeStart) && startRadius > endRadius;
    if (afterFillsAll || beforeFillsAll) {
        area.addRect(inv.mapRect(QRectF(0, 0, width(), height())).adjusted(-1, -1, 1, 1));
    } else {
        // Joins 33 disks from start to end into an approximation of the swept shape.
        const int steps = 32;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            area = area.united(disk(startCenter.x + (endCenter.x - startCenter.x) * t,
                                    startCenter.y + (endCenter.y - startCenter.y) * t,
                                    startRadius + (endRadius - startRadius) * t));
        }
        // Cuts out the smaller end disk unless its option asks for it: radii 5 to 20 around one
        // centre leave a ring.
        if (!(options & GradientDrawsBeforeStart) && startRadius <= endRadius)
            area = area.subtracted(disk(startCenter.x, startCenter.y, startRadius));
        if (!(options & GradientDrawsAfterEnd) && endRadius < startRadius)
            area = area.subtracted(disk(endCenter.x, endCenter.y, endRadius));
    }
    // The start circle is Qt's focal circle, at location 0; the end circle is at location 1.
    QRadialGradient g(QPointF(endCenter.x, endCenter.y), endRadius, QPointF(startCenter.x, startCenter.y), startRadius);
    g.setStops(usableStops(stops));
    g.setSpread(QGradient::PadSpread);
    d_->paint([&](QPainter& p) { p.fillPath(area, QBrush(g)); });
}

// ---- images and text ----

void GraphicsContext::drawImage(const Rect& r, const QImage& image) {
    if (image.isNull()) return;
    drawImageFromRect(r, image, QRectF(0, 0, image.width(), image.height()));
}

void GraphicsContext::drawImageFromRect(const Rect& r, const QImage& image, const QRectF& source) {
    if (image.isNull() || r.width() == 0 || r.height() == 0) return;
    // The image's top row goes to the rectangle's max Y: flip within the rectangle.
    const QTransform local(1, 0, 0, -1, 0, 2 * r.minY() + r.height());
    const QRectF target(r.minX(), r.minY(), r.width(), r.height());
    d_->paint([&](QPainter& p) {
        // local comes first in the product, so it acts in user space before the transform. For a
        // rectangle from y 10 to 30 it swaps 10 and 30, and the image, laid out y down, stands
        // upright.
        p.setTransform(local * p.transform());
        p.drawImage(target, image, source);
    });
}

void GraphicsContext::setTextMatrix(const QTransform& m) { textMatrix_ = m; }
QTransform GraphicsContext::textMatrix() const { return textMatrix_; }

void GraphicsContext::drawTextAtBaseline(const QString& text, Point baselineOrigin, const QFont& font) {
    if (text.isEmpty()) return;
    // Qt lays glyphs out y down; glyph space is y up, then the text matrix,
    // then the text position in user space.
    const QTransform local = QTransform(1, 0, 0, -1, 0, 0) * textMatrix_ *
                             QTransform::fromTranslate(baselineOrigin.x, baselineOrigin.y);
    // Text takes the fill colour, not the stroke colour.
    const QColor color = d_->s().fill;
    d_->paint([&](QPainter& p) {
        p.setTransform(local * p.transform());
        p.setFont(font);
        p.setPen(color);
        p.drawText(QPointF(0, 0), text);
    });
}

void GraphicsContext::drawGlyphRun(const QGlyphRun& run) {
    if (run.glyphIndexes().isEmpty()) return;
    // Placed as in drawTextAtBaseline, but from textPosition_, which this call does not move on.
    const QTransform local = QTransform(1, 0, 0, -1, 0, 0) * textMatrix_ *
                             QTransform::fromTranslate(textPosition_.x, textPosition_.y);
    const QColor color = d_->s().fill;
    d_->paint([&](QPainter& p) {
        p.setTransform(local * p.transform());
        p.setPen(color);
        p.drawGlyphRun(QPointF(0, 0), run);
    });
}

// origin is the bottom of the line, so the baseline lies the font's descent above it: y 100 with a
// descent of 3 gives 103. The probe image has the bitmap's 72 dots per inch, so the descent comes
// out in user units.
void GraphicsContext::drawText(const QString& text, Point origin, const QFont& font) {
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    probe.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    const QFontMetricsF fm(font, &probe);
    drawTextAtBaseline(text, {origin.x, origin.y + fm.descent()}, font);
}

GraphicsContext* GraphicsContext::current() { return currentSlot(); }
// Only the pointer is stored; the caller keeps ownership, and null leaves no current context.
void GraphicsContext::setCurrent(GraphicsContext* context) { currentSlot() = context; }

} // namespace platform
