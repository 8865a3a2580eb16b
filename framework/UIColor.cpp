/*
 * Builds colours from components and applies them to the current drawing context. The grey presets
 * pass through colorWithWhite, which repeats one value in three generic RGB components, while
 * colorWithRed uses device RGB. For drawing, set() converts the held colour to a QColor.
 */
#include "framework/UIColor.h"

#include "platform/GraphicsContext.h"

UIColor UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return UIColor(CGColorCreate(CGColorSpaceKind::DeviceRGB, {red, green, blue, alpha}));
}

UIColor UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
    return UIColor(CGColorCreate(CGColorSpaceKind::GenericRGB, {white, white, white, alpha}));
}

// The platform's named colours, as AppKit defines them.
UIColor UIColor::blackColor() { return colorWithWhite(0.0, 1.0); }
UIColor UIColor::whiteColor() { return colorWithWhite(1.0, 1.0); }
UIColor UIColor::clearColor() { return colorWithWhite(0.0, 0.0); }
UIColor UIColor::grayColor() { return colorWithWhite(0.5, 1.0); }
UIColor UIColor::lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1.0); }
UIColor UIColor::redColor() { return UIColor(CGColorCreate(CGColorSpaceKind::GenericRGB, {1.0, 0.0, 0.0, 1.0})); }

// Changes nothing when no context is current or the colour is invalid.
void UIColor::set() const {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    const QColor c = toQColor();
    if (!ctx || !c.isValid()) return;
    ctx->setFillColor(c);
    ctx->setStrokeColor(c);
}
