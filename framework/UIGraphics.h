#pragma once
// The graphics-context pair and the geometry strings of UIKit, as exported C
// functions.
//
// UIGraphicsPushContext/UIGraphicsPopContext share one slot, not a stack:
// push saves the current context in the slot (replacing what it held) and
// makes the given one current; pop makes the saved one current (none when the
// slot is empty) and empties the slot. The slot does not own the saved
// context; one that has been destroyed meanwhile is not restored.
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/GraphicsContext.h"

#include <QString>

extern "C" {
VESK_EXPORT void UIGraphicsPushContext(platform::GraphicsContext* context);
VESK_EXPORT void UIGraphicsPopContext(void);

VESK_EXPORT CGRect CGRectFromString(const QString& string);
VESK_EXPORT CGPoint CGPointFromString(const QString& string);
VESK_EXPORT CGSize CGSizeFromString(const QString& string);
VESK_EXPORT QString NSStringFromCGRect(CGRect rect);
VESK_EXPORT QString NSStringFromCGPoint(CGPoint point);
VESK_EXPORT QString NSStringFromCGSize(CGSize size);
}
