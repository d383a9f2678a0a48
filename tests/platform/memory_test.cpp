// Buffers sized for bulk filling.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/memory.hpp"

namespace {

using namespace ovrane::platform;

TEST(HugePages, OnlyWholeAlignedStretchesInsideTheBufferAreAdvised) {
    constexpr std::uintptr_t M = kHugePage;
    struct Case {
        std::uintptr_t begin;
        std::size_t bytes;
        HugeSpan want;
    };
    const Case cases[] = {
        {0, 0, {}},
        {M, M - 1, {}},                  // smaller than one
        {M, M, {M, M}},                  // exactly one, aligned
        {M + 16, M, {}},                 // one's worth, but straddling two
        {M + 16, 3 * M, {2 * M, 2 * M}}, // an 8 MB frame 16 bytes into a page
        {M - 1, M + 2, {M, M}},
        {5 * M + 4096, 8294400, {6 * M, 2 * M}},  // a 1920x1080 RGBA frame: two of its four
        {UINTPTR_MAX - M, 2 * M, {}},    // would wrap around
    };
    for (const Case& c : cases)
        EXPECT_EQ(whole_huge_pages(c.begin, c.bytes), c.want) << c.begin << " + " << c.bytes;
}

TEST(HugePages, ResizingInBulkKeepsWhatWasThereAndReusesRoom) {
    std::vector<std::uint32_t> v;
    resize_in_bulk(v, 3 << 20);  // fresh storage, advised
    ASSERT_EQ(v.size(), std::size_t(3) << 20);
    EXPECT_EQ(v.front(), 0u);
    EXPECT_EQ(v.back(), 0u);
    std::iota(v.begin(), v.end(), 1u);

    resize_in_bulk(v, 5 << 20);  // grows into new storage, keeping the values
    ASSERT_EQ(v.size(), std::size_t(5) << 20);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[(3 << 20) - 1], std::uint32_t(3 << 20));
    EXPECT_EQ(v[3 << 20], 0u);
    EXPECT_EQ(v.back(), 0u);

    const std::uint32_t* room = v.data();
    resize_in_bulk(v, 1 << 20);  // shrinks in place
    resize_in_bulk(v, 4 << 20);  // and grows again within its room
    EXPECT_EQ(v.data(), room);
    EXPECT_EQ(v[(1 << 20) - 1], std::uint32_t(1 << 20));
    EXPECT_EQ(v[1 << 20], 0u);
}

TEST(HugePages, ReservingInBulkKeepsWhatWasThereAndMakesRoomOnly) {
    std::vector<std::uint32_t> v{7, 8, 9};
    reserve_in_bulk(v, 3 << 20);
    EXPECT_EQ(v, (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_GE(v.capacity(), std::size_t(3) << 20);
    const std::uint32_t* room = v.data();
    for (std::uint32_t i = 3; i < (3u << 20); ++i) v.push_back(i);
    EXPECT_EQ(v.data(), room);  // appended without moving
    reserve_in_bulk(v, 1 << 20);  // already roomy: left as it is
    EXPECT_EQ(v.data(), room);
    EXPECT_EQ(v.size(), std::size_t(3) << 20);
}

}  // namespace
