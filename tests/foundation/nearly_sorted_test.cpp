#include "foundation/nearly_sorted.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

using namespace ovrane::foundation;

namespace {

// Lists in order, nearly in order (a few shifted a few places, as widths
// that grow by a digit shift a row's left sides), far from it (which takes
// the fallback) and with repeats: each comes out as std::sort leaves it.
TEST(NearlySorted, SortsEveryListAsAFullSortWould) {
    std::mt19937 rng(11);
    std::vector<std::vector<int>> lists = {{}, {4}, {2, 1}, {1, 1, 1}, {3, 1, 2, 3, 1}};
    std::vector<int> row(500);
    for (int k = 0; k < 500; ++k) row[static_cast<std::size_t>(k)] = k * 10 - (k >= 100 ? 25 : 0) - (k >= 10 ? 12 : 0);
    lists.push_back(row);
    std::vector<int> shifted(300);
    for (int k = 0; k < 300; ++k) shifted[static_cast<std::size_t>(k)] = k;
    for (std::size_t k = 5; k + 3 < shifted.size(); k += 37) std::swap(shifted[k], shifted[k + 3]);
    lists.push_back(shifted);
    std::vector<int> reversed(2000);
    for (int k = 0; k < 2000; ++k) reversed[static_cast<std::size_t>(k)] = 2000 - k;
    lists.push_back(reversed);
    std::vector<int> random(3000);
    for (int& v : random) v = static_cast<int>(rng() % 50);
    lists.push_back(random);
    for (std::vector<int> list : lists) {
        std::vector<int> want = list;
        std::ranges::sort(want);
        sort_nearly_sorted(list);
        EXPECT_EQ(list, want);
        std::vector<int> down = want;
        sort_nearly_sorted(down, std::ranges::greater{});
        EXPECT_TRUE(std::ranges::is_sorted(down, std::ranges::greater{}));
        EXPECT_TRUE(std::ranges::is_permutation(down, want));
    }
}

// Ordered by one field only, the records keep every one of them, in order
// of that field.
TEST(NearlySorted, SortsByAKeyKeepingEveryRecord) {
    std::vector<std::pair<int, int>> records;
    for (int k = 0; k < 400; ++k) records.emplace_back((k * 7919) % 13 + (k / 50) * 20, k);
    std::vector<std::pair<int, int>> sorted = records;
    const auto by_first = [](const auto& a, const auto& b) { return a.first < b.first; };
    sort_nearly_sorted(sorted, by_first);
    EXPECT_TRUE(std::ranges::is_sorted(sorted, by_first));
    EXPECT_TRUE(std::ranges::is_permutation(sorted, records));
}

}  // namespace
