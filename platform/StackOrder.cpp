#include "platform/StackOrder.h"

#include <algorithm>

namespace platform {

std::vector<StackMove> stackMoves(const std::vector<long>& positions) {
    const int n = int(positions.size());
    // Longest strictly increasing run of known positions (patience sorting):
    // tails[k] is the index of the smallest last element of a run of length k+1.
    std::vector<int> tails, previous(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const long p = positions[size_t(i)];
        if (p < 0) continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), p, [&positions](int index, long value) {
            return positions[size_t(index)] < value;
        });
        if (at != tails.begin()) previous[size_t(i)] = *(at - 1);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<bool> stays(size_t(n), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)]) stays[size_t(i)] = true;

    // Top down: the window above each moved one is already in place.
    std::vector<StackMove> moves;
    for (int i = n - 1; i >= 0; --i)
        if (!stays[size_t(i)]) moves.push_back({i, i + 1 < n ? i + 1 : -1});
    return moves;
}

} // namespace platform
