/*
 * Works out screen geometry for docking from the frame and visible frame in each ScreenInfo, and
 * keeps no state between calls. The correction for a hidden dock's strip is the shared step:
 * edgyFrame falls back to it when tabs may not cover the top panel, and dockIsHidden compares its
 * result with the first screen's full frame. Both therefore treat a 4-point gap as no dock at all.
 */
#include "windowstate/RimletExtension.h"

#include "settings/Settings.h"
#include "platform/UserDefaults.h"

#include <algorithm>

using platform::Rect;
using platform::ScreenInfo;
using platform::Screens;

namespace {
// An automatically hidden dock keeps this strip of the screen for itself.
constexpr double kHiddenDockStrip = 4;
} // namespace

bool RimletExtension::isMainScreen(const ScreenInfo& screen) {
    const QVector<ScreenInfo> list = Screens::instance().screens();
    return !list.isEmpty() && list.front() == screen;
}

Rect RimletExtension::visibleFrameWithoutHiddenDockStrip(const ScreenInfo& screen) {
    Rect v = screen.visibleFrame;
    const Rect& f = screen.frame;
    // Measured against the screen's own frame, so that screens away from the
    // origin are corrected alike.
    if (v.minY() - f.minY() == kHiddenDockStrip) {
        // Growing the height by as much as the origin drops keeps the top edge in place: a visible
        // frame from y 4 to 1050 becomes 0 to 1050.
        v.size.height += kHiddenDockStrip;
        v.origin.y = f.minY();
    }
    if (v.minX() - f.minX() == kHiddenDockStrip) {
        v.size.width += kHiddenDockStrip;
        v.origin.x = f.minX();
    }
    // The left correction leaves maxX unchanged, so this test still sees the original right edge.
    if (f.maxX() - v.maxX() == kHiddenDockStrip) v.size.width += kHiddenDockStrip;
    return v;
}

Rect RimletExtension::edgyFrame(const ScreenInfo& screen) {
    if (settings::boolValue(QLatin1String(Settings::KXFloatOnTop)) &&
        !settings::boolValue(QLatin1String(Settings::KXEdgeBelowMenuBar)))
        return screen.frame;
    return visibleFrameWithoutHiddenDockStrip(screen);
}

double RimletExtension::menuBarHeight(const ScreenInfo& screen) {
    return std::max(0.0, screen.frame.maxY() - screen.visibleFrame.maxY());
}

std::optional<ScreenInfo> RimletExtension::mouseScreen() {
    const QVector<ScreenInfo> list = Screens::instance().screens();
    if (list.isEmpty()) return std::nullopt;
    const platform::Point mouse = Screens::instance().mouseLocation();
    // Grown frames of adjoining screens overlap, so at a shared border the earlier screen in the
    // list wins.
    for (const ScreenInfo& s : list)
        if (s.frame.insetBy(-1, -1).contains(mouse)) return s;
    return list.front();
}

double RimletExtension::maximumScaleFactor() { return Screens::instance().maximumScaleFactor(); }

bool RimletExtension::dockIsHidden() {
    const QVector<ScreenInfo> list = Screens::instance().screens();
    if (list.isEmpty()) return false;
    const ScreenInfo& first = list.front();
    const Rect v = visibleFrameWithoutHiddenDockStrip(first);
    // A dock 70 points high leaves minY 70 above the frame, which gives false.
    return v.minY() == first.frame.minY() && v.minX() == first.frame.minX() && v.maxX() == first.frame.maxX();
}

qsizetype RimletExtension::indexOfScreen(const ScreenInfo& screen) {
    return Screens::instance().screens().indexOf(screen);
}
