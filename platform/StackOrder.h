#pragma once
// The fewest window moves that bring a stack into a wanted order.
//
// The wanted order is a list of windows from bottom to top; positions[i] is
// where window i stands in the stack now (any numbers that grow upwards; the
// windows of other programs in between do not matter), or -1 when unknown
// (a window just mapped, or one whose place cannot be read). The windows on
// the longest run already in the wanted order stay; every other one moves,
// in the order given, either directly below the window that must stand above
// it (which is in its final place by then) or, for the wanted top window, to
// the top of the stack. Each move is one request to the window system.
#include <vector>

namespace platform {

struct StackMove {
    int window;      // index into the wanted order
    int belowWindow; // index of the window to go directly below; -1: to the top
    // belowWindow is the window to go directly above instead (a window
    // manager raises a window only next to a sibling).
    bool above = false;
    bool operator==(const StackMove&) const = default;
};

std::vector<StackMove> stackMoves(const std::vector<long>& positions);

} // namespace platform
