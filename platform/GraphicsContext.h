#pragma once
// A Core Graphics style drawing context on top of QPainter.
//
// Usage:
//     platform::GraphicsContext ctx(200, 100);          // bitmap, 200 x 100 pixels, transparent
//     ctx.scaleCTM(2, 2);                                // points -> pixels (scale 2)
//     ctx.setFillColor(Qt::red);
//     ctx.fillRect({0, 0, 10, 10});                      // the bottom-left corner of the bitmap
//     ctx.beginPath(); ctx.addEllipseInRect({20, 10, 30, 30}); ctx.strokePath();
//     QImage picture = ctx.makeImage();                  // upright picture, row 0 is the top
//
// Coordinates are y up with the origin at the bottom left of the bitmap, as in
// Core Graphics bitmap contexts. translateCTM/scaleCTM/rotateCTM/concatCTM
// concatenate onto the current transform (the new transform applies first,
// then the old CTM), so the usual "translate, then scale, then draw" order
// behaves as it does in Core Graphics. Points added to the current path are
// mapped through the CTM in force when they are added; strokes use the line
// width in the user space in force when stroking. saveGState/restoreGState
// keep the CTM, clip, colours, line width, alpha, blend mode and shadow. The
// current path is not part of the graphics state.
//
// Shadows take their offset in device (bitmap) pixels, y up, and a blur
// radius in pixels. Gradients paint only between their ends unless
// GradientDrawsBeforeStart / GradientDrawsAfterEnd are given. drawImage draws
// a QImage upright into a rectangle. Text is laid out at 72 dots per inch, so
// a font of n points is n units of user space.
//
// GraphicsContext::current() is the process-wide "current graphics context"
// slot that drawing code without a context argument draws into (the platform's
// NSGraphicsContext currentContext). The slot does not own the context.
#include "platform/Geometry.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QGradient>
#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <QVector>
#include <memory>

namespace platform {

// Blend modes with Core Graphics' numbering. Qt has no hue, saturation,
// colour or luminosity modes (they draw as Normal); PlusDarker draws as Darken.
enum class BlendMode : int {
    Normal = 0,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    XOR,
    PlusDarker,
    PlusLighter
};

// Options of drawLinearGradient/drawRadialGradient (kCGGradientDrawsBeforeStartLocation, ...AfterEndLocation).
enum GradientDrawingOption : unsigned {
    GradientDrawsBeforeStart = 1u << 0,
    GradientDrawsAfterEnd = 1u << 1,
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

class GraphicsContext {
public:
    // A bitmap context of its own: ARGB32 premultiplied, fully transparent.
    GraphicsContext(int pixelWidth, int pixelHeight);
    // A bitmap context drawing into an existing image (not owned; it must
    // outlive the context and keep its size). The image is converted to
    // ARGB32 premultiplied when it has another format.
    explicit GraphicsContext(QImage* target);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    int width() const;
    int height() const;
    // The bitmap as it stands (row 0 is the top row, as QImage has it).
    const QImage& bitmap() const;
    // A copy of the bitmap (CGBitmapContextCreateImage).
    QImage makeImage() const;

    // Graphics state.
    void saveGState();
    void restoreGState();

    // Current transform (user space -> device space, both y up).
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    void concatCTM(const QTransform& t);
    QTransform ctm() const;

    void setFillColor(const QColor& c);
    void setStrokeColor(const QColor& c);
    QColor fillColor() const;
    QColor strokeColor() const;
    void setLineWidth(double w);
    double lineWidth() const;
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode);
    BlendMode blendMode() const;
    void setShouldAntialias(bool on);
    // Shadow: offset in device pixels (y up), blur radius in pixels; an
    // invalid or fully transparent colour turns the shadow off.
    void setShadow(Size offset, double blur, const QColor& color = QColor(0, 0, 0, 85));
    void clearShadow();

    // Current path.
    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void addQuadCurveToPoint(double cx, double cy, double x, double y);
    // Arc of a circle about (x, y); angles in radians, counter-clockwise in y-up
    // space unless clockwise. A line joins the current point to the arc's start.
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    // Arc tangent to the lines current point -> (x1, y1) and (x1, y1) -> (x2, y2).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void closePath();
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    // Adds a path given in user space.
    void addPath(const QPainterPath& userPath);
    bool isPathEmpty() const;
    // The current point in user space ((0, 0) without one).
    Point pathCurrentPoint() const;
    // The current path in user space / in device space (y up).
    QPainterPath path() const;
    QPainterPath devicePath() const { return path_; }

    // Painting (the path operations consume the current path).
    void fillPath();
    void eoFillPath();
    void strokePath();
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void clearRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);
    void strokeLineSegment(Point a, Point b);

    // Clipping (intersects the clip with the current path, which is consumed).
    void clip();
    void eoClip();
    void clipToRect(const Rect& r);
    // The clip's bounding box in user space (the whole bitmap without a clip).
    Rect clipBoundingBox() const;

    // Gradients: stops are (location 0..1, colour).
    void drawLinearGradient(const QGradientStops& stops, Point start, Point end, unsigned options = 0);
    void drawRadialGradient(const QGradientStops& stops, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, unsigned options = 0);

    // Draws the whole image scaled into the rectangle, upright.
    void drawImage(const Rect& r, const QImage& image);
    // Draws the part `source` (pixels of the image, y down as QImage has it) into r, upright.
    void drawImageFromRect(const Rect& r, const QImage& image, const QRectF& source);

    // Text matrix (glyph space -> user space, as CGContextSetTextMatrix; not
    // part of the graphics state). Identity draws upright text in y-up user
    // space; in a flipped user space (y down) set a scale of (1, -1).
    void setTextMatrix(const QTransform& m);
    QTransform textMatrix() const;

    // Text position (CGContextSetTextPosition): where glyph runs are drawn,
    // in user space; not part of the graphics state.
    void setTextPosition(Point p) { textPosition_ = p; }
    Point textPosition() const { return textPosition_; }
    // Draws positioned glyphs (positions relative to the baseline origin, y
    // down as Qt lays them out) at the text position, through the text
    // matrix, in the fill colour.
    void drawGlyphRun(const QGlyphRun& run);

    // Text: draws text whose line box has its bottom-left corner at
    // `origin` (baseline at origin.y + descent), in the fill colour.
    void drawText(const QString& text, Point origin, const QFont& font);
    // Draws text with its baseline starting at `baselineOrigin`.
    void drawTextAtBaseline(const QString& text, Point baselineOrigin, const QFont& font);

    // The process-wide current context slot (not owning). A context clears
    // the slot when it is destroyed while current.
    static GraphicsContext* current();
    static void setCurrent(GraphicsContext* context);
    // Expires when the context is destroyed: holders of a plain pointer to a
    // context they do not own check it before use.
    std::weak_ptr<const void> liveness() const { return alive_; }

private:
    struct State;
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
    QPainterPath path_; // device space, y up
    bool hasCurrentPoint_ = false;
    QTransform textMatrix_;
    Point textPosition_;
    void ensureCurrentPoint(double x, double y);
    void appendArc(double cx, double cy, double r, double a0, double sweep, bool connect);
    void paintPath(const QPainterPath& devicePath, bool fill, Qt::FillRule rule);
};

} // namespace platform
