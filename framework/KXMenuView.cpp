#include "framework/KXMenuView.h"

#include "framework/AttributedString.h"
#include "framework/CoreTextLayout.h"
#include "framework/DrawUtils.h"
#include "framework/UIColor.h"
#include "framework/VeskResources.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

using platform::GraphicsContext;

namespace {

constexpr double kMenuHeight = 80;
constexpr double kButtonHeight = 40;
constexpr double kPagingWidth = 36;
constexpr double kArrowSize = 25;

CGSize titleSize(const QString& title, double size) {
    return AttributedString(title, {{attr::kCTFont, CTFontCreateSystemFont(size)}}).size();
}

CGColorRef grey(int n) { return UIColor::colorWithRed(n / 255.0, n / 255.0, n / 255.0, 1).CGColor(); }
CGColorRef rgb(int r, int g, int b) { return UIColor::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1).CGColor(); }
QColor qgrey(int n) { return QColor(n, n, n); }

// Draws into a picture of a flipped view (y down from the top left).
QImage drawFlipped(double w, double h, double scale, const std::function<void(GraphicsContext*)>& draw) {
    const int pw = std::max(1, int(std::ceil(w * scale))), ph = std::max(1, int(std::ceil(h * scale)));
    GraphicsContext ctx(pw, ph);
    ctx.scaleCTM(scale, scale);
    ctx.translateCTM(0, h);
    ctx.scaleCTM(1, -1);
    GraphicsContext* saved = GraphicsContext::current();
    GraphicsContext::setCurrent(&ctx);
    draw(&ctx);
    GraphicsContext::setCurrent(saved);
    QImage image = ctx.makeImage();
    image.setDevicePixelRatio(scale);
    return image;
}

// Draws a one-line text with its line box's top left at origin (flipped context).
void drawTitle(GraphicsContext* c, const QString& title, double size, const QColor& color, CGPoint origin) {
    const AttributedString text(title, {{attr::kCTFont, CTFontCreateSystemFont(size)},
                                        {attr::kCTForegroundColor, CGColorAdditions::CGColor(color)}});
    const CTLineRef line = CTLine::createWithAttributedString(text);
    CGFloat ascent = 0;
    line->typographicBounds(&ascent, nullptr, nullptr);
    const QTransform saved = c->textMatrix();
    c->setTextMatrix(QTransform(1, 0, 0, -1, 0, 0));
    c->setTextPosition({origin.x, origin.y + 1 + ascent});
    line->draw(c);
    c->setTextMatrix(saved);
}

} // namespace

// ---- items ----

namespace {
KXMenuItemRef pagingItem(const char* titleKey, const char* image, CGFloat width) {
    auto item = std::make_shared<KXMenuItem>();
    item->setTitle(VeskLocalizable(QString::fromLatin1(titleKey)));
    item->setImage(UIImage::imageNamed(QStringLiteral("VeskResources.bundle/") + QString::fromLatin1(image)));
    item->setTruncateLevel(2);
    if (width > 0) item->setDisplayWidth(width);
    return item;
}
} // namespace

KXMenuItemRef KXMenuItem::moreItem() { return pagingItem("Menu More...", "KXMenuMore", 0); }
KXMenuItemRef KXMenuItem::showSecondaryItem() { return pagingItem("Menu Secondary", "KXMenuNextPage.png", 26); }
KXMenuItemRef KXMenuItem::showPrimaryItem() { return pagingItem("Menu Primary", "KXMenuPreviousPage.png", 26); }

CGFloat KXMenuItem::standardWidth() const {
    if (!image_.image().isNull()) return image_.size().width + 16;
    return titleSize(title_, 14).width + 24;
}

void KXMenuItem::setTruncateLevel(quint64 level) {
    truncateLevel_ = level;
    if (level == 1) {
        displayWidth_ = std::min(200.0f, float(displayWidth_));
    } else if (level == 2) {
        const double w = !image_.image().isNull() ? image_.size().width : titleSize(title_, 12).width;
        displayWidth_ = std::min(100.0f, float(w + 12));
    }
}

// ---- button ----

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
    if (highlighted || !tapped_) update();
}

QImage KXMenuItemButton::render(double scale) const {
    const double w = width(), h = height();
    return drawFlipped(w, h, scale, [&](GraphicsContext* c) {
        const CGRect R(0, 0, w, h);
        const bool pressed = selected_ || highlighted_;
        c->saveGState();
        CGRect O = R;
        if (!isLeft_) O = CGRect(O.minX() - 10, O.minY(), O.width() + 10, O.height());
        if (!isRight_) O.size.width += 10;
        O = CGRect(O.minX() + 0.5, O.minY() + 0.5, O.width() - 1, O.height() - 1);
        c->beginPath();
        DrawUtils::addRoundedRectToPath(c, O, 6, 6);
        c->clip();
        const CGRect top(R.minX(), R.minY(), R.width(), R.height() / 2);
        const CGRect bottom(R.minX(), R.minY() + R.height() / 2, R.width(), R.height() / 2);
        if (pressed) {
            DrawUtils::drawGradientInRectFromColorToColorHighlightColor(top, rgb(123, 142, 255), rgb(76, 101, 255),
                                                                        rgb(144, 161, 55));
            DrawUtils::drawGradientInRectFromColorToColorHighlightColor(bottom, rgb(52, 82, 255), rgb(50, 80, 255), nullptr);
        } else {
            DrawUtils::drawGradientInRectFromColorToColorHighlightColor(top, grey(139), grey(84), grey(171));
            DrawUtils::drawGradientInRectFromColorToColorHighlightColor(bottom, grey(58), grey(22), nullptr);
        }
        c->beginPath();
        DrawUtils::addRoundedRectToPath(c, O.offsetBy(0, 1), 6, 6);
        c->setBlendMode(platform::BlendMode::Normal);
        c->setLineWidth(1);
        c->setStrokeColor(pressed ? QColor(159, 168, 229) : qgrey(171));
        c->strokePath();
        c->restoreGState();
        c->saveGState();

        const bool disabled = item_ && item_->disabled();
        if (item_ && !item_->image().image().isNull()) {
            const CGSize is = item_->image().size();
            const CGRect frame(std::round(float((R.width() - is.width) / 2 + R.minX())),
                               std::round(float((R.height() - is.height) / 2 + R.minY() - 1)), is.width, is.height);
            // Upright in the flipped view.
            c->saveGState();
            if (!disabled) c->setShadow({0, -1 * 1.0}, 0, Qt::black);
            c->setAlpha(disabled ? 0.5 : 1.0);
            c->translateCTM(frame.minX(), frame.maxY());
            c->scaleCTM(1, -1);
            c->drawImage({0, 0, frame.width(), frame.height()}, item_->image().image());
            c->restoreGState();
        } else if (item_) {
            const double size = item_->truncateLevel() >= 2 ? 12 : 14;
            const CGSize ts = titleSize(item_->title(), size);
            const CGPoint origin{std::floor(float((R.width() - ts.width) / 2)), std::floor(float((R.height() - ts.height) / 2 - 1))};
            if (!disabled) c->setShadow({0, 1}, 0, Qt::black);
            drawTitle(c, item_->title(), size, disabled ? QColor(170, 170, 170) : QColor(Qt::white), origin);
            c->clearShadow();
        }
        c->beginPath();
        DrawUtils::addRoundedRectToPath(c, O, 5, 5);
        c->setLineWidth(1);
        c->setStrokeColor(qgrey(50));
        c->strokePath();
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
    if (selected_ || (item_ && item_->disabled()) || highlighted_) return;
    highlighted_ = true;
    update();
}

void KXMenuItemButton::mouseReleaseEvent(QMouseEvent* e) {
    if (item_ && item_->disabled()) return;
    const QRectF grown = QRectF(rect()).adjusted(-20, -20, 20, 20);
    if (grown.contains(e->position())) {
        tapped_ = true;
        QTimer::singleShot(200, this, [this] { action(); });
    } else {
        update();
    }
}

void KXMenuItemButton::action() {
    const KXMenuItemRef item = item_;   // the layout may replace this button meanwhile
    if (item && item->hideWhenTapped()) {
        KXMenuView::sharedMenuView()->hideWithAnimation();
    } else {
        highlighted_ = false;
        update();
    }
    tapped_ = false;
    if (item && item->action()) item->action()();
}

void KXMenuItemButton::leaveEvent(QEvent*) {
    highlighted_ = false;
    update();
}

// ---- pointer ----

KXMenuArrow::KXMenuArrow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

QImage KXMenuArrow::render(double scale) const {
    const double w = width(), h = height();
    return drawFlipped(w, h, scale, [&](GraphicsContext* c) {
        const double cx = w / 2, cy = h / 2;
        c->saveGState();
        c->clearShadow();
        if (isTop_) {
            c->beginPath();
            c->moveToPoint(cx - 11, cy + 12);
            c->addLineToPoint(cx, cy);
            c->addLineToPoint(cx + 11, cy + 12);
            c->closePath();
            c->clip();
            DrawUtils::drawGradientInRectFromColorMidColorToColor({0, 0, w, h}, grey(112), grey(92), grey(92));
            c->setLineWidth(0.5);
            c->setStrokeColor(qgrey(60));
            c->beginPath();
            c->moveToPoint(cx - 11, cy + 11);
            c->addLineToPoint(cx, cy);
            c->addLineToPoint(cx + 11, cy + 11);
            c->strokePath();
            c->setStrokeColor(qgrey(160));
            c->beginPath();
            c->moveToPoint(cx - 11, cy + 12);
            c->addLineToPoint(cx, cy + 1);
            c->addLineToPoint(cx + 11, cy + 12);
            c->strokePath();
        } else {
            c->setFillColor(qgrey(16));
            c->beginPath();
            c->moveToPoint(cx - 11, cy - 11);
            c->addLineToPoint(cx, cy);
            c->addLineToPoint(cx + 11, cy - 11);
            c->fillPath();
            c->setStrokeColor(qgrey(50));
            c->setLineWidth(1);
            c->beginPath();
            c->moveToPoint(cx - 11, cy - 11);
            c->addLineToPoint(cx, cy);
            c->addLineToPoint(cx + 11, cy - 11);
            c->strokePath();
        }
        c->restoreGState();
    });
}

void KXMenuArrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPointF(0, 0), render(devicePixelRatioF()));
}

// ---- menu ----

KXMenuView::KXMenuView(const CGRect& frame) : platform::Window(frame) {
    setOpaque(false);
    setBackgroundColor(Qt::transparent);
    setHasShadow(true);
    // Ordered in from the start, but at alpha 0: off the screen and out of
    // the input until shown.
    setAlphaValue(0);
    orderFront();
}

KXMenuView::~KXMenuView() = default;

KXMenuView* KXMenuView::sharedMenuView() {
    static KXMenuView* shared = new KXMenuView({0, 0, 200, 60});
    return shared;
}

void KXMenuView::hide() { setAlphaValue(0); }
void KXMenuView::hideWithAnimation() { setHidden(true); }

void KXMenuView::setHidden(bool hidden) {
    display();
    if (hidden) {
        itemIndex_ = 0;
        hide();
        return;
    }
    updateUI();
    updateLocation(true);
    setHasShadow(true);
    if (arrow_) arrow_->setVisible(true);
    setAlphaValue(1);
    display();
}

void KXMenuView::setItems(const std::vector<KXMenuItemRef>& items) {
    items_ = items;
    secondaryItems_.reset();
    cancelAction_ = nullptr;
    if (isVisible()) updateUI();
}

void KXMenuView::setItemsAndSecondaryItems(const std::vector<KXMenuItemRef>& items,
                                           const std::optional<std::vector<KXMenuItemRef>>& secondary) {
    items_ = items;
    secondaryItems_ = secondary;
    cancelAction_ = nullptr;
    if (isVisible()) updateUI();
}

void KXMenuView::setTargetRect(const CGRect& rect) {
    targetRect_ = rect;
    if (isVisible()) updateLocation(true);
}

void KXMenuView::showPrimaryItems() {
    itemIndex_ = 0;
    setHidden(false);
}

void KXMenuView::showSecondaryItems() {
    itemIndex_ = 1;
    setHidden(false);
}

void KXMenuView::placeView(QWidget* view, const CGRect& f) {
    view->setGeometry(QRect(int(std::round(f.minX())), int(std::round(frame().height() - f.maxY())),
                            int(std::round(f.width())), int(std::round(f.height()))));
}

CGRect KXMenuView::frameOfView(const QWidget* view) const {
    const QRect g = view->geometry();
    return {double(g.x()), frame().height() - g.y() - g.height(), double(g.width()), double(g.height())};
}

std::vector<KXMenuItemButton*> KXMenuView::buttons() const {
    std::vector<KXMenuItemButton*> out;
    for (const auto& b : buttons_)
        if (b) out.push_back(b.data());
    return out;
}

void KXMenuView::updateUI() {
    for (const auto& b : buttons_)
        if (b) b->hide(), b->deleteLater();   // a button may be running its own action
    buttons_.clear();
    truncatedItems_.clear();

    const platform::Window* host = window_.data();
    const auto screen = host ? host->screen() : std::nullopt;
    const double M = (screen ? screen->frame.width() : 0) - 20;

    std::vector<KXMenuItemRef> row;
    if (itemIndex_ != 0) {
        if (secondaryItems_) row = *secondaryItems_;
    } else {
        row = items_;
    }
    double S = 0;
    for (const auto& item : row) {
        item->setDisplayWidth(item->standardWidth());
        item->setTruncateLevel(0);
        S += item->standardWidth();
    }
    for (quint64 level : {1u, 2u}) {
        if (!(S > M)) break;
        S = 0;
        for (const auto& item : row) {
            item->setTruncateLevel(level);
            S += item->displayWidth();
        }
    }
    if (secondaryItems_) {
        if (itemIndex_ != 0) {
            auto paging = KXMenuItem::showPrimaryItem();
            paging->setAction([this] { showPrimaryItems(); });
            paging->setDisplayWidth(kPagingWidth);
            row.insert(row.begin(), paging);
        } else {
            auto paging = KXMenuItem::showSecondaryItem();
            paging->setAction([this] { showSecondaryItems(); });
            paging->setDisplayWidth(kPagingWidth);
            row.push_back(paging);
        }
        S += kPagingWidth;
    }
    const double width = std::round(float(std::min(M, S) + 40));
    const CGRect f = frame();
    setFrame({f.minX(), f.minY(), width, std::round(float(kMenuHeight))});
    updateLocation(true);

    if (arrow_) arrow_->deleteLater();
    arrow_ = new KXMenuArrow(contentView());
    placeView(arrow_, {0, 0, kArrowSize, kArrowSize});
    arrow_->setVisible(false);   // alpha 0 until shown

    double x = 20;
    for (size_t i = 0; i < row.size(); ++i) {
        auto* button = new KXMenuItemButton(contentView());
        placeView(button, {x, 20, row[i]->displayWidth(), kButtonHeight});
        button->setMenuItem(row[i]);
        button->setIsLeft(i == 0);
        button->setIsRight(i + 1 == row.size());
        button->show();
        buttons_.push_back(button);
        x += row[i]->displayWidth();
    }
    updateLocation(true);
}

void KXMenuView::updateLocation(bool) {
    platform::Window* host = window_.data();
    if (!host) return;
    const CGRect T = host->convertRectToScreen(targetRect_);
    const CGRect W = host->frame();
    const auto screen = host->screen();
    const CGRect F = screen ? screen->frame : CGRect();
    float ax = std::min(float(F.maxX() - 35), std::max(float(F.minX() + 35), float(T.midX())));
    bool above = true;
    float ay = float(T.maxY() - 15);
    if (T.maxY() + 95 > W.maxY()) {
        ay = float(T.minY() - 15);
        above = false;
    }
    ax = std::round(ax);
    ay = std::round(ay);
    const CGRect current = frame();
    float x = float(ax - current.width() / 2);
    x = std::max(float(F.minX()), x);
    x = std::min(float(F.maxX() - current.width()), x);
    const double y = above ? ay + 5 : ay - 56;
    const CGRect placed(std::floor(x), std::floor(y), std::ceil(current.width()), std::ceil(current.height()));
    if (parentWindow() != host) host->addChildWindow(this, platform::WindowOrderingMode::Above);
    setFrame(placed);
    setHasShadow(true);
    if (!std::isfinite(ax) || !std::isfinite(ay) || !arrow_) return;
    arrow_->setIsTop(!above);
    const CGPoint p = convertPointFromScreen({ax, ay});
    const CGRect af = frameOfView(arrow_);
    placeView(arrow_, {std::floor(p.x - af.width() / 2), std::floor(above ? p.y : p.y + 2), af.width(), af.height()});
    arrow_->update();
}
