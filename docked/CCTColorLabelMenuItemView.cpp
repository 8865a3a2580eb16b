/*
 * Paints a menu row of colour dots and turns hovering and clicks into a choice. Mouse moves store
 * the dot under the pointer in selectedLabel_, and painting reads it together with the choice
 * reported by the currentlySelectedLabel callback. A click stores its dot before running the
 * action, which can read it from the view, and then closes the enclosing menu. In selectedLabel_,
 * -1 means that no dot is pointed at and lets painting fall back to the current choice, while
 * kNotFound marks a finished click and blocks that fallback.
 */
#include "docked/CCTColorLabelMenuItemView.h"

#include "themes/TitleTheme.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWidgetAction>
#include <cmath>

namespace {
QColor calibratedWhite(double white, double alpha) { return QColor::fromRgbF(white, white, white, alpha); }
} // namespace

// Takes only position and width from the frame; the height is fixed at kHeight.
CCTColorLabelMenuItemView::CCTColorLabelMenuItemView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(QRect(frame.topLeft(), QSize(frame.width(), kHeight)));
    setFixedSize(frame.width(), kHeight);
    setMouseTracking(true);
    static const char* const names[] = {"None", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"};
    for (int i = 0; i < 8; ++i) {
        const QGradientStops stops = TitleTheme::gradientForLabel(labelNumbers().at(i));
        // A gradient with fewer than two stops still adds an entry, a transparent one, so that
        // colours, titles and dots keep the same indexes.
        colors_ << (stops.size() >= 2 ? stops.at(1).second : QColor(Qt::transparent));
        labelTitles_ << QCoreApplication::translate("Localizable", names[i]);
    }
    labelTitle_ = QCoreApplication::translate("Localizable", "Label:");
}

CCTColorLabelMenuItemView* CCTColorLabelMenuItemView::addToMenu(QMenu* menu, int width) {
    auto* view = new CCTColorLabelMenuItemView(QRect(0, 0, width, kHeight));
    auto* item = new QWidgetAction(menu);
    item->setText(QStringLiteral("Label"));
    // The action takes ownership of the row and itself belongs to the menu, so the returned
    // pointer is valid only as long as they are.
    item->setDefaultWidget(view);
    menu->addAction(item);
    return view;
}

const QList<int>& CCTColorLabelMenuItemView::labelNumbers() {
    // Indexed by dot, not by label: dot 1, "Red", stands for label 6, and dot 7, "Gray", for label
    // 1. The order must match the names in the constructor.
    static const QList<int> numbers{0, 6, 7, 5, 2, 4, 3, 1};
    return numbers;
}

QRectF CCTColorLabelMenuItemView::rectForColorViewAtIndex(qint64 index) {
    // Bottom-left coordinates: y 18 from the bottom of a 55-point row.
    const double x = index == 0 ? 20 : 25 + 19 * double(index);
    // Turned into Qt's downward y, the top is 55 - 18 - 16 = 21. Dot 0 starts at x 20, dot 1 at 44
    // and dot 7 at 158, so the first gap is 8 points and the others 3.
    return QRectF(x, kHeight - 18 - 16, 16, 16);
}

// Points in the gaps between dots belong to none and give -1.
qint64 CCTColorLabelMenuItemView::dotAtPoint(QPointF point) const {
    for (qint64 i = 0; i < 8; ++i)
        if (rectForColorViewAtIndex(i).contains(point)) return i;
    return -1;
}

// Any index outside the titles, including -1 and kNotFound, gives an empty name.
QString CCTColorLabelMenuItemView::colorNameForIndex(qint64 index) const {
    return index >= 0 && index < labelTitles_.size() ? labelTitles_.at(index) : QString();
}

qint64 CCTColorLabelMenuItemView::currentChoice() {
    if (!currentlySelectedLabel) return -1;
    const qint64 choice = currentlySelectedLabel(this);
    // Index 0 means no choice, so it becomes -1 like an index out of range, and the first dot is
    // never ringed as current.
    return choice <= 0 || choice >= colors_.size() ? -1 : choice;
}

void CCTColorLabelMenuItemView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qint64 current = currentChoice();
    // With nothing hovered, the current choice is the one named. Its ring does not depend on this,
    // since trackEntered_ is false then.
    if (selectedLabel_ == -1) selectedLabel_ = current;
    for (qint64 i = 0; i < colors_.size(); ++i) {
        const QRectF dot = rectForColorViewAtIndex(i);
        // The ring is 19 points wide, the same as the dot spacing, so neighbouring rings touch but
        // do not overlap.
        const QRectF ring = dot.adjusted(-1.5, -1.5, 1.5, 1.5);
        if (i == current || (i == selectedLabel_ && trackEntered_)) {
            p.setBrush(i == current ? QColor::fromRgbF(0.76, 0.78, 0.82, 1.0) : calibratedWhite(0.94, 1));
            p.setPen(QPen(calibratedWhite(0.6, 1), 1.0));
            p.drawEllipse(ring);
        }
        if (i == selectedLabel_) {
            QFont font = p.font();
            font.setPixelSize(11);
            font.setBold(true);
            p.setFont(font);
            const QString text = QStringLiteral("“%1”").arg(colorNameForIndex(i));
            const double width = QFontMetricsF(font).horizontalAdvance(text);
            // Centres the name under the row: eight dots give 8 * 19 + 45 = 197, so a name 60 wide
            // starts at 68.5, rounded to 69. Names wider than 177 are held at the left margin of
            // 10.
            const double x = std::max(10.0, std::round((double(colors_.size()) * 19 + 45 - width) / 2));
            p.setPen(calibratedWhite(0.5, 1));
            p.drawText(QPointF(x, kHeight - 2 - QFontMetricsF(font).descent()), text);
        }
        const QRectF disc = dot.adjusted(2, 2, -2, -2);
        p.setPen(Qt::NoPen);
        // The first dot gets no colour fill, only the gloss and edge drawn for every dot.
        if (i != 0) {
            const QColor c = colors_.at(i);
            QLinearGradient g(disc.topLeft(), disc.bottomLeft());
            float h, s, v, a;
            c.getHsvF(&h, &s, &v, &a);
            // Qt reports a hue of -1 for greys, which fromHsvF() does not accept, so it is raised
            // to 0.
            g.setColorAt(0.0, QColor::fromHsvF(std::max(0.f, h), s * 0.8f, v, 1));
            g.setColorAt(0.5, c);
            g.setColorAt(1.0, QColor::fromHsvF(std::max(0.f, h), s, v * 0.9f, 1));
            p.setBrush(g);
            p.drawEllipse(disc);
        }
        // gloss, highlight and edge ring
        QPainterPath gloss;
        // Odd-even filling drops the area shared by the two shifted ellipses and leaves crescents.
        // The gradient is clear from 60% down, so mainly the upper one shows.
        gloss.setFillRule(Qt::OddEvenFill);
        gloss.addEllipse(disc.adjusted(1, 1, -1, -1));
        gloss.addEllipse(QRectF(disc.x() + 1, disc.y() + 2, disc.width() - 2, disc.height()));
        QLinearGradient glossGradient(disc.topLeft(), disc.bottomLeft());
        glossGradient.setColorAt(0.0, calibratedWhite(1, 0.18));
        glossGradient.setColorAt(0.6, calibratedWhite(1, 0));
        p.fillPath(gloss, glossGradient);
        QRadialGradient shine(QPointF(disc.center().x(), disc.top() + 2), 4);
        shine.setColorAt(0, calibratedWhite(1, 0.18));
        shine.setColorAt(1, calibratedWhite(1, 0));
        p.setBrush(shine);
        // The radius equals that of the gradient, which is fully clear there, so the highlight has
        // no visible rim.
        p.drawEllipse(QPointF(disc.center().x(), disc.top() + 2), 4, 4);
        QPainterPath edge;
        // Here odd-even filling leaves a ring one point wide, darker towards the bottom.
        edge.setFillRule(Qt::OddEvenFill);
        edge.addEllipse(disc);
        edge.addEllipse(disc.adjusted(1, 1, -1, -1));
        QLinearGradient edgeGradient(disc.topLeft(), disc.bottomLeft());
        edgeGradient.setColorAt(0, calibratedWhite(0, 0.12));
        edgeGradient.setColorAt(1, calibratedWhite(0, 0.46));
        p.fillPath(edge, edgeGradient);
    }
    QFont font = p.font();
    font.setPixelSize(14);
    font.setBold(false);
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    // The baseline is set from y 18, just above the dots' top at 21, and raised by the descent so
    // that no letter reaches into them.
    p.drawText(QPointF(20, kHeight - 37 - QFontMetricsF(font).descent()), labelTitle_);
}

void CCTColorLabelMenuItemView::mouseMoveEvent(QMouseEvent* event) {
    const qint64 dot = dotAtPoint(event->position());
    trackEntered_ = dot >= 0;
    // Between dots this becomes -1, so the next paint names the current choice again.
    selectedLabel_ = dot;
    update();
}

void CCTColorLabelMenuItemView::leaveEvent(QEvent*) {
    trackEntered_ = false;
    selectedLabel_ = -1;
    update();
}

// Accepted so that the press is not passed on to the menu; the choice is made on release.
void CCTColorLabelMenuItemView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CCTColorLabelMenuItemView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    clickAt(event->position());
}

void CCTColorLabelMenuItemView::clickAt(QPointF point) {
    // The choice is the dot clicked, whatever the hover state says.
    const qint64 dot = dotAtPoint(point);
    if (dot < 0 || dot >= colors_.size()) return;
    // Set before the action runs, because the action learns the clicked dot from the view.
    selectedLabel_ = dot;
    if (action) action(this);
    // Climbs to the nearest enclosing menu and closes only that one; without a menu nothing is
    // closed. The row is still used afterwards, so the action must not delete it.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            menu->close();
            break;
        }
    selectedLabel_ = kNotFound;
    update();
}
