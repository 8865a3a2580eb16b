#pragma once
// Numeric window levels, as the system speaks of them. Windows of a higher
// level stay above windows of a lower one.
namespace platform {
inline constexpr long kNormalWindowLevel = 0;
inline constexpr long kFloatingWindowLevel = 3;
inline constexpr long kDockWindowLevel = 20;
inline constexpr long kMainMenuWindowLevel = 24;
inline constexpr long kStatusWindowLevel = 25;
inline constexpr long kPopUpMenuWindowLevel = 101;
inline constexpr long kDraggingWindowLevel = 500;
} // namespace platform
