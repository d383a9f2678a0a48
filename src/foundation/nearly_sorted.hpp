#pragma once
// Sorting lists that come nearly in order, as the neighbours of an item on
// a crowded board do (cell by cell, row by row): each out of place is moved
// back the few places it needs, and only a list far from its order is
// sorted from scratch.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace ovrane::foundation {

// Sorts `values` by `less`. Of values neither less than the other, the
// order they are left in is not set (as with std::sort).
template <typename T, typename Less = std::ranges::less>
void sort_nearly_sorted(std::vector<T>& values, Less less = {}) {
    // Past this many moves in all, the list is sorted the usual way.
    const std::size_t most_moves = values.size() / 2 + 32;
    std::size_t moves = 0;
    for (std::size_t k = 1; k < values.size(); ++k) {
        if (!less(values[k], values[k - 1])) continue;
        T value = std::move(values[k]);
        std::size_t at = k;
        for (; at > 0 && less(value, values[at - 1]); --at) values[at] = std::move(values[at - 1]);
        values[at] = std::move(value);
        moves += k - at;
        if (moves > most_moves) {
            std::ranges::sort(values, less);
            return;
        }
    }
}

}  // namespace ovrane::foundation
