// The fewest restacking moves: windows already in order stay; each move
// lands the window directly below its upper neighbour or on top.
#include "platform/StackOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using platform::StackMove;
using platform::stackMoves;

// Applies the moves to a stack of window indexes (bottom to top) built from
// the positions, and answers the order of the wanted windows afterwards.
std::vector<int> applied(const std::vector<long>& positions, const std::vector<StackMove>& moves) {
    std::vector<int> stack; // bottom to top; unknown windows start on top
    std::vector<std::pair<long, int>> known;
    for (int i = 0; i < int(positions.size()); ++i)
        if (positions[size_t(i)] >= 0) known.push_back({positions[size_t(i)], i});
    std::sort(known.begin(), known.end());
    for (const auto& k : known) stack.push_back(k.second);
    for (int i = 0; i < int(positions.size()); ++i)
        if (positions[size_t(i)] < 0) stack.push_back(i);
    for (const StackMove& m : moves) {
        stack.erase(std::find(stack.begin(), stack.end(), m.window));
        if (m.belowWindow < 0) stack.push_back(m.window);
        else stack.insert(std::find(stack.begin(), stack.end(), m.belowWindow), m.window);
    }
    return stack;
}

TEST(StackMoves, OnlyWindowsOutOfOrderMoveAndTheResultIsTheWantedOrder) {
    struct Case {
        const char* name;
        std::vector<long> positions; // where wanted window i stands now
        size_t moves;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"in order", {0, 1, 2, 3}, 0},
        {"in order with gaps (other programs' windows between)", {2, 7, 8, 40}, 0},
        {"the wanted top is at the bottom", {1, 2, 3, 0}, 1},
        {"the wanted bottom is on top", {3, 0, 1, 2}, 1},
        {"two swapped in the middle", {0, 2, 1, 3}, 1},
        {"reversed", {3, 2, 1, 0}, 3},
        {"a new window on top, wanted in the middle", {0, 1, -1, 2}, 1},
        {"every place unknown", {-1, -1, -1}, 3},
        {"one window", {5}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<StackMove> moves = stackMoves(c.positions);
        EXPECT_EQ(moves.size(), c.moves) << c.name;
        std::vector<int> wanted(c.positions.size());
        for (size_t i = 0; i < wanted.size(); ++i) wanted[i] = int(i);
        EXPECT_EQ(applied(c.positions, moves), wanted) << c.name;
    }
}

TEST(StackMoves, AWindowOrderedFrontCostsOneMove) {
    // 500 windows in order; the bottom one is wanted on top.
    std::vector<long> positions;
    for (long i = 1; i < 500; ++i) positions.push_back(i);
    positions.push_back(0);
    const std::vector<StackMove> moves = stackMoves(positions);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (StackMove{499, -1}));
}

} // namespace
