#pragma once
// What docking needs to know about screens, on top of platform::Screens: the
// frame a tab may dock to, the screen under the mouse, the largest scale and
// whether the dock (on Linux: the bottom or side panel) hides itself.
//
// RimletExtension is a class of static members taking the screen they ask
// about, as platform::ScreenInfo values of platform::Screens' list (primary
// first). All rectangles are global points, origin bottom left, y up. Every
// call reads the screen list and the settings afresh.
//
// The "menu bar" of a screen is its top panel: the strip between the top of
// its frame and the top of its visible frame.
#include "platform/Geometry.h"
#include "platform/Screens.h"

#include <optional>

class RimletExtension {
public:
    // The first screen of the list (the primary one).
    static bool isMainScreen(const platform::ScreenInfo& screen);

    // The frame docked tabs use: the whole frame while tabs float on top and
    // may cover the menu bar ("KXFloatOnTop" non-zero, "KXEdgeBelowMenuBar"
    // off); otherwise the visible frame, given back the 4-point strip that an
    // automatically hidden dock keeps (visibleFrameWithoutHiddenDockStrip).
    static platform::Rect edgyFrame(const platform::ScreenInfo& screen);

    // The visible frame with the strip of a hidden dock given back: a visible
    // frame that starts 4 points above or right of the frame, or ends 4
    // points left of its right edge, is widened to the frame on that side.
    static platform::Rect visibleFrameWithoutHiddenDockStrip(const platform::ScreenInfo& screen);

    // Height of the strip at the top of the screen that the visible frame
    // leaves out (the top panel); 0 when there is none.
    static double menuBarHeight(const platform::ScreenInfo& screen);

    // The first screen whose frame, grown by one point on every side, holds
    // the mouse; the first screen when none does; nothing without screens.
    static std::optional<platform::ScreenInfo> mouseScreen();

    // The largest scale factor of all screens, at least 1.0.
    static double maximumScaleFactor();

    // Whether the dock hides itself: the first screen's visible frame, with the
    // hidden dock's strip given back, reaches the bottom, left and right edges
    // of its frame (the top, where the menu bar is, is not compared).
    static bool dockIsHidden();

    // The index of the screen in the list, or -1 when it is not in it.
    static qsizetype indexOfScreen(const platform::ScreenInfo& screen);
};
