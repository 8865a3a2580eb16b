#pragma once
// The screen edge of a docked item. Tabs are laid out horizontally on the
// bottom and top edges. The value 4 asks a theme for its sample picture (menus,
// theme lists) and is never an edge; EdgeAnchorNotFound stands for a location
// on no edge.
#include <QtGlobal>
#include <limits>

enum EdgeAnchor : qint64 {
    EdgeAnchorBottom = 0,
    EdgeAnchorTop = 1,
    EdgeAnchorLeft = 2,
    EdgeAnchorRight = 3,
    EdgeAnchorSample = 4,
    EdgeAnchorNotFound = std::numeric_limits<qint64>::max(),
};

// True exactly for the bottom and the top edge (the anchor taken as an unsigned
// number below 2); false for the side edges, the sample, "not found" and
// negative values.
constexpr bool IsTopOrBottomAnchor(qint64 anchor) { return static_cast<quint64>(anchor) < 2; }
