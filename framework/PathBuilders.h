#pragma once
// Rounded-rectangle and speech-balloon outlines, added to the current path of
// a context (y up). They neither stroke nor fill and leave the graphics state
// as they found it. Corner sizes are single precision.
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/GraphicsContext.h"

extern "C" {
// A closed rectangle whose corners are quarter ellipses of the two oval sizes
// (horizontal, vertical); the plain rectangle when either is 0.
VESK_EXPORT void addRoundedRectToPath(platform::GraphicsContext* context, CGRect rect, float ovalWidth,
                                      float ovalHeight);

// Balloons: rounded rectangle (corner radius ovalWidth) with a tail of
// half-width `halfWidth` whose tip is `tip`. A tip at (0, 0) gives the plain
// rounded rectangle; a zero oval size gives the bare rectangle.
// ...ToRight: the tail's base lies on the line x = 0 of user space.
VESK_EXPORT void addFukidashiRoundedRectToPathToRight(platform::GraphicsContext* context, CGRect rect, float ovalWidth,
                                                      float ovalHeight, CGPoint tip, CGFloat halfWidth);
// Tail from the minimum-Y side.
VESK_EXPORT void addFukidashiRoundedRectFromTopToPath(platform::GraphicsContext* context, CGRect rect, float ovalWidth,
                                                      float ovalHeight, CGPoint tip, CGFloat halfWidth);
// Tail from the maximum-X side.
VESK_EXPORT void addFukidashiRoundedRectFromRightToPath(platform::GraphicsContext* context, CGRect rect,
                                                        float ovalWidth, float ovalHeight, CGPoint tip,
                                                        CGFloat halfWidth);
// Tail from the minimum-X side.
VESK_EXPORT void addFukidashiRoundedRectFromLeftToPath(platform::GraphicsContext* context, CGRect rect, float ovalWidth,
                                                       float ovalHeight, CGPoint tip, CGFloat halfWidth);
}
