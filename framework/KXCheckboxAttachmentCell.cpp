/*
 * Draws, archives and copies a checkbox with three states: 0 unchecked, 1 checked, 2 mixed. Screen
 * drawing takes a picture from the shared display cache by state, painting it off screen on first
 * use, while printing draws the shapes straight into the target context. Both paths end in
 * renderCheckboxAtPoint(), which stacks shadows, rim, highlight, face and mark in that order. The
 * state key serves both as the cache key and as the key of the localized text.
 */
#include "framework/KXCheckboxAttachmentCell.h"

#include "framework/DrawUtils.h"
#include "framework/NSKeyedArchiver.h"
#include "framework/NSKeyedUnarchiver.h"
#include "framework/VeskResources.h"

#include <cmath>

using platform::GraphicsContext;

QString KXCheckboxAttachmentCell::stateKey(qint32 state) {
    switch (state) {
    case 0: return QStringLiteral("KXCheckboxAttachmentCellUnchecked");
    case 1: return QStringLiteral("KXCheckboxAttachmentCellChecked");
    // Any value but 0 and 1 counts as mixed, in line with initWithCoder(), which stores
    // out-of-range values as 2.
    default: return QStringLiteral("KXCheckboxAttachmentCellMixed");
    }
}

QString KXCheckboxAttachmentCell::stringRepresentation() const { return VeskLocalizable(stateKey(state_)); }

// The UUID is not carried over; the copy is a separate cell with this one's state and point size.
std::shared_ptr<KXAttachmentCell> KXCheckboxAttachmentCell::copy() const {
    auto c = std::make_shared<KXCheckboxAttachmentCell>();
    c->state_ = state_;
    c->pointSize_ = pointSize_;
    return c;
}

void KXCheckboxAttachmentCell::encodeWithCoder(NSKeyedArchiver& coder) const {
    KXAttachmentCell::encodeWithCoder(coder);
    coder.encodeBool(checked(), QStringLiteral("checked"));
    coder.encodeInt32(state_, QStringLiteral("state"));
}

bool KXCheckboxAttachmentCell::initWithCoder(const NSKeyedUnarchiver& coder) {
    if (!KXAttachmentCell::initWithCoder(coder)) return false;
    // "state" is preferred because it can hold all three values; "checked" serves archives without
    // it and yields just 0 or 1. A stored 7 or -1 becomes 2.
    if (coder.containsValueForKey(QStringLiteral("state"))) {
        const qint32 s = coder.decodeInt32(QStringLiteral("state"));
        state_ = s >= 0 && s <= 2 ? s : 2;
    } else {
        state_ = coder.decodeBool(QStringLiteral("checked")) ? 1 : 0;
    }
    return true;
}

void KXCheckboxAttachmentCell::renderAtPoint(CGPoint point, GraphicsContext* context, bool printing, CGFloat, bool) {
    if (!context) return;
    // Printing skips the cached bitmap so that the shapes reach the printer's context at its own
    // resolution.
    if (printing) {
        renderCheckboxAtPoint(point, context, true);
        return;
    }
    // The key holds the state alone, so the first cell to need a picture paints it for every cell
    // in that state. A change in how a state is drawn shows after clearCache(), not after a cell's
    // updateCache().
    const QString key = stateKey(state_);
    auto& cache = cellDisplayCache_();
    QImage image = cache.value(key);
    const double w = width(), h = ascent() + descent();
    if (image.isNull()) {
        // Drawn at twice the size, upright (row 0 is the cell's top).
        constexpr int kScale = 2;
        GraphicsContext pic(int(w * kScale), int(h * kScale));
        pic.scaleCTM(kScale, kScale);
        // Moves the origin to the top and turns y downward, the direction the box's coordinates
        // assume. Passing ascent() as the point's y cancels the shift by -ascent() in
        // renderCheckboxAtPoint(), so the cell starts at y = 0.
        pic.translateCTM(0, h);
        pic.scaleCTM(1, -1);
        renderCheckboxAtPoint({0, ascent()}, &pic, true);
        image = pic.makeImage();
        // Marks the bitmap as double density, so its logical size stays w by h.
        image.setDevicePixelRatio(kScale);
        cache.insert(key, image);
    }
    context->saveGState();
    context->setBlendMode(platform::BlendMode::Normal);
    // Rounding to whole units keeps the bitmap from being smeared between pixels at fractional
    // positions.
    const float x = std::round(float(point.x));
    if (context->ctm().m22() < 0) {
        // A flipped context (y down): the cell's top is at y - ascent.
        const float y = std::round(float(point.y - ascent()));
        // drawImage() is given an upright space by flipping around the cell. With y 100, ascent 20
        // and descent 5, the top is 80 and h is 25: the origin moves to 105 and the image covers
        // 105 up to 80.
        context->translateCTM(x, y + h);
        context->scaleCTM(1, -1);
        context->drawImage({0, 0, w, h}, image);
    } else {
        const float y = std::round(float(point.y - descent()));
        context->drawImage({x, y, w, h}, image);
    }
    context->restoreGState();
}

namespace {
CGColorRef rgb(int r, int g, int b) {
    return CGColorCreate(CGColorSpaceKind::DeviceRGB, {r / 255.0, g / 255.0, b / 255.0, 1.0});
}
// Coordinates have y growing downward: the tick dips to (15, 20) and its long arm ends at (28, 2),
// outside the box, which spans 5 to 25. The path is left for the caller to fill.
void addCheckMark(GraphicsContext* c) {
    c->beginPath();
    c->moveToPoint(28, 2);
    c->addLineToPoint(15, 20);
    c->addLineToPoint(7, 10);
    c->addLineToPoint(10, 10);
    c->addLineToPoint(15, 15);
    c->addLineToPoint(24, 2);
    c->closePath();
}
// The gradient spans `box` while `clip` selects the visible part, so stacked layers share one
// scale. The highlight's clip, y 5.5 to 13.5, shows the stretch from 0.025 to 0.425 of its
// gradient. The context is passed on explicitly because `c` may be the off-screen picture rather
// than the current context.
void gradientIn(GraphicsContext* c, const CGRect& clip, const CGRect& box, const CGColorRef& from,
                const CGColorRef& to) {
    c->saveGState();
    c->beginPath();
    DrawUtils::addRoundedRectToPath(c, clip, 4, 4);
    c->clip();
    DrawUtils::drawGradientInRectFromColorToColorInContext(box, from, to, c);
    c->restoreGState();
}
} // namespace

void KXCheckboxAttachmentCell::renderCheckboxAtPoint(CGPoint point, GraphicsContext* c, bool forPrinting) {
    if (!c) return;
    c->saveGState();
    c->setLineWidth(0);
    c->translateCTM(point.x, point.y - ascent());
    if (!forPrinting) {
        c->translateCTM(0, ascent() + descent());
        c->scaleCTM(1, -1);
    }
    const double s = forPrinting ? 1 : -1;
    // Shadow offsets are in device space: follow the box's downward y there.
    const double deviceDown = c->ctm().m22() < 0 ? -1 : 1;
    const CGRect box(5, 5, 20, 20);
    // The mixed state takes the unchecked colours; only its mark differs.
    const bool isChecked = state_ == 1;
    const CGColorRef rimFrom = isChecked ? rgb(109, 172, 243) : rgb(236, 236, 236);
    const CGColorRef rimTo = isChecked ? rgb(38, 70, 193) : rgb(201, 203, 206);
    const CGColorRef hiFrom = isChecked ? rgb(109, 172, 243) : rgb(255, 255, 255);
    const CGColorRef hiTo = isChecked ? rgb(109, 172, 243) : rgb(240, 240, 240);
    const CGColorRef faceFrom = isChecked ? rgb(71, 132, 237) : rgb(248, 248, 250);
    const CGColorRef faceTo = isChecked ? rgb(43, 76, 212) : rgb(222, 224, 226);
    // Shadow offset and blur are scaled by hand, read from the CTM after the transforms above.
    // With m22 at -2, m21 at 0 and printing on, scale is 2 and the box shadow's offset is -2 * 1 *
    // -1 * 2 = 4, with a blur of 4.
    const double scale = std::hypot(c->ctm().m21(), c->ctm().m22());

    // This first tick is there for its shadow. The box painted next covers its middle, and the
    // tick is filled again at the end without a shadow, so none falls on the face.
    if (isChecked) {
        c->saveGState();
        c->setShadow({0, -3 * s * deviceDown * scale}, 2 * scale, Qt::black);
        c->setFillColor(Qt::black);
        addCheckMark(c);
        c->fillPath();
        c->restoreGState();
    }
    c->saveGState();
    c->setShadow({0, -2 * s * deviceDown * scale}, 2 * scale, Qt::black);
    c->setFillColor(Qt::black);
    c->beginPath();
    // Inset by 1 so that the opaque rim painted next hides the black shape and leaves just its
    // shadow showing.
    DrawUtils::addRoundedRectToPath(c, box.insetBy(1, 1), 4, 4);
    c->fillPath();
    c->restoreGState();

    // Each layer leaves a sliver of the one below: the rim shows for 0.5 at the sides and 1 at the
    // bottom, and the highlight shows between y 5.5 and 6, above the face.
    gradientIn(c, box, box, rimFrom, rimTo);
    gradientIn(c, {5.5, 5.5, 19, 8}, box, hiFrom, hiTo);
    gradientIn(c, {5.5, 6, 19, 18}, box, faceFrom, faceTo);

    if (state_ == 2) {
        c->setStrokeColor(Qt::black);
        c->setLineWidth(3);
        c->setLineCap(platform::LineCap::Round);
        // The round caps add half the line width at each end, so the bar reaches from x 7.5 to
        // 21.5.
        c->strokeLineSegment({9, 15.5}, {20, 15.5});
    } else if (isChecked) {
        c->setFillColor(Qt::black);
        addCheckMark(c);
        c->fillPath();
    }
    c->restoreGState();
}
