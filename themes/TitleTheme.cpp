/*
 * Measures and draws the folder tabs in two types: 0 is the normal tab, painted from shapes, and 1
 * is the mini tab, built from a stretched picture. Both are laid out by length along the screen
 * edge and thickness away from it, and a transform turns that layout for the left and right edges.
 * sizeForAnchor() adds fixed margins to the measured title, and the drawing methods take matching
 * margins off the length before truncating, so the numbers on both sides have to change together.
 */
#include "themes/TitleTheme.h"

#include "framework/DrawUtils.h"
#include "framework/UIImage.h"
#include "platform/GraphicsContext.h"
#include "platform/Resources.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace tabdrawing {

// A missing, non-numeric or out-of-range value counts as 0, no label, which keeps the number a
// valid index into kLabelColors.
qint64 labelNumber(const QVariantMap& userInfo) {
    bool ok = false;
    const qint64 n = userInfo.value(kThemeLabelColorKey).toLongLong(&ok);
    return ok && n >= 0 && n <= 7 ? n : 0;
}

// The inverse of the swap in sizeForAnchor(): a rect 24 wide and 120 high at the left edge has
// length 120 and thickness 24.
void lengthAndThickness(EdgeAnchor anchor, double width, double height, double* length, double* thickness) {
    const bool horizontal = IsTopOrBottomAnchor(anchor);
    *length = horizontal ? width : height;
    *thickness = horizontal ? height : width;
}

platform::Size sizeForAnchor(EdgeAnchor anchor, double length, double thickness) {
    // Narrowing to float first drops tiny rounding noise: 100.00000001 becomes 100 and not 101,
    // while 120.3 still becomes 121.
    const double l = std::ceil(static_cast<float>(length));
    const double t = std::ceil(static_cast<float>(thickness));
    return IsTopOrBottomAnchor(anchor) ? platform::Size{l, t} : platform::Size{t, l};
}

// Afterwards x runs along the edge. For left and right, y = 0 lies on the screen edge: with height
// 120 at the left, (0, 0) lands at (0, 120) and (120, 0) at (0, 0). The transform is added to the
// current one, so the caller must save and restore the state around it.
void applyDrawingSpace(platform::GraphicsContext& context, EdgeAnchor anchor, double width, double height,
                       bool flipTop) {
    switch (anchor) {
    case EdgeAnchorTop:
        if (flipTop) context.concatCTM(QTransform(1, 0, 0, -1, 0, height));
        break;
    case EdgeAnchorLeft:
        // Rotation by -pi/2 after a translation by (-H, 0): (x, y) -> (y, H - x).
        context.concatCTM(QTransform(0, -1, 1, 0, 0, height));
        break;
    case EdgeAnchorRight:
        // Rotation by +pi/2 after a translation by (0, -W): (x, y) -> (W - y, x).
        context.concatCTM(QTransform(0, 1, -1, 0, width, 0));
        break;
    default: break;
    }
}

void addRoundedRect(platform::GraphicsContext& context, const platform::Rect& rect, double ovalWidth,
                    double ovalHeight) {
    DrawUtils::addRoundedRectToPath(&context, rect, static_cast<float>(ovalWidth), static_cast<float>(ovalHeight));
}

void drawTitle(platform::GraphicsContext& context, const QString& text, platform::Point at,
               const TextAttributes& attributes) {
    if (text.isEmpty()) return;
    context.setFillColor(attributes.foregroundColor);
    context.drawText(text, at, attributes.font);
}

// The height is the font's line height and does not depend on the text, so an empty title still
// gives a tab of full thickness.
platform::Size measure(const QString& text, const TextAttributes& attributes) {
    const QFontMetricsF metrics(attributes.font);
    return platform::Size{metrics.horizontalAdvance(text), metrics.height()};
}

} // namespace tabdrawing

namespace {

// The Finder's label colours by label number (0 is no label).
const QColor kLabelColors[8] = {
    QColor(255, 255, 255), QColor(168, 168, 168), QColor(174, 217, 75), QColor(196, 145, 219),
    QColor(92, 164, 247),  QColor(247, 219, 77),  QColor(250, 97, 90),  QColor(250, 167, 65),
};

// The application's picture of the mini tab (two 9-point caps around a
// 2-point middle, 19 points high).
QImage miniTitleHeader() { return UIImage::imageNamed(QStringLiteral("MiniTitleHeader")).image(); }

// Fills an oval with the label's gradient, light at the top.
void fillLabelDot(platform::GraphicsContext& context, const platform::Rect& oval, qint64 label) {
    // Empty for label 0, in which case nothing is drawn.
    const QGradientStops stops = TitleTheme::gradientForLabel(label);
    if (stops.isEmpty()) return;
    context.saveGState();
    context.beginPath();
    context.addEllipseInRect(oval);
    // The gradient has no outline of its own, so the clip gives it the oval shape; restoring the
    // state lifts the clip for later drawing.
    context.clip();
    context.drawLinearGradient(stops, platform::Point{oval.midX(), oval.maxY()},
                               platform::Point{oval.midX(), oval.minY()},
                               platform::GradientDrawsBeforeStart | platform::GradientDrawsAfterEnd);
    context.restoreGState();
}

} // namespace

TitleTheme::TitleTheme() { setTitle(tr_(QStringLiteral("Untitled"))); }

std::unique_ptr<Theme> TitleTheme::copy() const {
    auto theme = std::make_unique<TitleTheme>();
    // The constructor titles the new theme "Untitled", so the title has to be carried over too;
    // the user info brings the label and the icon.
    theme->setScale(scale());
    theme->setTitle(title());
    theme->setUserInfo(userInfo());
    theme->setTitleThemeType(titleThemeType_);
    return theme;
}

// Measuring and drawing both take the font from here, which keeps the computed size in step with
// the drawn text.
TextAttributes TitleTheme::titleAttributes() const {
    switch (titleThemeType_) {
    case 0: return TextAttributes{systemFontOfSize(13, true), Qt::white};
    case 1: return TextAttributes{systemFontOfSize(11, true), Qt::white};
    default: return TextAttributes{};
    }
}

QGradientStops TitleTheme::gradientForLabel(qint64 label) {
    if (label < 1 || label > 7) return {};
    const QColor c = kLabelColors[label].toHsv();
    // A grey has no hue and hsvHueF() answers -1 for it; 0 serves instead, as the hue has no
    // effect at saturation 0.
    const double h = std::max(0.0, double(c.hsvHueF())), s = c.hsvSaturationF(), b = c.valueF();
    // The first stop lowers only the saturation, the last only the brightness. For label 1, the
    // grey 168, the first two stops are therefore equal and the last is about 151.
    return {{0.0, QColor::fromHsvF(h, 0.8 * s, b, 1.0)}, {0.5, c}, {1.0, QColor::fromHsvF(h, s, 0.9 * b, 1.0)}};
}

platform::Size TitleTheme::sizeForAnchor(EdgeAnchor anchor) const {
    const qint64 label = tabdrawing::labelNumber(userInfo());
    switch (titleThemeType_) {
    // The 54 is 39 points before the title and 15 after it. A title 100 wide with a label gives
    // 100 + 54 + 20 = 174, of which drawNormalTab() leaves 174 - 54 - 15 = 105 for the text.
    case 0: {
        const platform::Size text = tabdrawing::measure(title().isNull() ? QString() : title(), titleAttributes());
        return tabdrawing::sizeForAnchor(anchor, text.width + 54 + (label ? 20 : 0), text.height + 15);
    }
    case 1: {
        // A null title is measured as "?" because drawMiniTab() draws that in its place.
        const platform::Size text = tabdrawing::measure(title().isNull() ? QStringLiteral("?") : title(),
                                                        titleAttributes());
        return tabdrawing::sizeForAnchor(anchor, text.width + 30 + (label ? 12 : 0), text.height + 5);
    }
    default: return platform::Size{10, 10};
    }
}

QImage TitleTheme::createScaledImageForAnchor(EdgeAnchor anchor, double width) const {
    return createDrawnImageForAnchor(anchor, width);
}

void TitleTheme::drawForAnchor(EdgeAnchor anchor, const platform::Rect& rect) const {
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    // The range test relies on bottom being the lowest and right the highest of the four edge
    // anchors.
    if (!context || anchor < EdgeAnchorBottom || anchor > EdgeAnchorRight) return;
    if (titleThemeType_ != 0 && titleThemeType_ != 1) return;
    double length = 0, thickness = 0;
    tabdrawing::lengthAndThickness(anchor, rect.width(), rect.height(), &length, &thickness);
    const qint64 label = tabdrawing::labelNumber(userInfo());

    context->saveGState();
    // Both drawing methods count from (0, 0), so the rect's origin is moved there first.
    context->translateCTM(rect.minX(), rect.minY());
    if (titleThemeType_ == 0) {
        // The normal tab is never flipped: that would mirror its title and icon, so
        // drawNormalTab() has separate y values for the top edge. The mini tab applies its own
        // transform, as it needs the flip for its picture alone.
        tabdrawing::applyDrawingSpace(*context, anchor, rect.width(), rect.height(), false);
        drawNormalTab(*context, anchor, length, thickness, label);
    } else {
        drawMiniTab(*context, anchor, rect.width(), rect.height(), length, thickness, label);
    }
    context->restoreGState();
}

void TitleTheme::drawNormalTab(platform::GraphicsContext& context, EdgeAnchor anchor, double length, double thickness,
                               qint64 label) const {
    const bool top = anchor == EdgeAnchorTop;
    const double e = label ? 15 : 0;
    // The shape is pushed 10 points past the rect on the screen edge's side, taking the rounded
    // corners there with it. With thickness 31 it spans y from -10 to 21, or from 10 to 41 at the
    // top. The 10 points left free at either end make room for the shadow.
    const platform::Rect shape(10, top ? 10 : -10, length - 20, thickness);

    context.saveGState();
    context.setShadow(platform::Size{0, 0}, 8, QColor(0, 0, 0));
    context.setFillColor(QColor::fromRgbF(0, 0, 0, 0.4));
    context.beginPath();
    tabdrawing::addRoundedRect(context, shape, 6, 6);
    context.fillPath();
    // Ends the shadow here, or the border strokes below would cast it too.
    context.restoreGState();

    // Two strokes follow the same outline: the white one, 2 wide, covers the middle of the dark
    // one, 4 wide, leaving a dark line of 1 point on either side.
    context.setStrokeColor(QColor::fromRgbF(0, 0, 0, 0.3));
    context.setLineWidth(4);
    context.beginPath();
    tabdrawing::addRoundedRect(context, shape, 6, 6);
    context.strokePath();
    context.setStrokeColor(QColor::fromRgbF(1, 1, 1, 0.8));
    context.setLineWidth(2);
    context.beginPath();
    tabdrawing::addRoundedRect(context, shape, 6, 6);
    context.strokePath();

    const TextAttributes attributes = titleAttributes();
    const double titleY = top ? 14 : 2;
    if (!title().isNull()) {
        // With a label the title starts at 54 instead of 39, clear of the dot, which spans 39 to
        // 49.
        const QString text = truncateWithAttributes(title(), attributes, length - 54 - e, TruncateTail);
        tabdrawing::drawTitle(context, text, platform::Point{39 + e, titleY}, attributes);
    }

    const QVariant iconValue = userInfo().value(kThemeIconKey);
    // A missing or unsuitable value becomes a null image and the tab is drawn without an icon; its
    // space stays reserved.
    const QImage icon = iconValue.canConvert<QImage>() ? iconValue.value<QImage>() : QImage();
    if (!icon.isNull()) context.drawImage(platform::Rect(15, top ? 13 : 0, 20, 20), icon);

    if (label > 0) fillLabelDot(context, platform::Rect(39, titleY + 2, 10, 10), label);
}

// Width and height are those of the untransformed rect, which the transform needs; length and
// thickness serve the layout.
void TitleTheme::drawMiniTab(platform::GraphicsContext& context, EdgeAnchor anchor, double width, double height,
                             double length, double thickness, qint64 label) const {
    const bool top = anchor == EdgeAnchorTop;
    const double e1 = label ? 8 : 0;
    const TextAttributes attributes = titleAttributes();
    QString text = title().isNull() ? QString()
                                    : truncateWithAttributes(title(), attributes, length - 30 - e1, TruncateTail);
    if (text.isNull()) text = QStringLiteral("?");

    context.saveGState();
    tabdrawing::applyDrawingSpace(context, anchor, width, height, true);
    const QImage picture = miniTitleHeader();
    if (!picture.isNull()) {
        // Three slices of a picture 19 points high: 9-point caps, a 2-point
        // middle. The tab is as thick as its title's line plus 5 points, which
        // is 19 with the font the picture was made for; with a font whose line
        // is lower the picture is pressed into the tab rather than cut off at
        // the tab's outer side.
        const double k = picture.height() / 19.0;
        const double high = std::min(19.0, thickness);
        context.drawImageFromRect(platform::Rect(5, 0, 9, high), picture, QRectF(0, 0, 9 * k, 19 * k));
        // Only the middle slice stretches with the length; the caps stay 9 points wide.
        context.drawImageFromRect(platform::Rect(14, 0, length - 28, high), picture, QRectF(9 * k, 0, 2 * k, 19 * k));
        context.drawImageFromRect(platform::Rect(length - 14, 0, 9, high), picture, QRectF(11 * k, 0, 9 * k, 19 * k));
    }
    // At the top the flip must end before the title, or the text would be mirrored. The other
    // edges keep their transform so that the title turns with the tab, and restore at the end;
    // each path restores exactly once.
    if (top) context.restoreGState();

    // With a label this is 15 + 8 + 2 = 25, 2 points after the dot that spans 15 to 23; without
    // one it is 15.
    const double x = 15 + e1 + (label > 0 ? 2 : 0);
    const double y = top ? 5 : 0;
    tabdrawing::drawTitle(context, text, platform::Point{x, y}, attributes);
    if (label > 0) fillLabelDot(context, platform::Rect(15, y + 2, 8, 8), label);

    if (!top) context.restoreGState();
}
