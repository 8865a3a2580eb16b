/*
 * Sizes and draws a docked note's tab, choosing by identifier between the pictures Theme keeps and
 * a label drawn from the title. For a text tab, createScaledImageForAnchor goes through
 * createDrawnImageForAnchor, which asks sizeForAnchor for the size and comes back to drawForAnchor
 * with a bitmap as the current context. Sizing and drawing share titleAttributes and the same
 * 30-point allowance beside the text, so a change to one has to be matched in the other.
 */
#include "themes/NoteTheme.h"

#include "platform/GraphicsContext.h"
#include "platform/Resources.h"
#include "themes/TitleTheme.h"

namespace {
const QString kTab1 = QStringLiteral("TAB1");
const QString kTab2 = QStringLiteral("TAB2");
} // namespace

NoteTheme::NoteTheme() { setTitle(tr_(QStringLiteral("Untitled"))); }

std::unique_ptr<Theme> NoteTheme::copy() const {
    // NoteTheme has no fields of its own, so copyInto carries the whole state; the identifier goes
    // along, and a copied text tab stays one.
    auto theme = std::make_unique<NoteTheme>();
    copyInto(*theme);
    return theme;
}

bool NoteTheme::isTextTab() const { return identifier() == kTab1 || identifier() == kTab2; }

TextAttributes NoteTheme::titleAttributes() const {
    return TextAttributes{systemFontOfSize(identifier() == kTab1 ? 13 : 11, true), Qt::black};
}

QColor NoteTheme::backgroundColor() const {
    const QVariant value = userInfo().value(kThemeDocumentBackgroundColorKey);
    const QColor color = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
    return color.isValid() ? color : QColor(Qt::white);
}

platform::Size NoteTheme::sizeForAnchor(EdgeAnchor anchor) const {
    // Text tabs must not reach Theme::sizeForAnchor: it measures the result of
    // createScaledImageForAnchor, which for them asks sizeForAnchor again, without end.
    if (!isTextTab()) return Theme::sizeForAnchor(anchor);
    const qint64 label = tabdrawing::labelNumber(userInfo());
    if (identifier() == kTab1) {
        const platform::Size text = tabdrawing::measure(title().isNull() ? QStringLiteral("No Title") : title(),
                                                        titleAttributes());
        // Text 50 wide and 16 high gives 50 + 30 + 20 = 100 by 16 + 15 = 31 with a label number,
        // and 80 by 31 when that number is 0.
        return tabdrawing::sizeForAnchor(anchor, text.width + 30 + (label ? 20 : 0), text.height + 15);
    }
    const platform::Size text = tabdrawing::measure(title().isNull() ? QStringLiteral("?") : title(),
                                                    titleAttributes());
    return tabdrawing::sizeForAnchor(anchor, text.width + 30 + (label ? 12 : 0), text.height + 5);
}

QImage NoteTheme::createScaledImageForAnchor(EdgeAnchor anchor, double width) const {
    if (!isTextTab()) return Theme::createScaledImageForAnchor(anchor, width);
    return createDrawnImageForAnchor(anchor, width);
}

void NoteTheme::drawForAnchor(EdgeAnchor anchor, const platform::Rect& rect) const {
    if (!isTextTab()) {
        Theme::drawForAnchor(anchor, rect);
        return;
    }
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context || anchor < EdgeAnchorBottom || anchor > EdgeAnchorRight) return;
    context->saveGState();
    // drawTab1 and drawTab2 measure from (0, 0), so the rectangle's corner becomes the origin.
    context->translateCTM(rect.minX(), rect.minY());
    if (identifier() == kTab1) drawTab1(*context, anchor, rect.width(), rect.height());
    else drawTab2(*context, anchor, rect.width(), rect.height());
    context->restoreGState();
}

void NoteTheme::drawTab1(platform::GraphicsContext& context, EdgeAnchor anchor, double width, double height) const {
    const bool top = anchor == EdgeAnchorTop;
    double length = 0, thickness = 0;
    tabdrawing::lengthAndThickness(anchor, width, height, &length, &thickness);
    const TextAttributes attributes = titleAttributes();
    const QString text = title().isNull() ? QString()
                                          : truncateWithAttributes(title(), attributes, length - 30, TruncateTail);

    // This drawing space is still in force on return; the restoreGState in drawForAnchor undoes
    // it.
    tabdrawing::applyDrawingSpace(context, anchor, width, height, false);
    // The shadow lives in this inner state only, which keeps it off the title drawn afterwards.
    context.saveGState();
    context.setShadow(platform::Size{0, 0}, 5, QColor::fromRgbF(0, 0, 0, 0.5));
    context.setFillColor(backgroundColor());
    context.beginPath();
    // The shape is shifted 10 points past one side: at a thickness of 31 it covers -10 to 21, or
    // 10 to 41 at the top. The 6-point corners on that side fall outside 0 to 31, so the label
    // ends square there.
    tabdrawing::addRoundedRect(context, platform::Rect(10, top ? 10 : -10, length - 20, thickness), 6, 6);
    context.fillPath();
    context.restoreGState();

    tabdrawing::drawTitle(context, text, platform::Point{15, top ? 14.0 : 2.0}, attributes);
}

void NoteTheme::drawTab2(platform::GraphicsContext& context, EdgeAnchor anchor, double width, double height) const {
    const bool top = anchor == EdgeAnchorTop;
    double length = 0, thickness = 0;
    tabdrawing::lengthAndThickness(anchor, width, height, &length, &thickness);
    const qint64 label = tabdrawing::labelNumber(userInfo());
    const double e2 = label ? 8 : 0;
    const TextAttributes attributes = titleAttributes();
    // A label takes 8 points: at length 100 the text may fill 100 - 30 - 8 = 62 and starts at 23.
    QString text = title().isNull() ? QString()
                                    : truncateWithAttributes(title(), attributes, length - 30 - e2, TruncateTail);
    if (text.isNull()) text = QStringLiteral("?");

    context.saveGState();
    tabdrawing::applyDrawingSpace(context, anchor, width, height, true);
    const double t = IsTopOrBottomAnchor(anchor) ? 19 : thickness;
    context.saveGState();
    context.setShadow(platform::Size{0, 0}, 3, QColor::fromRgbF(0, 0, 0, 0.5));
    context.setFillColor(backgroundColor());
    context.beginPath();
    tabdrawing::addRoundedRect(context, platform::Rect(5, -5, length - 10, t), 3, 3);
    context.fillPath();
    context.restoreGState();

    // At the top the title is drawn in the coordinates drawForAnchor set up, elsewhere inside the
    // drawing space. The two conditions are opposites, so exactly one restore matches the first
    // save.
    if (top) context.restoreGState();
    tabdrawing::drawTitle(context, text, platform::Point{15 + e2, top ? 5.0 : 0.0}, attributes);
    if (!top) context.restoreGState();
}
