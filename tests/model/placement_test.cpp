// Automatic placement of new items: the spot beside the item before, below
// it, the grid, and the 80-unit clearance that decides between them.
#include <gtest/gtest.h>

#include <vector>

#include "model/placement.hpp"

namespace ovrane::model {
namespace {

TEST(AutoPlace, EmptyBoardGivesTheFirstSpot) {
    EXPECT_EQ(auto_place({}, {300.0f, 100.0f}), (model::Pair{-560.0f, -300.0f}));
}

TEST(AutoPlace, GoesRightOfTheItemBeforeWhenThatIsClear) {
    const std::vector<PlacedBox> others = {{{-560.0f, -300.0f}, {200.0f, 60.0f}}};
    // Half of both widths plus twice the clearance beyond the item's centre.
    EXPECT_EQ(auto_place(others, {100.0f, 40.0f}), (model::Pair{-560.0f + 150.0f + 160.0f, -300.0f}));
}

TEST(AutoPlace, GoesBelowWhenTheRightIsTaken) {
    const std::vector<PlacedBox> others = {{{400.0f, 0.0f}, {100.0f, 100.0f}}, {{0.0f, 0.0f}, {100.0f, 100.0f}}};
    // Right of the last item would be (260, 0), within 80 units of the first.
    EXPECT_EQ(auto_place(others, {100.0f, 100.0f}), (model::Pair{0.0f, 260.0f}));
}

TEST(AutoPlace, FallsBackToTheFirstFreeGridCell) {
    // A wide band covers the spots right of and below the last item, and the
    // first two grid rows; the third row is free.
    const std::vector<PlacedBox> others = {{{0.0f, 0.0f}, {4000.0f, 600.0f}}, {{0.0f, 100.0f}, {100.0f, 100.0f}}};
    const model::Pair spot = auto_place(others, {100.0f, 100.0f});
    // Cells are max(w, 480) + 160 wide and max(h, 240) + 160 tall from (-560, -300).
    EXPECT_EQ(spot, (model::Pair{-560.0f, -300.0f + 2 * 400.0f}));
}

TEST(AutoPlace, NothingClearGivesTheCentre) {
    const std::vector<PlacedBox> others = {{{0.0f, 0.0f}, {1.0e6f, 1.0e6f}}, {{0.0f, 0.0f}, {10.0f, 10.0f}}};
    EXPECT_EQ(auto_place(others, {10.0f, 10.0f}), (model::Pair{0.0f, 0.0f}));
}

TEST(AutoPlace, ExactlyEightyUnitsApartCountsAsClear) {
    // The spot right of B is 80 units from A's edge when A sits just there.
    const model::Pair size{100.0f, 100.0f};
    const PlacedBox b{{0.0f, 0.0f}, size};
    const PlacedBox at_clearance{{260.0f + 180.0f, 0.0f}, size};
    const PlacedBox one_closer{{260.0f + 179.0f, 0.0f}, size};
    EXPECT_EQ(auto_place(std::vector<PlacedBox>{at_clearance, b}, size), (model::Pair{260.0f, 0.0f}));
    EXPECT_EQ(auto_place(std::vector<PlacedBox>{one_closer, b}, size), (model::Pair{0.0f, 260.0f}));
}

}  // namespace
}  // namespace ovrane::model
