// The board's geometry: hit tests, handles, the drag variants' arithmetic
// with their snapping, zooming about the pointer and fitting, including a
// board without area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/element.hpp"
#include "panels/board_maths.hpp"
#include "panels/shot_strip.hpp"

namespace {

using namespace ovrane;
using panels::hit_item;

model::Element item_at(model::Pair pos, float rotation = 0.0f) {
    model::Element e;
    e.pos = pos;
    e.rotation = rotation;
    return e;
}

// Every item measures 200 x 100 board units.
const model::ElementSizeFn FIXED_SIZE = [](const model::Element&) { return model::Pair{200.0f, 100.0f}; };

render::BoardView view_of(float width, float height, float zoom = 1.0f, paint::Pos2 center = {0.0f, 0.0f}) {
    return render::BoardView{paint::Rect::from_min_size({100.0f, 50.0f}, {width, height}), center, zoom, 1920.0f};
}

TEST(BoardHitTest, TopmostRotatedAndTolerance) {
    const std::vector<model::Element> items = {item_at({0, 0}), item_at({50, 0}), item_at({600, 0}, 90.0f)};
    struct Row {
        model::Pair point;
        float tolerance;
        std::optional<std::size_t> hit;
    };
    const Row rows[] = {
        {{40, 10}, 0, 1},          // both overlap: the later one wins
        {{-90, 0}, 0, 0},          // only the first
        {{-105, 0}, 0, std::nullopt},
        {{-105, 0}, 6, 0},         // within the tolerance
        {{600, 90}, 0, 2},         // the turned item is 100 wide and 200 tall
        {{660, 0}, 0, std::nullopt},
        {{655, 0}, 6, 2},
        {{2000, 2000}, 6, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.point[0] << "," << r.point[1]);
        EXPECT_EQ(hit_item(items, FIXED_SIZE, r.point, r.tolerance), r.hit);
    }
    EXPECT_EQ(hit_item({}, FIXED_SIZE, {0, 0}, 6), std::nullopt);
}

// Number badges sit at their items' top-left corners; items stacked on one
// spot (as templates place them) or a few units apart, seen zoomed out, get
// badges side by side instead of one over the other.
TEST(BoardBadges, StackedItemsGetBadgesSideBySide) {
    const render::BoardView view = view_of(960, 540, 0.25f);  // an eighth of a point per unit
    const std::vector<model::Element> items = {item_at({0, 0}), item_at({0, 0}),  item_at({0, 0}),
                                               item_at({16, 8}), item_at({900, 300})};
    const std::vector<paint::Pos2> places = panels::badge_places(items, FIXED_SIZE, view, 0.125f);
    ASSERT_EQ(places.size(), items.size());
    const auto corner = [&](const model::Element& e) {
        const paint::Pos2 c = view.to_screen(e.pos);
        return paint::Pos2{c.x - 200.0f * 0.125f / 2.0f - 4.0f, c.y - 100.0f * 0.125f / 2.0f - 4.0f};
    };
    EXPECT_EQ(places[0], corner(items[0])) << "the first badge keeps its corner";
    EXPECT_EQ(places[4], corner(items[4])) << "a badge with room keeps its corner";
    for (std::size_t i = 0; i < places.size(); ++i)
        for (std::size_t j = i + 1; j < places.size(); ++j) {
            const bool apart = std::abs(places[i].x - places[j].x) >= 2.0f * panels::BADGE_RADIUS ||
                               std::abs(places[i].y - places[j].y) >= 2.0f * panels::BADGE_RADIUS;
            EXPECT_TRUE(apart) << "badges " << i + 1 << " and " << j + 1 << " cover each other";
        }
    for (std::size_t i = 1; i < 4; ++i) EXPECT_GT(places[i].x, places[0].x) << "moved along the row: " << i + 1;
}

TEST(BoardHandles, BoxHandlesAndRotation) {
    // 960 points wide for 1920 units: half a point per unit.
    const render::BoardView view = view_of(960, 540);
    const paint::Pos2 c = view.rect.center();
    std::vector<model::Element> items = {item_at({0, 0})};
    auto h = panels::selection_handles(items, 0, FIXED_SIZE, view);
    ASSERT_TRUE(h);
    // Half size 50 x 25 points, 4 points outside.
    EXPECT_FLOAT_EQ(h->corners[0].x, c.x - 54);
    EXPECT_FLOAT_EQ(h->corners[0].y, c.y - 29);
    EXPECT_FLOAT_EQ(h->corners[2].x, c.x + 54);
    EXPECT_FLOAT_EQ(h->corners[2].y, c.y + 29);
    EXPECT_EQ(h->scale, h->corners[2]);
    EXPECT_FLOAT_EQ(h->rotate.x, c.x);
    EXPECT_FLOAT_EQ(h->rotate.y, c.y - 29 - 28);

    items[0].rotation = 90.0f;
    h = panels::selection_handles(items, 0, FIXED_SIZE, view);
    ASSERT_TRUE(h);
    // Turned a quarter clockwise (y down): the rotate handle sits to the right.
    EXPECT_NEAR(h->rotate.x, c.x + 57, 1e-3);
    EXPECT_NEAR(h->rotate.y, c.y, 1e-3);
    EXPECT_NEAR(h->scale.x, c.x - 29, 1e-3);
    EXPECT_NEAR(h->scale.y, c.y + 54, 1e-3);

    EXPECT_FALSE(panels::selection_handles(items, 1, FIXED_SIZE, view));
    EXPECT_FALSE(panels::selection_handles(items, 0, FIXED_SIZE, view_of(0, 0)));
}

TEST(BoardDragMaths, MoveRoundsToWholeUnits) {
    EXPECT_EQ(panels::moved_position({10.5f, -10.5f}, {0, 0}), (model::Pair{11, -11}));
    EXPECT_EQ(panels::moved_position({10.2f, 3.0f}, {-0.4f, 0.49f}), (model::Pair{10, 3}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(panels::moved_position({nan, 0}, {0, 0}), std::nullopt);
}

TEST(BoardDragMaths, ScaleStaysInRange) {
    EXPECT_FLOAT_EQ(panels::dragged_scale(1.0f, 50.0f, 100.0f), 2.0f);
    EXPECT_FLOAT_EQ(panels::dragged_scale(1.0f, 50.0f, 100000.0f), 12.0f);
    EXPECT_FLOAT_EQ(panels::dragged_scale(1.0f, 50.0f, 0.0f), 0.05f);
    // A start distance below one point counts as one.
    EXPECT_FLOAT_EQ(panels::dragged_scale(0.5f, 0.0f, 3.0f), 1.5f);
    EXPECT_FLOAT_EQ(panels::dragged_scale(2.0f, 10.0f, std::numeric_limits<float>::infinity()), 2.0f);
}

TEST(BoardDragMaths, RotationSnapsAndWraps) {
    struct Row {
        float start_rotation, start_angle, angle;
        bool shift;
        float expected;
    };
    const Row rows[] = {
        {0, 0, 88, false, 90},     // within 3 degrees of a right angle
        {0, 0, 86.9f, false, 87},  // not within
        {0, 0, 52, true, 45},      {0, 0, 53, true, 60},
        {0, 0, 10.5f, false, 11},  // halves away from zero
        {0, 0, -10.5f, false, -11},
        {170, 0, 20, false, -170},  // 190 wraps
        {-170, 0, -20, false, 170},
        {0, 90, 90, false, 0},
        {0, 0, 180, false, -180},
        {0, 0, 178.5f, false, -180},  // snaps to the right angle at 180, then wraps there
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start_rotation << " " << r.angle << " shift " << r.shift);
        const float a = panels::dragged_rotation(r.start_rotation, r.start_angle, r.angle, r.shift);
        EXPECT_TRUE(a == r.expected || (std::fabs(r.expected) == 180.0f && std::fabs(a) == 180.0f)) << a;
    }
    EXPECT_FLOAT_EQ(panels::dragged_rotation(30, 0, std::numeric_limits<float>::quiet_NaN(), false), 30.0f);
}

TEST(BoardDragMaths, AnchorClampsSnapsAndRounds) {
    const model::Element e = item_at({100, 100});
    const model::Pair size{200, 100};
    struct Row {
        model::Pair point;
        bool shift;
        model::Pair expected;
    };
    const Row rows[] = {
        {{100, 100}, false, {0.5f, 0.5f}},
        {{5000, -5000}, false, {2.0f, -1.0f}},  // far outside stops at one box beyond
        {{4, 53}, false, {0.0f, 0.0f}},         // 0.02, 0.03 from the top-left corner: snaps
        {{30, 50}, false, {0.15f, 0.0f}},       // 0.15 from it: kept
        {{30, 50}, true, {0.0f, 0.0f}},         // with Shift: the nearest point
        {{71.234f, 127.9f}, false, {0.36f, 0.78f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.point[0] << "," << r.point[1]);
        const model::Pair a = panels::dragged_anchor(e, size, r.point, r.shift);
        EXPECT_NEAR(a[0], r.expected[0], 1e-6);
        EXPECT_NEAR(a[1], r.expected[1], 1e-6);
    }
    // A rotated item: the point is taken into the item's own frame.
    const model::Element turned = item_at({0, 0}, 90.0f);
    const model::Pair a = panels::dragged_anchor(turned, size, {0, 100}, false);
    EXPECT_NEAR(a[0], 1.0f, 1e-6);
    EXPECT_NEAR(a[1], 0.5f, 1e-6);
}

TEST(BoardZoom, PointUnderPointerStaysAndZoomIsClamped) {
    const render::BoardView view = view_of(960, 540, 1.0f, {30.0f, -20.0f});
    const paint::Pos2 pointer{300.0f, 120.0f};
    const float s = *panels::board_scale(view);
    const model::Pair before = panels::board_point(view, pointer, s);
    const auto place = panels::zoom_about_pointer(view, pointer, 1.6f);
    ASSERT_TRUE(place);
    EXPECT_FLOAT_EQ(place->zoom, 1.6f);
    const render::BoardView after{view.rect, {place->center[0], place->center[1]}, place->zoom, 1920.0f};
    const model::Pair still = panels::board_point(after, pointer, *panels::board_scale(after));
    EXPECT_NEAR(still[0], before[0], 1e-3);
    EXPECT_NEAR(still[1], before[1], 1e-3);

    EXPECT_FLOAT_EQ(panels::zoom_about_pointer(view, pointer, 100.0f)->zoom, 8.0f);
    EXPECT_FLOAT_EQ(panels::zoom_about_pointer(view, pointer, 0.001f)->zoom, 0.04f);
    EXPECT_FALSE(panels::zoom_about_pointer(view, pointer, 1.00005f));
    EXPECT_FALSE(panels::zoom_about_pointer(view, pointer, std::numeric_limits<float>::quiet_NaN()));
    // A minimised window: nothing to divide by.
    EXPECT_FALSE(panels::zoom_about_pointer(view_of(0, 0), pointer, 1.6f));
    EXPECT_FALSE(panels::board_scale(view_of(0, 300)));
}

TEST(BoardZoom, FitShowsTheCameraIn92Percent) {
    // A wide board 960 x 400 points: the height is the tighter direction.
    const paint::Rect rect = paint::Rect::from_min_size({0, 0}, {960, 400});
    const auto fit = panels::fitted_view(rect, model::VideoShape::Wide, model::Camera{{10, 20}, 0.5f});
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->center, (model::Pair{10, 20}));
    // The camera's 2160 board units of height take 92% of 400 points.
    const float s = rect.width() / 1920.0f * fit->zoom;
    EXPECT_NEAR(2160.0f * s, 0.92f * 400.0f, 1e-3);
    EXPECT_FALSE(panels::fitted_view(paint::Rect::from_min_size({0, 0}, {0, 0}), model::VideoShape::Wide, {}));
    EXPECT_FALSE(panels::fitted_view(rect, model::VideoShape::Tall, model::Camera{{0, 0}, 0.0f}));
}

TEST(BoardGrid, SpacingDoublesUntil18Points) {
    EXPECT_FLOAT_EQ(panels::grid_spacing(0.5f), 40.0f);
    EXPECT_FLOAT_EQ(panels::grid_spacing(0.4f), 80.0f);
    EXPECT_FLOAT_EQ(panels::grid_spacing(0.02f), 1280.0f);
    EXPECT_FLOAT_EQ(panels::grid_spacing(0.0f), 40.0f);
}

TEST(StripSlots, InsertionSlotAndReorderTarget) {
    std::vector<paint::Rect> tiles;
    for (int i = 0; i < 4; ++i) tiles.push_back(paint::Rect::from_min_size({10.0f + 132.0f * i, 0}, {124, 100}));
    // Centres at 72, 204, 336, 468.
    EXPECT_EQ(panels::insertion_slot(tiles, 0), 0u);
    EXPECT_EQ(panels::insertion_slot(tiles, 72), 1u);
    EXPECT_EQ(panels::insertion_slot(tiles, 300), 2u);
    EXPECT_EQ(panels::insertion_slot(tiles, 900), 4u);
    EXPECT_EQ(panels::insertion_slot({}, 5), 0u);
    struct Row {
        std::size_t dragged, slot;
        std::optional<std::size_t> target;
    };
    const Row rows[] = {
        {1, 1, std::nullopt},  // dropped on its own place
        {1, 2, std::nullopt},  // just right of itself
        {0, 4, 3},             // first past the last centre: to the end
        {3, 0, 0},             // last before the first centre: to the front
        {2, 0, 0},
        {0, 2, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(panels::reorder_target(r.dragged, r.slot), r.target) << r.dragged << "→" << r.slot;
}

TEST(StripSlots, TileSecondsText) {
    model::Element e;
    e.move_secs = 0.5f;
    e.draw_secs = 1.2f;
    e.pause_secs = 0.6f;
    EXPECT_EQ(panels::tile_seconds(e), "2.3s");
}

}  // namespace
