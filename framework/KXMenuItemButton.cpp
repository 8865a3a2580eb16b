/*
 * Draws one segment of the menu row into a picture and turns a press and release into a call of
 * the item's block. Painting goes through render(), which reads the item, the two end flags and
 * the pressed state. A press sets the highlight, a release close enough starts a short timer, and
 * the timer calls action(), which hides the menu or clears the highlight before the block runs.
 * The setters of the item and the end flags ask for no repaint, so they belong before the first
 * paint.
 */
#include "framework/KXMenuItemButton.h"

#include "framework/AttributedString.h"
#include "framework/CGColorAdditions.h"
#include "framework/CoreTextLayout.h"
#include "framework/DrawUtils.h"
#include "framework/KXMenuDrawing.h"
#include "framework/KXMenuView.h"
#include "framework/UIColor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

using platform::GraphicsContext;
using namespace kxmenu;

namespace {

CGColorRef rgb(int r, int g, int b) { return UIColor::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1).CGColor(); }

// Draws a one-line text with its line box's top left at origin (flipped context).
void drawTitle(GraphicsContext* c, const QString& title, double size, const QColor& color, CGPoint origin) {
    const AttributedString text(title, {{attr::kCTFont, CTFontCreateSystemFont(size)},
                                        {attr::kCTForegroundColor, CGColorAdditions::CGColor(color)}});
    const CTLineRef line = CTLine::createWithAttributedString(text);
    CGFloat ascent = 0;
    line->typographicBounds(&ascent, nullptr, nullptr);
    const QTransform saved = c->textMatrix();
    // The context is mirrored to y down, so the text matrix mirrors the glyphs back; without it
    // they would stand on their heads.
    c->setTextMatrix(QTransform(1, 0, 0, -1, 0, 0));
    // Text is positioned by its baseline, which lies the ascent below the top of the line box.
    c->setTextPosition({origin.x, origin.y + 1 + ascent});
    line->draw(c);
    c->setTextMatrix(saved);
}

} // namespace

KXMenuItemButton::KXMenuItemButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
}

void KXMenuItemButton::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void KXMenuItemButton::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    // After an accepted tap, switching the highlight off asks for no repaint, so the pressed look
    // can last until action() runs.
    if (highlighted || !tapped_) update();
}

QImage KXMenuItemButton::render(double scale) const {
    const double w = width(), h = height();
    return drawFlipped(w, h, scale, [&](GraphicsContext* c) {
        const CGRect R(0, 0, w, h);
        const bool pressed = selected_ || highlighted_;
        c->saveGState();
        CGRect O = R;
        // At an inner edge the outline reaches 10 past the view, which puts its round corners
        // outside the bitmap and leaves a straight joint. A middle button 60 wide gets an outline
        // from -10 to 70.
        if (!isLeft_) O = CGRect(O.minX() - 10, O.minY(), O.width() + 10, O.height());
        if (!isRight_) O.size.width += 10;
        // Insetting by half a unit centres the 1-wide strokes on whole pixels at scale 1.
        O = CGRect(O.minX() + 0.5, O.minY() + 0.5, O.width() - 1, O.height() - 1);
        c->beginPath();
        DrawUtils::addRoundedRectToPath(c, O, 6, 6);
        c->clip();
        const CGRect top(R.minX(), R.minY(), R.width(), R.height() / 2);
        const CGRect bottom(R.minX(), R.minY() + R.height() / 2, R.width(), R.height() / 2);
        if (pressed) {
            DrawUtils::drawGradientInRectFromColorToColorHighlightColor(top, rgb(123, 142, 255), rgb(76, 101, 255),
                                                                        rgb(144, 161, 55));
            DrawUtils::drawGradientInRectFromColorToColorHighlightColor(bottom, rgb(52, 82, 255), rgb(50, 80, 255),
                                                                        nullptr);
        } else {
            DrawUtils::drawGradientInRectFromColorToColorHighlightColor(top, grey(139), grey(84), grey(171));
            DrawUtils::drawGradientInRectFromColorToColorHighlightColor(bottom, grey(58), grey(22), nullptr);
        }
        // A light line one unit lower than the outline; the dark border stroked later covers the
        // outline itself, and this stays visible beneath its top edge.
        c->beginPath();
        DrawUtils::addRoundedRectToPath(c, O.offsetBy(0, 1), 6, 6);
        c->setBlendMode(platform::BlendMode::Normal);
        c->setLineWidth(1);
        c->setStrokeColor(pressed ? QColor(159, 168, 229) : qgrey(171));
        c->strokePath();
        // Drops the clip, which would otherwise cut away the outer half of the border stroke.
        c->restoreGState();
        c->saveGState();

        const bool disabled = item_ && item_->disabled();
        if (item_ && !item_->image().image().isNull()) {
            const CGSize is = item_->image().size();
            // Centred, then raised by 1: a picture 20 by 16 in a button 60 by 40 lands at x 20, y
            // 11.
            const CGRect frame(std::round(float((R.width() - is.width) / 2 + R.minX())),
                               std::round(float((R.height() - is.height) / 2 + R.minY() - 1)), is.width, is.height);
            // Upright in the flipped view.
            c->saveGState();
            if (!disabled) c->setShadow({0, -1 * 1.0}, 0, Qt::black);
            c->setAlpha(disabled ? 0.5 : 1.0);
            // Images are drawn y up, so the origin moves to the bottom edge of the frame and y is
            // mirrored once more.
            c->translateCTM(frame.minX(), frame.maxY());
            c->scaleCTM(1, -1);
            c->drawImage({0, 0, frame.width(), frame.height()}, item_->image().image());
            c->restoreGState();
        } else if (item_) {
            // Has to agree with KXMenuItem::setTruncateLevel, which measures titles at 12 points
            // for level 2.
            const double size = item_->truncateLevel() >= 2 ? 12 : 14;
            const CGSize ts = titleSize(item_->title(), size);
            const CGPoint origin{std::floor(float((R.width() - ts.width) / 2)),
                                 std::floor(float((R.height() - ts.height) / 2 - 1))};
            if (!disabled) c->setShadow({0, 1}, 0, Qt::black);
            drawTitle(c, item_->title(), size, disabled ? QColor(170, 170, 170) : QColor(Qt::white), origin);
            c->clearShadow();
        }
        c->beginPath();
        DrawUtils::addRoundedRectToPath(c, O, 5, 5);
        c->setLineWidth(1);
        c->setStrokeColor(qgrey(50));
        c->strokePath();
        // The dark line at this right edge and the light one at the next button's left edge
        // together form the groove between two segments; the outer ends of the row get neither.
        if (!isRight_) {
            c->saveGState();
            c->setBlendMode(platform::BlendMode::SoftLight);
            const QColor dark = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.8f);
            c->setFillColor(dark);
            c->setStrokeColor(dark);
            c->strokeLineSegment({R.maxX() - 0.5, R.minY() + 1}, {R.maxX() - 0.5, R.maxY()});
            c->restoreGState();
        }
        if (!isLeft_) {
            c->saveGState();
            c->setBlendMode(platform::BlendMode::SoftLight);
            c->setStrokeColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.6f));
            c->strokeLineSegment({R.minX() + 0.5, R.minY() + 1}, {R.minX() + 0.5, R.maxY()});
            c->restoreGState();
        }
        c->restoreGState();
    });
}

void KXMenuItemButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPointF(0, 0), render(devicePixelRatioF()));
}

void KXMenuItemButton::mousePressEvent(QMouseEvent*) {
    tapped_ = false;
    // A selected, disabled or already highlighted button keeps its look on a press.
    if (selected_ || (item_ && item_->disabled()) || highlighted_) return;
    highlighted_ = true;
    update();
}

void KXMenuItemButton::mouseReleaseEvent(QMouseEvent* e) {
    if (item_ && item_->disabled()) return;
    // Releases up to 20 outside still count: a button 60 by 40 accepts x from -20 to 80 and y from
    // -20 to 60.
    const QRectF grown = QRectF(rect()).adjusted(-20, -20, 20, 20);
    if (grown.contains(e->position())) {
        tapped_ = true;
        // The pressed look stays for 200 ms before the action. With this button as the timer's
        // context, the call is dropped if the button is destroyed first.
        QTimer::singleShot(200, this, [this] { action(); });
    } else {
        update();
    }
}

// The menu is hidden before the block runs. The paging blocks show the menu again, and hiding
// afterwards would undo that and reset the page.
void KXMenuItemButton::action() {
    const KXMenuItemRef item = item_; // the layout may replace this button meanwhile
    if (item && item->hideWhenTapped()) {
        KXMenuView::sharedMenuView()->hideWithAnimation();
    } else {
        highlighted_ = false;
        update();
    }
    // Cleared before the block, which may rebuild the row and schedule this button for deletion.
    tapped_ = false;
    if (item && item->action()) item->action()();
}

void KXMenuItemButton::leaveEvent(QEvent*) {
    highlighted_ = false;
    update();
}
