#pragma once
// Two masks of ink pixels of one picture size compared: how much ink each
// holds, and where they differ. Tests of glyphs measure a drawn text against
// the same text in replacement glyphs this way.
#include <cstddef>
#include <vector>

namespace ovrane::test_support {

struct InkCompared {
    std::size_t first = 0;   // ink pixels of the first mask
    std::size_t second = 0;  // of the second
    std::size_t differ = 0;  // pixels inked in one mask only
    std::size_t either = 0;  // pixels inked in either
};

inline InkCompared compare_ink(const std::vector<bool>& first, const std::vector<bool>& second) {
    InkCompared c;
    for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
        c.first += first[i];
        c.second += second[i];
        c.differ += first[i] != second[i];
        c.either += first[i] || second[i];
    }
    return c;
}

}  // namespace ovrane::test_support
