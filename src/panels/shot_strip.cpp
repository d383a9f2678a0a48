/*
 * Shows the project's elements as a scrolling row of tiles and turns pointer input into selection,
 * reordering and jumps of the board view. shot_thumbnails_ui lays out and paints the tiles and
 * reports what happened in a StripInput, and shot_strip_ui applies that afterwards, so the list
 * does not change while it is being walked. A drag spans frames through app.strip_drag, which
 * holds the dragged element's index. On release, insertion_slot turns the pointer into a gap,
 * reorder_target turns the gap into a final index, and move_item does the move.
 */
#include "panels/shot_strip.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/widgets.hpp"
#include "panels/board_view.hpp"
#include "panels/canvas.hpp"
#include "render/board_item.hpp"
#include "render/element_size.hpp"

namespace ovrane::panels {

namespace {

using paint::Color32;
using paint::Pos2;
using paint::Rect;

constexpr Color32 ORANGE = Color32::from_rgb(232, 112, 46);
constexpr float TILE_GAP = 8.0f;

bool has_clip(const model::Element& e) { return e.narration && e.narration->audio.has_value(); }

void paint_tile(paint::Painter& painter, const app::EditorApp& app, const render::ItemPaintContext& ctx,
                std::size_t i, const Rect& tile) {
    const model::Project& project = app.project;
    const model::Element& e = project.elements[i];
    const bool selected = app.selection == i;
    painter.rect(tile, paint::Rounding::same(8), selected ? Color32::from_rgb(253, 232, 218) : Color32::from_rgb(255, 255, 255),
                 selected ? paint::Stroke{2.0f, ORANGE} : paint::Stroke{1.0f, Color32::from_rgb(205, 205, 205)});
    const Rect mini = Rect::from_min_size(tile.min + paint::Vec2{6.0f, 6.0f}, {112.0f, 63.0f});
    const model::Rgb bg = project.background;
    painter.rect_filled(mini, paint::Rounding::same(4), Color32::from_rgb(bg.r, bg.g, bg.b));

    const model::Pair wh = render::element_size(*app.gui, e);
    // Fits the element into the miniature with a 15% allowance, and the floor of 1 avoids dividing
    // by zero. A 560 by 100 element gives min(0.174, 0.548) = 0.174, so it is drawn about 97
    // points wide. The next line rescales this from the miniature's 112 points to a width of 1920.
    const float s = std::min(112.0f / (std::max(wh[0], 1.0f) * 1.15f), 63.0f / (std::max(wh[1], 1.0f) * 1.15f));
    const render::BoardView view{mini, {e.pos[0], e.pos[1]}, s * 1920.0f / 112.0f, 1920.0f};
    // An infinite size brings the zoom to 0. The picture is then left out, while the card, number
    // and time still appear.
    if (std::isfinite(view.zoom) && view.zoom > 0.0f) {
        paint::Painter clipped = painter.with_clip_rect(mini);
        render::draw_board_item(clipped, ctx, view, e, false, 1.0f, 0.0f, -1.0f);
    }

    const float y = tile.max.y - 15.0f;
    const float mid = tile.center().x;
    const Color32 grey = Color32::from_rgb(98, 98, 102);
    place_text(painter, {tile.min.x + 8.0f, y}, Align::LeftCenter, std::to_string(i + 1),
               paint::FontId::proportional(13.0f), ORANGE);
    place_text(painter, {mid - 6.0f, y}, Align::Center, std::string(reveal_icon(e.reveal)),
               paint::FontId::proportional(12.0f), grey);
    if (has_clip(e))
        place_text(painter, {mid + 10.0f, y}, Align::Center, "🎤", paint::FontId::proportional(11.0f), grey);
    place_text(painter, {tile.max.x - 8.0f, y}, Align::RightCenter,
               tile_seconds(e), paint::FontId::monospace(11.0f),
               Color32::from_rgb(98, 98, 102));
}

void paint_end_tile(paint::Painter& painter, const Rect& tile) {
    const Color32 grey = Color32::from_rgb(160, 160, 160);
    painter.rect_stroke(tile, paint::Rounding::same(8), paint::Stroke{1.0f, Color32::from_rgb(190, 190, 190)});
    const Pos2 c = tile.center();
    place_text(painter, {c.x, c.y - 10.0f}, Align::Center, "🔍", paint::FontId::proportional(20.0f), grey);
    place_text(painter, {c.x, c.y + 18.0f}, Align::Center, "Zoom out", paint::FontId::proportional(12.0f),
               Color32::from_rgb(98, 98, 102));
}

}  // namespace

// Adds the move, draw and pause times, so 0.8, 1.5 and 0.6 read "2.9s". The length of a voice clip
// is not part of the sum.
std::string tile_seconds(const model::Element& item) {
    return fmt::format("{:.1f}s", item.move_secs + item.draw_secs + item.pause_secs);
}

std::string_view reveal_icon(model::Reveal reveal) {
    using R = model::Reveal;
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added reveal. A value outside the enum gets an empty icon.
    switch (reveal) {
        case R::Draw: return "✏";
        case R::Typewriter:
        case R::WordByWord:
        case R::Cascade: return "⌨";
        case R::Fade: return "◐";
        case R::MoveIn:
        case R::SlideDown:
        case R::FromLeft:
        case R::FromRight:
        case R::FromAnchor: return "⬆";
        case R::ZoomIn:
        case R::Pop:
        case R::Spin: return "✨";
        case R::Wipe: return "➡";
        case R::Instant: return "⚡";
        case R::Stages: return "🎨";
        case R::Glide: return "↗";
        case R::Carry: return "⬅";
    }
    return "";
}

// Slots are the gaps around the tiles: 0 is before the first and tiles.size() after the last. The
// tiles must run from left to right. With centres at 62, 194 and 326, x = 200 gives slot 2 and x =
// 400 gives slot 3.
std::size_t insertion_slot(const std::vector<paint::Rect>& tiles, float x) {
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].center().x > x) return i;
    return tiles.size();
}

// The slot was counted with the dragged tile still in place, so taking that tile out shifts later
// slots down by one. Dragging tile 1 to slot 3 gives index 2, while slots 1 and 2 both leave it
// where it is and give nothing.
std::optional<std::size_t> reorder_target(std::size_t dragged, std::size_t slot) {
    const std::size_t target = dragged < slot ? slot - 1 : slot;
    if (target == dragged) return std::nullopt;
    return target;
}

// `to` is the index after removal, as reorder_target returns it: moving 0 to 2 in A B C D gives B
// C A D. An index out of range changes nothing, and otherwise the selection follows the moved
// element.
void move_item(app::EditorApp& app, std::size_t from, std::size_t to) {
    auto& items = app.project.elements;
    if (from >= items.size() || to >= items.size()) return;
    model::Element moved = std::move(items[from]);
    items.erase(items.begin() + std::ptrdiff_t(from));
    items.insert(items.begin() + std::ptrdiff_t(to), std::move(moved));
    app.selection = to;
}

void shot_strip_header(gui::Ui& ui) {
    gui::label(ui, "Timeline", IM_COL32(30, 30, 30, 255));
    ImGui::SameLine();
    gui::label(ui, "Click to select, drag to change the order, double-click to jump there",
               ImGui::GetColorU32(ImGuiCol_TextDisabled));
}

StripInput shot_thumbnails_ui(app::EditorApp& app, gui::Ui& ui) {
    StripInput in;
    const auto& items = app.project.elements;
    if (items.empty()) {
        gui::label(ui, "Your animation is empty. Add a drawing or text from the left.",
                   ImGui::GetColorU32(ImGuiCol_TextDisabled));
        return in;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(TILE_GAP, TILE_GAP));
    // A drag begun in an earlier frame blocks clicks and new drags. Without this, letting go over
    // the dragged tile would also count as a click on it.
    const bool drag_held = app.strip_drag.has_value();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const ImVec2 min = ImGui::GetCursorScreenPos();
        ImGui::PushID(int(i));
        const bool pressed = ImGui::InvisibleButton("##tile", ImVec2(124.0f, 100.0f));
        ImGui::PopID();
        ui.record_widget(fmt::format("tile {}", i + 1));
        // One rectangle per element, in the same order, so an index into in.tiles is also an index
        // into the project's elements.
        in.tiles.push_back(Rect::from_min_size({min.x, min.y}, {124.0f, 100.0f}));
        if ((pressed || gui::keyboard_activated(ui)) && !drag_held) in.clicked = i;
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) in.double_clicked = i;
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !drag_held) in.drag_started = i;
    }
    std::optional<Rect> end_tile;
    if (app.project.zoom_out_at_end) {
        ImGui::SameLine();
        const ImVec2 min = ImGui::GetCursorScreenPos();
        // The end tile only takes up space. It is not added to in.tiles, so it cannot be dragged,
        // and a drop on it lands after the last element.
        ImGui::Dummy(ImVec2(90.0f, 100.0f));
        end_tile = Rect::from_min_size({min.x, min.y}, {90.0f, 100.0f});
    }
    ImGui::PopStyleVar();
    // Tests the mouse button itself rather than a tile, so a release outside the strip ends the
    // drag too.
    if (drag_held && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) in.drag_stopped = true;

    const ImVec2 wmin = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
    const Rect clip = Rect::from_min_size({wmin.x, wmin.y}, {wsize.x, wsize.y});
    const render::ItemPaintContext ctx = finished_item_context(app.textures, app.gui, app.project);
    ui.paint_into(clip, [&](paint::Painter& painter) {
        // Tiles scrolled out of view sideways are skipped, which saves drawing their elements.
        for (std::size_t i = 0; i < in.tiles.size(); ++i)
            if (in.tiles[i].max.x >= clip.min.x && in.tiles[i].min.x <= clip.max.x)
                paint_tile(painter, app, ctx, i, in.tiles[i]);
        if (end_tile) paint_end_tile(painter, *end_tile);
    });
    return in;
}

void shot_strip_ui(app::EditorApp& app, gui::Ui& ui) {
    shot_strip_header(ui);
    ImGui::BeginChild("##strip_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
    StripInput in = shot_thumbnails_ui(app, ui);
    // Read before EndChild, since afterwards these calls would describe the parent window instead
    // of the scrolling strip.
    const ImVec2 wmin = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
    ImGui::EndChild();

    const ImGuiIO& io = ImGui::GetIO();
    const bool pointer_known = ImGui::IsMousePosValid();
    const float pointer_x = io.MousePos.x;
    if (app.strip_drag && pointer_known && !in.tiles.empty()) {
        const std::size_t slot = insertion_slot(in.tiles, pointer_x);
        const Rect& first = in.tiles.front();
        // The marker stands in the middle of a gap, 4 being half of TILE_GAP, or 4 points past the
        // last tile when the slot is at the end.
        const float x = slot < in.tiles.size() ? in.tiles[slot].min.x - 4.0f : in.tiles.back().max.x + 4.0f;
        const Rect clip = Rect::from_min_size({wmin.x, wmin.y}, {wsize.x, wsize.y});
        ui.paint_into(clip, [&](paint::Painter& painter) {
            painter.line_segment({x, first.min.y}, {x, first.max.y}, paint::Stroke{3.0f, ORANGE});
        });
        ui.viewport.cursor = gui::Cursor::Grabbing;
    }
    if (in.drag_started) {
        app.strip_drag = *in.drag_started;
        // Grabbing a tile selects it here, because the click on release is suppressed during a
        // drag.
        app.selection = *in.drag_started;
    }
    if (in.drag_stopped) {
        const std::optional<std::size_t> dragged = app.strip_drag;
        // Cleared before the pointer is checked, so a release at an unknown position still ends
        // the drag, just without a move.
        app.strip_drag.reset();
        if (dragged && pointer_known)
            if (const auto target = reorder_target(*dragged, insertion_slot(in.tiles, pointer_x)))
                move_item(app, *dragged, *target);
    }
    // Not set in the frame where a drag ends, so it cannot overwrite the selection made by
    // move_item.
    if (in.clicked) app.selection = *in.clicked;
    if (in.double_clicked && *in.double_clicked < app.project.elements.size()) {
        const std::size_t i = *in.double_clicked;
        const model::Camera camera = item_camera(app.project, i, *app.gui);
        // Centre and zoom are taken together or not at all, so a camera with a NaN, an infinity or
        // a zoom of 0 leaves the board view as it was.
        if (std::isfinite(camera.center[0]) && std::isfinite(camera.center[1]) && std::isfinite(camera.zoom) &&
            camera.zoom > 0.0f) {
            app.board_center = camera.center;
            app.board_zoom = camera.zoom;
        }
        if (std::holds_alternative<model::TextKind>(app.project.elements[i].kind)) app.text_focus_request = true;
    }
}

}  // namespace ovrane::panels
