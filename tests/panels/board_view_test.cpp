// The board view and the shot strip driven through the headless harness:
// drags of every kind, clicks, double clicks, wheel and bar zoom, a board
// without area, and reordering on the strip.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "../app/editor_harness.hpp"
#include "panels/board_maths.hpp"
#include "panels/board_view.hpp"

namespace {

using namespace ovrane;

// Puts a whole editor under scripted input: each helper sets the pointer, button or wheel state on
// the harness and then runs a frame, because the app sees input only when a frame runs. The tests
// work out pixel positions from the live view, act there, and compare the project, selection, zoom
// and centre with what the view's scale predicts. The scale s() turns pixels into board units, so
// a travel of 40 pixels at scale 0.5 means 80 units. Both view() and s() dereference without a
// check, so call them only while the board has a view and a scale.
struct Board : test::EditorUnderTest {
    // The first frame shows the window; the board fills in on the next.
    Board() {
        frame();
        frame();
    }
    const render::BoardView& view() const { return *app->board_view; }
    float s() const { return *panels::board_scale(view()); }
    paint::Pos2 screen_of(std::size_t i) const { return view().to_screen(app->project.elements[i].pos); }
    panels::SelectionHandles handles(std::size_t i) const {
        return *panels::selection_handles(app->project.elements, i, panels::board_item_size(*app->gui), view());
    }
    void move_to(paint::Pos2 p) {
        harness.mouse = {p.x, p.y};
        frame();
    }
    // Press at a, move through the middle to b, release.
    void drag(paint::Pos2 a, paint::Pos2 b, bool right = false) {
        harness.mouse = {a.x, a.y};
        (right ? harness.right_down : harness.mouse_down) = true;
        frame();
        // Two moves with the button held split the travel, so code that adds it up frame by frame
        // is tested too: a 40-pixel drag arrives as 20 and 20.
        move_to({(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f});
        move_to(b);
        (right ? harness.right_down : harness.mouse_down) = false;
        // The release needs a frame of its own; after it the app has seen the button up and the
        // drag has ended.
        frame();
    }
    // Press and release are separate frames at one spot. Two calls in a row count as a double
    // click, so tests that need a fresh click run idle frames in between.
    void click_at(paint::Pos2 p) {
        harness.mouse = {p.x, p.y};
        harness.mouse_down = true;
        frame();
        harness.mouse_down = false;
        frame();
    }
    // Twenty pixels in from the left edge at mid height. This relies on no item of the starting
    // project lying there at the fitted zoom.
    paint::Pos2 empty_spot() const { return {view().rect.min.x + 20.0f, view().rect.center().y}; }
};

TEST(BoardView, FirstFrameFitsAndMoveDragMovesByWholeUnits) {
    Board b;
    EXPECT_TRUE(b.app->board_fitted);
    EXPECT_TRUE(std::isfinite(b.app->board_zoom));
    EXPECT_EQ(b.app->selection, std::nullopt);
    const std::size_t steps = b.app->undo_stack.size();
    const model::Pair before = b.app->project.elements[2].pos;
    const paint::Pos2 c = b.screen_of(2);
    b.drag(c, {c.x + 40.0f, c.y + 21.0f});
    EXPECT_EQ(b.app->selection, std::optional<std::size_t>(2));
    const model::Pair after = b.app->project.elements[2].pos;
    // Pixels divided by the scale give board units. The result is rounded to a whole unit, which
    // shifts it by at most half a unit, hence the 0.5 tolerance.
    EXPECT_NEAR(after[0], before[0] + 40.0f / b.s(), 0.5f);
    EXPECT_NEAR(after[1], before[1] + 21.0f / b.s(), 0.5f);
    EXPECT_EQ(after[0], std::round(after[0]));
    EXPECT_EQ(after[1], std::round(after[1]));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.app->board_drag));
    // The drag became one undo step once the button was up.
    EXPECT_EQ(b.app->undo_stack.size(), steps + 1);
}

TEST(BoardView, PanKeepsSelectionAndSecondaryDragPansOverItems) {
    Board b;
    b.click_at(b.screen_of(1));
    ASSERT_EQ(b.app->selection, std::optional<std::size_t>(1));
    const model::Pair center = b.app->board_center;
    const paint::Pos2 a = b.empty_spot();
    // Unlike a plain click on the same spot, which clears the selection, a drag from empty board
    // must leave it alone.
    b.drag(a, {a.x + 30.0f, a.y - 12.0f});
    EXPECT_EQ(b.app->selection, std::optional<std::size_t>(1));
    // The content follows the pointer, so the centre moves the other way: 30 pixels right lowers
    // its x by 30 / s, and 12 pixels up raises its y by 12 / s.
    EXPECT_NEAR(b.app->board_center[0], center[0] - 30.0f / b.s(), 1e-2);
    EXPECT_NEAR(b.app->board_center[1], center[1] + 12.0f / b.s(), 1e-2);

    const model::Pair item = b.app->project.elements[2].pos;
    const model::Pair center2 = b.app->board_center;
    const paint::Pos2 c = b.screen_of(2);
    // Starts on item 2 while item 1 is selected, so a right-button press that picked or moved the
    // item under it would show in the checks below.
    b.drag(c, {c.x - 50.0f, c.y}, true);
    EXPECT_EQ(b.app->project.elements[2].pos, item);
    EXPECT_EQ(b.app->selection, std::optional<std::size_t>(1));
    EXPECT_NEAR(b.app->board_center[0], center2[0] + 50.0f / b.s(), 1e-2);
}

TEST(BoardView, ScaleRotateAndAnchorHandles) {
    Board b;
    b.click_at(b.screen_of(2));
    ASSERT_EQ(b.app->selection, std::optional<std::size_t>(2));
    const float scale = b.app->project.elements[2].scale;
    const paint::Pos2 c = b.screen_of(2);
    panels::SelectionHandles h = b.handles(2);
    // The hover pointer names the grip under it.
    const paint::Pos2 knob = panels::anchor_handle(b.app->project.elements[2], c);
    // All the points are worked out before the pointer moves, which is fine because hovering
    // changes neither the item nor the view. The body point sits 15 pixels off the middle to miss
    // the anchor marker.
    const std::pair<paint::Pos2, gui::Cursor> hovers[] = {
        {knob, gui::Cursor::Crosshair},                         // the anchor's handle
        {c, gui::Cursor::Grab},                                 // the anchor marker on the item's middle
        {h.rotate, gui::Cursor::Alias},
        {h.scale, gui::Cursor::ResizeNwSe},
        {{c.x + 15.0f, c.y}, gui::Cursor::Grab},                // the body
        {b.empty_spot(), gui::Cursor::Default},
    };
    for (const auto& [at, cursor] : hovers) {
        b.move_to(at);
        EXPECT_EQ(b.harness.ui.viewport.cursor, cursor) << at.x << "," << at.y;
    }
    // Ends at twice the handle's distance from the item's centre, which must double the scale.
    b.drag(h.scale, c + (h.scale - c) * 2.0f);
    EXPECT_NEAR(b.app->project.elements[2].scale, scale * 2.0f, scale * 0.02f);

    // Round the rotate handle by 52 degrees with Shift: 45.
    h = b.handles(2);
    // Measured from freshly fetched handles, since doubling the scale moved them outwards.
    const paint::Vec2 r = h.rotate - c;
    const float turn = 52.0f * 0.017453292f;
    // A plain rotation of the centre-to-handle vector, so the pointer ends at the same distance
    // from the centre but 52 degrees further round.
    const paint::Vec2 turned{r.x * std::cos(turn) - r.y * std::sin(turn), r.x * std::sin(turn) + r.y * std::cos(turn)};
    // Shift stays set in the harness until it is cleared, so it covers every frame of the drag and
    // must be reset before the next one.
    b.harness.shift = true;
    b.drag(h.rotate, c + turned);
    b.harness.shift = false;
    EXPECT_EQ(b.app->project.elements[2].rotation, 45.0f);

    // The anchor marker starts at the centre; dragged by its handle far out it
    // stops one box beyond.
    const paint::Pos2 knob2 = panels::anchor_handle(b.app->project.elements[2], c);
    b.drag(knob2, {knob2.x + 2000.0f, knob2.y});
    const model::Pair anchor = b.app->project.elements[2].anchor;
    EXPECT_LE(anchor[0], 2.0f);
    EXPECT_GE(anchor[0], -1.0f);
    // The item's box spans 0 to 1 on each axis, so one box beyond means -1 to 2. The item is
    // turned by 45 degrees here, so a sideways drag has a part along both of its own axes, and
    // either may be the one that reaches a limit.
    EXPECT_TRUE(anchor[0] == 2.0f || anchor[1] == 2.0f || anchor[0] == -1.0f || anchor[1] == -1.0f)
        << anchor[0] << "," << anchor[1];
    // Scaling, turning and moving the anchor must all leave the position exactly as it was.
    EXPECT_EQ(b.app->project.elements[2].pos, (model::Pair{0.0f, 80.0f}));
}

TEST(BoardView, DragFromTheMiddleMovesTheItemAndTheAnchorOnlyFromItsHandle) {
    Board b;
    b.click_at(b.screen_of(2));
    ASSERT_EQ(b.app->selection, std::optional<std::size_t>(2));
    model::Element& item = b.app->project.elements[2];
    // Sets the anchor to the exact middle, so its marker and the item's centre share one point and
    // the test can tell which of them a press there takes.
    item.anchor = {0.5f, 0.5f};
    b.frame();

    // Hovering the anchor's handle explains it; the middle of the item does not.
    const paint::Pos2 c = b.screen_of(2);
    const paint::Pos2 knob = panels::anchor_handle(item, c);
    const std::string hint = "The anchor: zoom, pop, spin, shrink and pulse grow from here. Drag this handle to move it; "
                             "drag the item itself to move the item.";
    b.move_to(knob);
    EXPECT_TRUE(b.harness.find(hint));
    b.move_to(c);
    EXPECT_FALSE(b.harness.find(hint));

    // A drag from the middle, right where the anchor marker sits, moves the
    // item; the anchor keeps its place in the item.
    const model::Pair before = item.pos;
    b.drag(c, {c.x + 60.0f, c.y + 30.0f});
    EXPECT_NEAR(b.app->project.elements[2].pos[0], before[0] + 60.0f / b.s(), 0.5f);
    EXPECT_NEAR(b.app->project.elements[2].pos[1], before[1] + 30.0f / b.s(), 0.5f);
    EXPECT_EQ(b.app->project.elements[2].anchor, (model::Pair{0.5f, 0.5f}));

    // The handle moves the anchor by the pointer's travel, with no jump to
    // the press point: a short drag to the right leaves it inside the item.
    const paint::Pos2 moved = b.screen_of(2);
    const paint::Pos2 knob2 = panels::anchor_handle(b.app->project.elements[2], moved);
    const model::Pair wh = panels::board_item_size(*b.app->gui)(b.app->project.elements[2]);
    // A quarter of the item's width in pixels. An item 200 units wide at scale 0.5 covers 100
    // pixels, so 25 pixels of travel move the anchor from 0.5 to 0.75.
    const float quarter = wh[0] * b.s() / 4.0f;
    const model::Pair placed = b.app->project.elements[2].pos;
    b.drag(knob2, {knob2.x + quarter, knob2.y});
    const model::Pair anchor = b.app->project.elements[2].anchor;
    EXPECT_NEAR(anchor[0], 0.75f, 0.02f);
    EXPECT_NEAR(anchor[1], 0.5f, 0.02f);
    EXPECT_EQ(b.app->project.elements[2].pos, placed);

    // An anchor off the item is taken by its marker as well.
    b.app->project.elements[2].anchor = {2.0f, 0.5f};
    b.frame();
    const paint::Pos2 outside = panels::anchor_marker(b.app->project.elements[2], wh, b.view(), b.s());
    const model::Pair pos = b.app->project.elements[2].pos;
    // Half a width to the right would give 2.5, and the limit holds it at 2.
    b.drag(outside, {outside.x + wh[0] * b.s() / 2.0f, outside.y});
    EXPECT_EQ(b.app->project.elements[2].pos, pos);
    EXPECT_NEAR(b.app->project.elements[2].anchor[0], 2.0f, 0.02f) << "clamped one box beyond";
    // The marker's old place still holds, because the clamped drag left the anchor at 2. One full
    // width to the left then gives 1.
    b.drag(outside, {outside.x - wh[0] * b.s(), outside.y});
    EXPECT_NEAR(b.app->project.elements[2].anchor[0], 1.0f, 0.02f);
}

TEST(BoardView, FitAllInTallAndSquareShowsTheContentLarge) {
    for (const model::VideoShape shape : {model::VideoShape::Tall, model::VideoShape::Square}) {
        Board b;
        b.app->project.shape = shape;
        // A zoom that does not fit, so the button has to work out a new one for this shape.
        b.app->board_zoom = 0.1f;
        ASSERT_TRUE(b.click("Fit all"));
        b.frame();
        ASSERT_TRUE(b.app->board_fitted);
        // The items' box on screen fills most of the board in its tighter
        // direction, and lies wholly on it.
        const auto size = panels::board_item_size(*b.app->gui);
        const auto bounds = panels::items_bounds(b.app->project.elements, size);
        ASSERT_TRUE(bounds);
        const paint::Pos2 lo = b.view().to_screen({bounds->min_x, bounds->min_y});
        const paint::Pos2 hi = b.view().to_screen({bounds->max_x, bounds->max_y});
        const paint::Rect& r = b.view().rect;
        // The larger of the two ratios belongs to the direction that limits the fit. The other may
        // be much smaller when the items' box and the board differ in proportion.
        const float fill = std::max((hi.x - lo.x) / r.width(), (hi.y - lo.y) / r.height());
        EXPECT_GT(fill, 0.85f) << int(shape);
        EXPECT_GE(lo.x, r.min.x);
        EXPECT_GE(lo.y, r.min.y);
        EXPECT_LE(hi.x, r.max.x);
        EXPECT_LE(hi.y, r.max.y);
    }
}

TEST(BoardView, WheelAndBarZoom) {
    Board b;
    // Away from the board's middle on purpose: a zoom about the centre would shift the board point
    // under the pointer and fail the checks below.
    const paint::Pos2 pointer{b.view().rect.min.x + 100.0f, b.view().rect.min.y + 80.0f};
    b.move_to(pointer);
    const model::Pair under = panels::board_point(b.view(), pointer, b.s());
    const float zoom = b.app->board_zoom;
    b.harness.wheel = 2.0f;
    b.frame();
    EXPECT_GT(b.app->board_zoom, zoom);
    const model::Pair still = panels::board_point(b.view(), pointer, b.s());
    EXPECT_NEAR(still[0], under[0], 1e-2);
    EXPECT_NEAR(still[1], under[1], 1e-2);
    // Far more wheel travel than needed, set anew for each frame, so the zoom runs into its lower
    // limit of 0.04 and stays there.
    for (int i = 0; i < 60; ++i) {
        b.harness.wheel = -5.0f;
        b.frame();
    }
    EXPECT_FLOAT_EQ(b.app->board_zoom, 0.04f);

    // The bar: "+" multiplies by 1.25 about the same centre; the label is whole percent.
    const model::Pair center = b.app->board_center;
    ASSERT_TRUE(b.click(" + "));
    // From the limit, 0.04 * 1.25 = 0.05, which the label shows as 5%.
    EXPECT_FLOAT_EQ(b.app->board_zoom, 0.05f);
    EXPECT_EQ(b.app->board_center, center);
    b.frame();
    EXPECT_TRUE(b.harness.find("5%"));
    ASSERT_TRUE(b.click("Fit all"));
    b.frame();
    EXPECT_TRUE(b.app->board_fitted);
    // Fitting again returns to the zoom the first frames chose, since neither the items nor the
    // window changed.
    EXPECT_FLOAT_EQ(b.app->board_zoom, zoom);
    const std::regex whole("[0-9]+%");
    bool found = false;
    // The whole label has to match, so one with a decimal point, such as "5.0%", would not count.
    for (const gui::WidgetRecord& w : b.harness.ui.widgets) found = found || std::regex_match(w.label, whole);
    EXPECT_TRUE(found);
}

TEST(BoardView, ClicksAndDoubleClicks) {
    Board b;
    b.click_at(b.screen_of(3));
    EXPECT_EQ(b.app->selection, std::optional<std::size_t>(3));
    b.click_at(b.empty_spot());
    EXPECT_EQ(b.app->selection, std::nullopt);

    // A double click on a drawing selects nothing new and raises nothing.
    b.click_at(b.screen_of(1));
    b.click_at(b.screen_of(1));
    EXPECT_FALSE(b.harness.find("Drawn line by line, then coloured in.")) << "the inspector opened nothing";
    // On a text item it selects it and asks the inspector for the focus.
    b.app->selection.reset();
    // Idle frames let the double-click time run out, so the clicks on item 1 cannot pair with
    // those on item 4.
    for (int i = 0; i < 20; ++i) b.frame();
    b.click_at(b.screen_of(4));
    b.click_at(b.screen_of(4));
    EXPECT_EQ(b.app->selection, std::optional<std::size_t>(4));
    // The inspector took the request: its text field is open.
    EXPECT_FALSE(b.app->text_focus_request);
    EXPECT_TRUE(b.harness.find("##text"));

    // The selection still holds index 4 when the list is emptied, so the next frame runs with an
    // index that points at nothing.
    b.app->project.elements.clear();
    b.frame();
    b.click_at(b.view().rect.center());
    EXPECT_EQ(b.app->selection, std::nullopt);
}

TEST(BoardView, SelectionPastTheListDrawsAndDragsNothing) {
    Board b;
    // The starting project has five items, so index 9 is out of range in every frame of the drag.
    b.app->selection = 9;
    const model::Project before = b.app->project;
    const paint::Pos2 a = b.empty_spot();
    b.drag(a, {a.x + 40.0f, a.y});
    EXPECT_EQ(b.app->project.elements, before.elements);
}

TEST(BoardView, MinimisedWindowWritesNothingNonFinite) {
    Board b;
    b.harness.width = 300.0f;
    b.harness.height = 150.0f;
    // Leaves a fit pending, which cannot be done until the board has an area again.
    b.app->board_fitted = false;
    const model::Project before = b.app->project;
    b.app->selection = 2;
    b.harness.wheel = 3.0f;
    // Fixed window points are used here because view() and s() cannot be relied on without a board
    // area.
    b.drag({10, 10}, {60, 60});
    b.drag({10, 10}, {60, 60}, true);
    EXPECT_EQ(b.app->project.elements, before.elements);
    EXPECT_TRUE(std::isfinite(b.app->board_zoom));
    EXPECT_TRUE(std::isfinite(b.app->board_center[0]) && std::isfinite(b.app->board_center[1]));
    EXPECT_FALSE(b.app->board_fitted);
    b.harness.width = 1360.0f;
    b.harness.height = 820.0f;
    b.frame();
    // One frame at a usable size is enough to carry out the pending fit.
    EXPECT_TRUE(b.app->board_fitted);
    EXPECT_GT(b.app->board_zoom, 0.0f);
}

TEST(ShotStrip, DragReordersAndSelectionFollows) {
    Board b;
    const auto ids = [&] {
        std::vector<std::uint64_t> v;
        for (const model::Element& e : b.app->project.elements) v.push_back(e.id);
        return v;
    };
    const gui::WidgetRecord* first = b.harness.find("tile 1");
    const gui::WidgetRecord* last = b.harness.find("tile 5");
    ASSERT_TRUE(first && last);
    // A widget's rect holds left, top, right and bottom, so this is the tile's centre. Tile labels
    // count from 1, the selection from 0.
    const paint::Pos2 from{(first->rect[0] + first->rect[2]) / 2.0f, (first->rect[1] + first->rect[3]) / 2.0f};
    const paint::Pos2 to{last->rect[2] + 20.0f, from.y};
    b.drag(from, to);
    // The first item goes to the end and the others close up, so the selection must follow it from
    // index 0 to 4.
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{2, 3, 4, 5, 1}));
    EXPECT_EQ(b.app->selection, std::optional<std::size_t>(4));
    EXPECT_EQ(b.app->strip_drag, std::nullopt);

    // Dropped just right of itself: no change.
    const gui::WidgetRecord* third = b.harness.find("tile 3");
    const paint::Pos2 t3{(third->rect[0] + third->rect[2]) / 2.0f, from.y};
    // The press still selects the tile, index 2, even though the drop leaves the order alone.
    b.drag(t3, {t3.x + 40.0f, t3.y});
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{2, 3, 4, 5, 1}));
    EXPECT_EQ(b.app->selection, std::optional<std::size_t>(2));
}

TEST(ShotStrip, ClickSelectsAndDoubleClickJumps) {
    Board b;
    const gui::WidgetRecord* tile = b.harness.find("tile 2");
    ASSERT_TRUE(tile);
    const paint::Pos2 at{(tile->rect[0] + tile->rect[2]) / 2.0f, (tile->rect[1] + tile->rect[3]) / 2.0f};
    b.click_at(at);
    EXPECT_EQ(b.app->selection, std::optional<std::size_t>(1));
    b.click_at(at);
    const model::Camera camera = panels::item_camera(b.app->project, 1, *b.app->gui);
    // Exact equality: the jump has to use the very camera that item_camera gives for this item,
    // not one near it.
    EXPECT_EQ(b.app->board_center, camera.center);
    EXPECT_EQ(b.app->board_zoom, camera.zoom);
    EXPECT_FALSE(b.harness.find("Drawn line by line, then coloured in.")) << "the inspector opened nothing";

    // Keeps the clicks on tile 2 from pairing with those on tile 1, which holds the text item.
    for (int i = 0; i < 20; ++i) b.frame();
    const gui::WidgetRecord* text_tile = b.harness.find("tile 1");
    const paint::Pos2 t{(text_tile->rect[0] + text_tile->rect[2]) / 2.0f, at.y};
    b.click_at(t);
    b.click_at(t);
    EXPECT_FALSE(b.app->text_focus_request);
    EXPECT_TRUE(b.harness.find("##text")) << "the inspector took the request";
}

}  // namespace
