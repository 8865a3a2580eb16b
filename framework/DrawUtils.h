#pragma once
// Drawing operations: vertical gradients of two to four stops, a gradient with
// a highlight line, a multiplied shadow gradient, a soft erase of an edge and
// three path builders. Operations without a context argument draw into
// GraphicsContext::current() (nothing without one). Every drawing operation
// saves and restores the graphics state; path builders only add to the path.
//
// Colours are Core Graphics colours (UIColor::CGColor(), or
// CGColorAdditions::CGColor(QColor)); they are used as device RGB. Grey
// colours (two components) and RGB without alpha are converted; a null colour
// or one of another component count draws nothing.
#include "framework/CGColor.h"
#include "framework/CGColorAdditions.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/GraphicsContext.h"

class VESK_EXPORT DrawUtils {
public:
    DrawUtils() = delete;

    static void drawGlassGradientInRect(CGRect rect, const CGColorRef& fromColor, const CGColorRef& midColor,
                                        const CGColorRef& secondMidColor, const CGColorRef& toColor);
    // Three colours: from -> mid over the first half, a step to `to` by 0.51.
    static void drawGradientInRectFromColorMidColorToColor(CGRect rect, const CGColorRef& fromColor,
                                                           const CGColorRef& midColor, const CGColorRef& toColor);
    static void drawGradientInRectNoClipFromColorMidColorToColor(CGRect rect, const CGColorRef& fromColor,
                                                                 const CGColorRef& midColor, const CGColorRef& toColor);
    static void drawGradientInRectNoClipFromColorToColor(CGRect rect, const CGColorRef& fromColor,
                                                         const CGColorRef& toColor);
    // Into the given context, not clipped, blend mode as the context has it.
    static void drawGradientInRectFromColorToColorInContext(CGRect rect, const CGColorRef& fromColor,
                                                            const CGColorRef& toColor,
                                                            platform::GraphicsContext* context);
    // Clipped to the rectangle; with a highlight colour (may be null) a
    // 1-point line along the minimum-Y edge inside the rectangle.
    static void drawGradientInRectFromColorToColorHighlightColor(CGRect rect, const CGColorRef& fromColor,
                                                                 const CGColorRef& toColor,
                                                                 const CGColorRef& highlightColor);
    // From the first point to the second, multiplied.
    static void drawShadowGradientInRect(CGPoint start, const CGColorRef& fromColor, CGPoint end,
                                         const CGColorRef& toColor);

    static void addRoundedRectWithArrowToPath(platform::GraphicsContext* context, CGRect rect);
    static void addRoundedRectToPath(platform::GraphicsContext* context, CGRect rect, float ovalWidth,
                                     float ovalHeight);
    static void addBackButtonPathWithArrowToPath(platform::GraphicsContext* context, CGRect rect, CGFloat offsetY);

    // Keeps what is drawn before `from`, fades it out linearly up to `to`, and
    // erases everything beyond `to` (within the clip).
    static void eraseEdgeFrom(CGPoint from, CGPoint to);

    // The alarm cell for a moment (seconds since 1 January 2001 GMT): its
    // background picture, the date (month, day, weekday in the user's
    // locale) and the time with its AM/PM marker, in a y-up context of the
    // cell's size. Texts that do not fit shrink a point at a time down to
    // 6 points, and are then cut at their box.
    static void drawAlarmForTimeInterval(double interval, CGSize size, platform::GraphicsContext* context);
    // The date and time texts of a moment, and the AM/PM marker within the
    // time text (empty when the locale's hour format has none).
    struct AlarmTexts {
        QString date, time, marker;
    };
    static AlarmTexts alarmTextsForTimeInterval(double interval);
};
