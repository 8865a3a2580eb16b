#pragma once
// UIKit-style colour wrapper: holds one reference to a Core Graphics colour
// for its whole life. Copies share the colour; the colour is freed with the
// last wrapper (or other holder) of it.
#include "framework/CGColor.h"
#include "framework/CGColorAdditions.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"

class VESK_EXPORT UIColor {
public:
    // initWithCGColor: takes its own reference to the colour.
    explicit UIColor(CGColorRef color) : color_(std::move(color)) {}

    CGColorRef CGColor() const { return color_; }
    // The colour as a QColor (invalid when the held colour is unusable).
    QColor toQColor() const { return CGColorAdditions::colorWithCGColor(color_); }

    // A device RGB colour.
    static UIColor colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    // The platform's white colour, converted to generic RGB.
    static UIColor colorWithWhite(CGFloat white, CGFloat alpha);
    static UIColor blackColor();
    static UIColor whiteColor();
    static UIColor clearColor();
    static UIColor grayColor();
    static UIColor lightGrayColor();
    static UIColor redColor();

    // Sets the fill and stroke colour of the current graphics context.
    void set() const;

private:
    CGColorRef color_;
};
