#pragma once
// The little cloud that marks an item going away: a borderless window, s by s
// points, centred on a point, in which a few puffs grow and fade over a
// quarter of a second. It takes no input and closes itself.
#include "platform/Geometry.h"

#include <functional>

namespace poof {

inline constexpr double kDuration = 0.25;

// The side of the cloud for the rectangle of the item that goes: its shorter
// side, each side counted as at least 100 points.
double sideForRect(const platform::Rect& rect);

// Shows the cloud centred on the rectangle; `done` runs once it has gone.
void show(const platform::Rect& rect, std::function<void()> done = {});

} // namespace poof
