/*
 * Chooses a docked window's level from the float setting, the anchor, the dock's state and the
 * menu bar setting, in that order.
 */
#include "windowstate/WindowLevel.h"

#include "platform/WindowLevels.h"
#include "settings/Settings.h"
#include "windowstate/RimletExtension.h"

long windowLevelForAnchor(long anchor) {
    if (!settings::boolValue(QLatin1String(Settings::KXFloatOnTop))) return platform::kNormalWindowLevel;
    const long overMenuBar = platform::kMainMenuWindowLevel + 2;
    const long belowDock = platform::kDockWindowLevel - 2;
    if (anchor == 1) return overMenuBar;
    // With a hidden dock, the menu bar setting is not consulted.
    if (RimletExtension::dockIsHidden()) return belowDock;
    return settings::boolValue(QLatin1String(Settings::KXEdgeBelowMenuBar)) ? belowDock : overMenuBar;
}
