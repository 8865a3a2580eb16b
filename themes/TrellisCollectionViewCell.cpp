/*
 * Paints one cell from the state its setters store. A paint event runs drawCell, which layers
 * hover, selection, image and highlight in that order and then has drawTitle put the label pill
 * and text on top. Layout is computed with y pointing up and converted to widget coordinates while
 * drawing. The sizes all build on viewHeight, and the setters defined here request a repaint after
 * storing their value.
 */
#include "themes/TrellisCollectionViewCell.h"

#include "settings/Settings.h"
#include "platform/UserDefaults.h"
#include "themes/TitleTruncation.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <cmath>

namespace {

double integerSetting(const char* key) { return double(settings::integerValue(QLatin1String(key))); }

const QColor kSelectedMenuItemColor(48, 110, 210);

} // namespace

TrellisCollectionViewCell::TrellisCollectionViewCell(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent), cellIdentifier_(reuseIdentifier) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through to the widget underneath, so hover and selection arrive through
    // the setters.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

double TrellisCollectionViewCell::viewHeight() {
    return std::clamp(integerSetting(Settings::QVRIconSize), 60.0, 256.0);
}

double TrellisCollectionViewCell::viewWidth() {
    return std::clamp(integerSetting(Settings::QVRIconSpacing), 0.0, 100.0) + viewHeight();
}

// The 25 points taken off are the 20 below the icon for the title and 5 above it.
double TrellisCollectionViewCell::iconWidth() { return viewHeight() - 25; }

// In grid mode a cell 120 wide and 100 high, with viewHeight at 100, gets a 75-point icon: half
// the spare width is 22.5, rounded up to 23, plus 1 puts it at x 24, y 20.
platform::Rect TrellisCollectionViewCell::iconFrameForBounds(const platform::Rect& bounds, bool listMode) {
    if (listMode) return {bounds.minX() + 10, bounds.minY() + 2, 16, 16};
    const double icon = iconWidth();
    const float half = std::ceil(float((bounds.width() - icon) * 0.5));
    return {double(half) + bounds.minX() + 1, bounds.minY() + 20, icon, icon};
}

void TrellisCollectionViewCell::setImage(const QImage& image) {
    image_ = image;
    update();
}
void TrellisCollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    update();
}
void TrellisCollectionViewCell::setHovering(bool hovering) {
    hovering_ = hovering;
    update();
}
void TrellisCollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

// Writes the fields directly, so no repaint is requested until a setter such as setImage does so.
void TrellisCollectionViewCell::prepareForReuse() {
    selected_ = false;
    drawSelection_ = true;
    hovering_ = false;
    image_ = QImage();
}

void TrellisCollectionViewCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawCell(painter);
}

void TrellisCollectionViewCell::drawCell(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = width(), h = height();
    const QRectF bounds(0, 0, w, h);
    // Bottom-left rectangle of the cell -> widget rectangle.
    auto flip = [h](const platform::Rect& r) { return QRectF(r.minX(), h - r.maxY(), r.width(), r.height()); };

    // Hover goes down first, so the opaque selection fill covers it, except at the corners in list
    // mode.
    if (hovering_) {
        if (listMode_) painter.fillRect(bounds, kSelectedMenuItemColor);
        else {
            QPainterPath path;
            path.addRoundedRect(bounds, 4, 4);
            painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.1));
        }
    }
    if (selected_ && drawSelection_) {
        QPainterPath fill;
        fill.addRoundedRect(bounds, 4, 4);
        painter.fillPath(fill, QColor::fromRgbF(0.76, 0.78, 0.82, 1.0));
        QPainterPath stroke;
        // The half-point inset keeps the 1-point pen, which is centred on its path, inside the
        // cell.
        stroke.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.strokePath(stroke, QPen(QColor::fromRgbF(0.6, 0.6, 0.6, 1.0), 1.0));
    }
    const platform::Rect cellBounds{0, 0, w, h};
    platform::Rect iconFrame = iconFrameForBounds(cellBounds, listMode_);
    // A grid cell without a title gives its whole area to the image and to the highlight.
    if (!listMode_ && text_.isEmpty()) iconFrame = cellBounds;
    if (!image_.isNull()) {
        const double iw = image_.width() / image_.devicePixelRatio();
        const double ih = image_.height() / image_.devicePixelRatio();
        if (listMode_) {
            painter.drawImage(flip(iconFrame), image_);
        } else if (iw > 0 && ih > 0) {
            // The smaller ratio keeps the proportions: a 150x75 image in a 75-point frame is
            // scaled by 0.5 to 75x37.5. It rests on the frame's lower edge and is centred on the
            // cell, not the frame.
            const double scale = std::min(iconFrame.width() / iw, iconFrame.height() / ih);
            const double sw = iw * scale, sh = ih * scale;
            const double x = std::round(float((w - sw) * 0.5));
            painter.drawImage(flip(platform::Rect(x, iconFrame.minY(), sw, sh)), image_);
        }
    }
    if (highlighted_) {
        // SourceAtop keeps the alpha already there, so transparent pixels stay transparent. The
        // mode must go back to SourceOver before the title is drawn.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(flip(iconFrame), QColor::fromRgbF(0, 0, 0, 0.33));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    drawTitle(painter);
}

void TrellisCollectionViewCell::drawTitle(QPainter& painter) {
    // Reset before the early return, so an emptied title does not keep an old result.
    titleTruncated_ = false;
    if (text_.isEmpty()) return;
    TextAttributes attributes;
    attributes.font = listMode_ ? systemFontOfSize(14, false) : systemFontOfSize(13, true);
    attributes.foregroundColor = labelColor_ ? QColor(Qt::black) : QColor(Qt::white);
    double available = listMode_ ? width() - 37 : width();
    // Leaves room for the pill's 10 points on either side of the text.
    if (labelColor_) available -= 20;
    const QString shown = truncateWithAttributes(text_, attributes, available, TruncateMiddle);
    titleTruncated_ = shown != text_;
    const QFontMetricsF metrics(attributes.font);
    const double textWidth = metrics.horizontalAdvance(shown);
    const double lineHeight = metrics.height() - 1;
    const double x = listMode_ ? 37 : (width() - textWidth) * 0.5;
    const double y = listMode_ ? 3 : 5; // from the bottom
    // With height 100 and a line height of 15, a grid title starts at 100 - 5 - 15 = 80, just
    // where the icon frame ends.
    const double top = height() - y - lineHeight;
    if (labelColor_) {
        painter.save();
        QPainterPath pill;
        const float radius = float(lineHeight * 0.5);
        pill.addRoundedRect(QRectF(x - 10, top, textWidth + 20, lineHeight), radius, radius);
        // The clip gives the fill its round ends; restore() lifts it before the text is drawn.
        painter.setClipPath(pill);
        // The label colour at the lower edge, lightening toward white.
        QLinearGradient gradient(QPointF(0, top + lineHeight), QPointF(0, top + lineHeight - (lineHeight + 20)));
        // The gradient runs 20 points past the pill's top, so the pill never reaches white: at
        // line height 15 its top edge is 15/35, about 43 percent, of the way.
        gradient.setColorAt(0, *labelColor_);
        gradient.setColorAt(1, Qt::white);
        painter.fillRect(QRectF(x - 10, top, textWidth + 20, lineHeight), gradient);
        painter.restore();
    }
    painter.setFont(attributes.font);
    painter.setPen(attributes.foregroundColor);
    painter.drawText(QRectF(x, top, textWidth + 2, lineHeight + 1), Qt::AlignLeft | Qt::AlignVCenter, shown);
}
