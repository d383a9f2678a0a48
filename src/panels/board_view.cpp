/*
 * Runs the board panel for one frame: board_view takes input over an invisible button, applies it
 * to the app's selection, drag, centre and zoom, then paints and returns the view. The view is
 * fitted first, then zoomed by the wheel, then a drag starts or goes on, and only then is the
 * board painted, so it shows this frame's state. The drag lives in app.board_drag from frame to
 * frame. Paper, grid, items and badges are kept between frames while nothing changes; the
 * selection goes on top afresh. The zoom bar comes last and acts on the next painting.
 */
#include "panels/board_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/history.hpp"
#include "fonts/font_context.hpp"
#include "gui/widgets.hpp"
#include "panels/board_maths.hpp"
#include "panels/canvas.hpp"
#include "render/board_item.hpp"
#include "render/element_size.hpp"

namespace ovrane::panels {

namespace {

using paint::Color32;
using paint::Pos2;
using paint::Stroke;

constexpr Color32 ORANGE = Color32::from_rgb(232, 112, 46);
constexpr Color32 PURPLE = Color32::from_rgb(140, 80, 220);
constexpr Color32 WHITE = Color32::from_rgb(255, 255, 255);

Color32 opaque(model::Rgb c) { return Color32::from_rgb(c.r, c.g, c.b); }

// What the helpers of one frame share. s must be the board_scale of view, and size must be the
// drawn size, as hits and handles are measured by it. It holds references, so it lives no longer
// than the board_view call that makes it.
struct Frame {
    app::EditorApp& app;
    gui::Ui& ui;
    render::BoardView view;
    float s = 1.0f;
    model::ElementSizeFn size;
};

// The selection is a plain index, so it can be left pointing past the end when the list gets
// shorter; test it here before using it.
bool valid_selection(const app::EditorApp& app) {
    return app.selection && *app.selection < app.project.elements.size();
}

constexpr std::string_view ANCHOR_HINT =
    "The anchor: zoom, pop, spin, shrink and pulse grow from here. Drag this handle to move it; drag the item "
    "itself to move the item.";

// Which of the selection's grips lies under a point, tested as the drag
// start and the hover pointer test them: the anchor's handle (or its marker
// where it lies off the item), rotate handle, scale handle. A press on the
// item's middle is the item's, even while the anchor sits there.
enum class Grip { None, Anchor, Rotate, Scale };
// The order decides where grips overlap: the anchor's handle, its marker, rotate, then scale.
// Distances to grips are in points; the item test works in board units, so its tolerance is
// divided by s, 6 points being 12 units at s = 0.5. Any answer but None implies a valid selection,
// and start_drag relies on that.
Grip grip_at(const Frame& f, Pos2 q) {
    if (!valid_selection(f.app)) return Grip::None;
    const auto& items = f.app.project.elements;
    const model::Element& e = items[*f.app.selection];
    const model::Pair wh = f.size(e);
    const Pos2 marker = anchor_marker(e, wh, f.view, f.s);
    if (anchor_handle(e, marker).distance(q) < ANCHOR_REACH) return Grip::Anchor;
    if (marker.distance(q) < ANCHOR_REACH && !item_holds(e, wh, board_point(f.view, q, f.s), HIT_TOLERANCE / f.s))
        return Grip::Anchor;
    const auto handles = selection_handles(items, *f.app.selection, f.size, f.view);
    if (handles && handles->rotate.distance(q) < HANDLE_REACH) return Grip::Rotate;
    if (handles && handles->scale.distance(q) < HANDLE_REACH) return Grip::Scale;
    return Grip::None;
}

// Chooses the drag from what lay under the press: a grip of the selection first, then the topmost
// item, which becomes selected, and otherwise the pan set at the start. Buttons other than the
// left one always pan. The variants other than the pan store values from the press, from which
// apply_drag works out the result in each frame.
void start_drag(Frame& f, int button, Pos2 press) {
    app::EditorApp& app = f.app;
    app.board_drag = app::PanDrag{};
    if (button != 0) return;
    auto& items = app.project.elements;
    const Grip grip = grip_at(f, press);
    if (grip != Grip::None) {
        const model::Element& e = items[*app.selection];
        const Pos2 c = f.view.to_screen(e.pos);
        switch (grip) {
            case Grip::Anchor: {
                const Pos2 m = anchor_marker(e, f.size(e), f.view, f.s);
                // Keeps the gap between marker and press, so that the marker does not jump to the
                // pointer: pressing the handle at its middle stores about (-17, -17) for an
                // unturned item.
                app.board_drag = app::AnchorDrag{*app.selection, {m.x - press.x, m.y - press.y}};
                break;
            }
            case Grip::Rotate: app.board_drag = app::RotateDrag{e.rotation, angle_around(c, press)}; break;
            case Grip::Scale: app.board_drag = app::ScaleDrag{e.scale, std::max(c.distance(press), 1.0f)}; break;
            case Grip::None: break;
        }
        return;
    }
    const model::Pair at = board_point(f.view, press, f.s);
    if (const auto hit = hit_item(items, f.size, at, HIT_TOLERANCE / f.s)) {
        app.selection = *hit;
        const model::Pair pos = items[*hit].pos;
        app.board_drag = app::MoveDrag{*hit, {pos[0] - at[0], pos[1] - at[1]}};
    }
}

// Sets the dragged value from the press state and the pointer's present place rather than adding
// up steps, so rounding and snapping do not build up. The pan is the exception and adds each
// frame's mouse movement. Move and anchor drags carry their item's index, scale and rotate act on
// the current selection; all four check it, as the list may have become shorter.
void apply_drag(Frame& f, Pos2 q) {
    app::EditorApp& app = f.app;
    auto& items = app.project.elements;
    const bool shift = ImGui::GetIO().KeyShift;
    const auto selected = [&]() -> model::Element* {
        return valid_selection(app) ? &items[*app.selection] : nullptr;
    };
    if (const auto* move = std::get_if<app::MoveDrag>(&app.board_drag)) {
        if (move->item >= items.size()) return;
        if (const auto pos = moved_position(board_point(f.view, q, f.s), move->offset)) items[move->item].pos = *pos;
    } else if (const auto* scale = std::get_if<app::ScaleDrag>(&app.board_drag)) {
        model::Element* e = selected();
        if (!e) return;
        e->scale = dragged_scale(scale->start_scale, scale->start_distance, f.view.to_screen(e->pos).distance(q));
    } else if (const auto* rotate = std::get_if<app::RotateDrag>(&app.board_drag)) {
        model::Element* e = selected();
        if (!e) return;
        e->rotation = dragged_rotation(rotate->start_rotation, rotate->start_angle,
                                       angle_around(f.view.to_screen(e->pos), q), shift);
        f.ui.viewport.cursor = gui::Cursor::Grabbing;
    } else if (const auto* anchor = std::get_if<app::AnchorDrag>(&app.board_drag)) {
        if (anchor->item >= items.size()) return;
        model::Element& e = items[anchor->item];
        const Pos2 marker_at{q.x + anchor->grip[0], q.y + anchor->grip[1]};
        e.anchor = dragged_anchor(e, f.size(e), board_point(f.view, marker_at, f.s), shift);
        f.ui.viewport.cursor = gui::Cursor::Crosshair;
    } else if (std::holds_alternative<app::PanDrag>(app.board_drag)) {
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        // Minus, because the board follows the pointer: 30 points to the right at s = 2 move the
        // centre 15 units left. A result that is not finite is dropped.
        const model::Pair c{app.board_center[0] - delta.x / f.s, app.board_center[1] - delta.y / f.s};
        if (std::isfinite(c[0]) && std::isfinite(c[1])) app.board_center = c;
        f.ui.viewport.cursor = gui::Cursor::Grabbing;
    }
}

void anchor_hint(gui::Ui& ui) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
    gui::text(ui, ANCHOR_HINT);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Shows what a press here would take hold of, by the same grip_at and hit_item calls that
// start_drag makes, so pointer and drag agree. Over empty board the cursor is left as it is.
void hover_cursor(Frame& f, Pos2 q) {
    switch (grip_at(f, q)) {
        case Grip::Anchor:
            f.ui.viewport.cursor = gui::Cursor::Crosshair;
            anchor_hint(f.ui);
            return;
        case Grip::Rotate: f.ui.viewport.cursor = gui::Cursor::Alias; return;
        case Grip::Scale: f.ui.viewport.cursor = gui::Cursor::ResizeNwSe; return;
        case Grip::None: break;
    }
    if (hit_item(f.app.project.elements, f.size, board_point(f.view, q, f.s), HIT_TOLERANCE / f.s))
        f.ui.viewport.cursor = gui::Cursor::Grab;
}

// The empty board's hint reads at 4.5:1 or more on a light board and on a
// dark one.
Color32 hint_colour(const model::Rgb& bg) {
    const float luma = 0.3f * float(bg.r) + 0.59f * float(bg.g) + 0.11f * float(bg.b);
    return luma > 128.0f ? Color32::from_rgb(98, 98, 102) : Color32::from_rgb(176, 176, 180);
}

// Dots sit at whole multiples of the spacing on the board, not on the screen, so they travel with
// it while panning. grid_spacing keeps them at least 18 points apart, which bounds their number.
void paint_grid(paint::Painter& painter, const Frame& f) {
    const float spacing = grid_spacing(f.s);
    const paint::Rect& r = f.view.rect;
    const model::Pair top_left = board_point(f.view, r.min, f.s);
    const model::Pair bottom_right = board_point(f.view, r.max, f.s);
    const model::Rgb bg = f.app.project.background;
    const float luma = 0.3f * float(bg.r) + 0.59f * float(bg.g) + 0.11f * float(bg.b);
    const Color32 dot = luma > 128.0f ? Color32::from_rgba_unmultiplied(0, 0, 0, 30)
                                      : Color32::from_rgba_premultiplied(102, 102, 102, 34);
    // Hundreds of dots a frame: one mesh of small feathered octagons rather
    // than a circle shape each.
    paint::Mesh mesh;
    constexpr int SIDES = 8;
    std::array<paint::Vec2, SIDES> ring;
    for (int k = 0; k < SIDES; ++k) {
        const float a = float(k) * 6.2831853f / float(SIDES);
        ring[std::size_t(k)] = {std::cos(a), std::sin(a)};
    }
    // A dot of radius 1.2 with a 1 point feather: full colour to 0.7, then fading to clear at 1.7.
    const float inner = 1.2f - 0.5f, outer = 1.2f + 0.5f;
    for (float x = std::floor(top_left[0] / spacing) * spacing; x < bottom_right[0]; x += spacing)
        for (float y = std::floor(top_left[1] / spacing) * spacing; y < bottom_right[1]; y += spacing) {
            const Pos2 c = f.view.to_screen({x, y});
            // Index layout of one dot: base is the centre, base + 1 to base + 8 the inner ring,
            // base + 9 to base + 16 the outer one. Each of the 8 sides takes three triangles, one
            // of the inner fan and two for the rim, so a dot is 17 vertices and 24 triangles.
            const auto base = std::uint32_t(mesh.vertices.size());
            mesh.colored_vertex(c, dot);
            for (const paint::Vec2& u : ring) mesh.colored_vertex(c + u * inner, dot);
            for (const paint::Vec2& u : ring) mesh.colored_vertex(c + u * outer, Color32{});
            for (std::uint32_t k = 0; k < SIDES; ++k) {
                const std::uint32_t next = (k + 1) % SIDES;
                mesh.add_triangle(base, base + 1 + k, base + 1 + next);
                mesh.add_triangle(base + 1 + k, base + 1 + SIDES + k, base + 1 + SIDES + next);
                mesh.add_triangle(base + 1 + k, base + 1 + SIDES + next, base + 1 + next);
            }
        }
    if (!mesh.is_empty()) painter.mesh(std::move(mesh));
}

void paint_badges(paint::Painter& painter, const Frame& f) {
    const auto& items = f.app.project.elements;
    // Places are worked out for all items, also those out of view, because each badge depends on
    // the ones before it; the test below only skips the painting.
    const std::vector<Pos2> places = badge_places(items, f.size, f.view, f.s);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Pos2 at = places[i];
        if (!paint::Rect::from_center_size(at, {40.0f, 40.0f}).intersects(f.view.rect)) continue;
        const bool selected = f.app.selection == i;
        painter.circle_filled(at, BADGE_RADIUS, selected ? ORANGE : Color32::from_rgba_unmultiplied(110, 110, 125, 170));
        place_text(painter, at, Align::Center, std::to_string(i + 1), paint::FontId::proportional(11.0f), WHITE);
    }
}

// The rotate handle's clockwise turn arrow, drawn as strokes: the font's
// symbol at this size is a dot.
void turn_symbol(paint::Painter& painter, Pos2 centre, float radius, Color32 colour) {
    constexpr float PI = 3.14159265f;
    // With y downwards the growing angle runs clockwise. The arc goes from about -0.77 to 4.21
    // radians, some 285 degrees, and leaves its gap around the top.
    const float from = -PI / 2.0f + 0.8f, to = -PI / 2.0f + 2.0f * PI - 0.5f;
    std::vector<Pos2> arc;
    for (int i = 0; i <= 16; ++i) {
        const float a = from + (to - from) * float(i) / 16.0f;
        arc.push_back({centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius});
    }
    painter.line(std::move(arc), Stroke{1.3f, colour});
    const Pos2 tip{centre.x + std::cos(to) * radius, centre.y + std::sin(to) * radius};
    const Pos2 along{-std::sin(to), std::cos(to)}, out{std::cos(to), std::sin(to)};
    const float head = 2.8f;
    painter.convex_polygon({{tip.x + along.x * head * 1.1f, tip.y + along.y * head * 1.1f},
                            {tip.x + out.x * head, tip.y + out.y * head},
                            {tip.x - out.x * head, tip.y - out.y * head}},
                           colour, Stroke{});
}

// Draws the frame and handles, the anchor and the camera frame of the selected item, in that
// order, later over earlier. The selection is dereferenced unchecked, so callers must test
// valid_selection first. The handle places come from the same functions as grip_at uses, so what
// is drawn is what can be grabbed.
void paint_selection(paint::Painter& painter, const Frame& f) {
    const auto& items = f.app.project.elements;
    const std::size_t index = *f.app.selection;
    const auto handles = selection_handles(items, index, f.size, f.view);
    if (!handles) return;
    const model::Element& e = items[index];
    const Stroke orange{1.5f, ORANGE};
    const auto& k = handles->corners;
    painter.convex_polygon({k[0], k[1], k[2], k[3]}, Color32{}, orange);
    const Pos2 top_mid{(k[0].x + k[1].x) / 2.0f, (k[0].y + k[1].y) / 2.0f};
    painter.line_segment(top_mid, handles->rotate, orange);
    painter.circle(handles->rotate, 7.0f, WHITE, orange);
    turn_symbol(painter, handles->rotate, 3.8f, ORANGE);
    painter.rect(paint::Rect::from_center_size(handles->scale, {11.0f, 11.0f}), paint::Rounding::same(2), WHITE,
                 orange);
    const bool rotating = std::holds_alternative<app::RotateDrag>(f.app.board_drag);
    if (rotating || e.rotation != 0.0f)
        place_text(painter, {handles->rotate.x + 12.0f, handles->rotate.y}, Align::LeftCenter,
                   fmt::format("{}°", int(std::lround(e.rotation))), paint::FontId::proportional(12.0f), ORANGE);

    // The anchor marker.
    const Pos2 c = f.view.to_screen(e.pos);
    const Pos2 m = anchor_marker(e, f.size(e), f.view, f.s);
    const float away = c.distance(m);
    // Below this the arrow has no clear direction, and the division by away needs it above zero.
    // The arrow runs from 9 to 25 points past the marker, pointing away from the item's centre.
    if (away > 6.0f) {
        dashed_line(painter, c, m, 4.0f, 3.0f, Stroke{1.2f, PURPLE});
        const paint::Vec2 u = (m - c) / away;
        const Pos2 tip = m + u * 25.0f;
        const Stroke arrow{1.5f, PURPLE};
        painter.line_segment(m + u * 9.0f, tip, arrow);
        for (const float barb : {36.0f, -36.0f}) {
            const paint::Vec2 back = paint::Rot2::from_angle(barb * render::DEG_TO_RAD) * (-u);
            painter.line_segment(tip, tip + back * 4.0f, arrow);
        }
    }
    // The handle the anchor is dragged by, tied to the marker.
    const Pos2 handle = anchor_handle(e, m);
    const paint::Vec2 along = (handle - m) / std::max(handle.distance(m), 1.0f);
    painter.line_segment(m + along * 6.5f, handle - along * 5.0f, Stroke{1.2f, PURPLE});
    painter.circle(handle, 5.0f, PURPLE, Stroke{1.5f, WHITE});
    painter.circle(m, 6.5f, WHITE, Stroke{1.5f, PURPLE});
    const Stroke cross{1.2f, PURPLE};
    painter.line_segment({m.x - 9.0f, m.y}, {m.x + 9.0f, m.y}, cross);
    painter.line_segment({m.x, m.y - 9.0f}, {m.x, m.y + 9.0f}, cross);
    if (std::holds_alternative<app::AnchorDrag>(f.app.board_drag))
        place_text(painter, {m.x + 12.0f, m.y - 12.0f}, Align::LeftBottom, "anchor", paint::FontId::proportional(12.0f),
                   PURPLE);

    // The camera view.
    const model::Camera camera = item_camera(f.app.project, index, *f.app.gui);
    // A zoom that is not positive gives no frame to draw. Otherwise the frame covers its size
    // divided by the zoom: 1600 wide at zoom 2 shows 800, so hw is 400.
    if (!(camera.zoom > 0.0f)) return;
    const auto [fw, fh] = model::shape_frame_size(f.app.project.shape);
    const float hw = fw / camera.zoom / 2.0f, hh = fh / camera.zoom / 2.0f;
    const Pos2 a = f.view.to_screen({camera.center[0] - hw, camera.center[1] - hh});
    const Pos2 b = f.view.to_screen({camera.center[0] + hw, camera.center[1] + hh});
    const Color32 blue = Color32::from_rgba_unmultiplied(70, 130, 220, 210);
    const Stroke dashes{1.5f, blue};
    const std::array<Pos2, 4> box = {a, Pos2{b.x, a.y}, b, Pos2{a.x, b.y}};
    for (std::size_t i = 0; i < 4; ++i) dashed_line(painter, box[i], box[(i + 1) % 4], 8.0f, 6.0f, dashes);
    place_text(painter, {a.x + 6.0f, a.y + 4.0f}, Align::LeftTop, "📷 camera view", paint::FontId::proportional(12.0f),
               blue);
}

// The board as it stays while nothing changes: paper, grid, every item in
// its finished look and the number badges. Answers false when a picture,
// vector picture or card was painted as a placeholder: what it waits for
// (a file, a render, the vector engine) is not something the kept painting
// can tell has changed, so such a painting is not kept.
bool paint_still_board(paint::Painter& painter, const Frame& f) {
    const model::Project& project = f.app.project;
    painter.rect_filled(f.view.rect, paint::Rounding{}, opaque(project.background));
    paint_grid(painter, f);
    render::ItemPaintContext ctx = finished_item_context(f.app.textures, f.app.gui, project);
    bool found = false;
    // Wraps the lookup to note whether it gave a texture. The old function is moved into the
    // wrapper before the member is assigned, and found is held by reference, so ctx must not
    // outlive this function.
    ctx.picture_lookup = [lookup = std::move(ctx.picture_lookup), &found](std::string_view key) {
        auto texture = lookup(key);
        found = found || texture.has_value();
        return texture;
    };
    ctx.frame_texture = [make = std::move(ctx.frame_texture), &found](std::string_view key, std::uint32_t w,
                                                                      std::uint32_t h, float frame) {
        auto texture = make(key, w, h, frame);
        found = found || texture.has_value();
        return texture;
    };
    bool complete = true;
    for (const model::Element& e : project.elements) {
        // Items out of view do not count against complete: bringing one in takes a change of view
        // or project, which repaints anyway.
        if (!item_may_show(f.view, f.s, e.pos, f.size(e))) continue;
        found = false;
        render::draw_board_item(painter, ctx, f.view, e, false, 1.0f, 0.0f, -1.0f);
        const bool picture = !std::holds_alternative<model::DrawingKind>(e.kind) &&
                             !std::holds_alternative<model::TextKind>(e.kind);
        if (picture && !found) complete = false;
    }
    paint_badges(painter, f);
    if (project.elements.empty())
        place_text(painter, f.view.rect.center(), Align::Center,
                   "Pick a drawing on the left, add text, or drop a picture here",
                   paint::FontId::proportional(18.0f), hint_colour(project.background));
    return complete;
}

std::size_t registered_font_count() {
    return fonts::FONT_REGISTRY->read([](const fonts::FontNames& names) { return names.size(); }).value_or(0);
}

bool same_view(const render::BoardView& a, const render::BoardView& b) {
    return a.rect == b.rect && a.center == b.center && a.zoom == b.zoom && a.reference_width == b.reference_width;
}

// Asks for a new still painting when anything it depends on differs from what was kept: pixel
// density, view, selection (the badge colours), fonts, textures, glyphs or the project. The
// selection's handles are painted on top in each frame and are not kept.
void paint_board(Frame& f) {
    app::EditorApp& app = f.app;
    app::KeptBoard& kept = app.kept_board;
    const std::size_t font_names = registered_font_count();
    const std::uint64_t textures = scene::textures_fingerprint(app.textures);
    // The project comparison comes last because && stops at the first difference, so the walk
    // through the project happens only when the rest agrees.
    const bool same = kept.painted && kept.pixels_per_point == f.ui.pixels_per_point &&
                      same_view(kept.view, f.view) && kept.selection == app.selection &&
                      kept.font_names == font_names && kept.textures == textures &&
                      kept.text == f.ui.paint->text_version() && model::projects_equal(kept.project, app.project);
    bool complete = true;
    f.ui.paint_kept(f.view.rect, kept.primitives, !same,
                    [&](paint::Painter& painter) { complete = paint_still_board(painter, f); });
    if (!same) {
        // A clone, since drags edit app.project in place and a shared one would always compare
        // equal.
        kept.project = model::clone_project(app.project);
        kept.view = f.view;
        kept.selection = app.selection;
        kept.pixels_per_point = f.ui.pixels_per_point;
        kept.font_names = font_names;
        // Painting may have made textures and placed glyphs: what counts is
        // the state the primitives were made in.
        kept.textures = scene::textures_fingerprint(app.textures);
        kept.text = f.ui.paint->text_version();
        // An incomplete painting leaves painted false, so same is false in the next frame and the
        // board is painted again until its pictures are there.
        kept.painted = complete;
    }
    if (valid_selection(app))
        f.ui.paint_into(f.view.rect, [&](paint::Painter& painter) { paint_selection(painter, f); });
}

enum class Sign { Minus, Plus };

// A zoom step button whose sign is drawn as strokes of the text's weight: the
// font's minus is a hairline that reads as a greyed-out button beside its plus.
bool sign_button(gui::Ui& ui, std::string_view label, Sign sign) {
    const float h = ImGui::GetFrameHeight();
    // The ## prefix gives the button an id from the label without showing any text; the strokes
    // below are the sign.
    const bool clicked = ImGui::Button(("##" + std::string(label)).c_str(), ImVec2(h + 4.0f, h));
    ui.record_widget(std::string(label));
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    const float arm = 4.5f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    list->AddLine(ImVec2(c.x - arm, c.y), ImVec2(c.x + arm, c.y), ink, 1.6f);
    if (sign == Sign::Plus) list->AddLine(ImVec2(c.x, c.y - arm), ImVec2(c.x, c.y + arm), ink, 1.6f);
    return clicked;
}

// The zoom bar over the board's bottom-right corner: answers the factor
// asked for (1 when untouched) and whether "Fit all" was pressed.
std::pair<float, bool> zoom_bar_frame(gui::Ui& ui, const paint::Rect& rect, float zoom) {
    ImGui::SetNextWindowPos(ImVec2(rect.max.x - app::ZOOM_BAR_INSET - app::ZOOM_BAR_SIZE[0],
                                   rect.max.y - app::ZOOM_BAR_INSET - app::ZOOM_BAR_SIZE[1]));
    ImGui::SetNextWindowSize(ImVec2(app::ZOOM_BAR_SIZE[0], app::ZOOM_BAR_SIZE[1]));
    // Five style variables and two colours are pushed here; the pops after End must match these
    // counts or the style leaks into other windows.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4.0f, 4.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 4.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(246 / 255.0f, 246 / 255.0f, 246 / 255.0f, 235 / 255.0f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(210 / 255.0f, 210 / 255.0f, 210 / 255.0f, 1.0f));
    ImGui::Begin("##zoom_bar", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing);
    float factor = 1.0f;
    bool fit = false;
    // 0.8 and 1.25 are reciprocals, so one press of each returns to the same zoom, unless a zoom
    // limit cuts one of them short.
    if (sign_button(ui, " − ", Sign::Minus)) factor = 0.8f;
    ImGui::SameLine();
    gui::label(ui, fmt::format("{:.0f}%", zoom * 100.0f), IM_COL32(60, 60, 60, 255));
    ImGui::SameLine();
    if (sign_button(ui, " + ", Sign::Plus)) factor = 1.25f;
    ImGui::SameLine();
    if (gui::button(ui, "Fit all")) fit = true;
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(5);
    return {factor, fit};
}

// The fit of "Fit all": a wide project shows its overview shot; a tall or
// square one its content itself, since a frame of its shape would fill only
// a narrow strip of the wide panel.
std::optional<ViewPlace> fitted_board(const paint::Rect& area, const model::Project& project,
                                      const model::ElementSizeFn& size) {
    if (project.shape != model::VideoShape::Wide)
        if (const auto bounds = items_bounds(project.elements, size))
            return content_fitted_view(area, project.shape, *bounds);
    return fitted_view(area, project.shape, model::overview_camera(project, size));
}

}  // namespace

// The drawn size of an item, used for hits, handles and badges. The function keeps a reference to
// gui, which must outlive it.
model::ElementSizeFn board_item_size(paint::PaintContext& gui) {
    return [&gui](const model::Element& e) { return render::element_size(gui, e); };
}

model::ElementSizeFn camera_item_size(paint::PaintContext& gui) {
    return [&gui](const model::Element& e) { return render::element_bounding_size(gui, e); };
}

model::Camera item_camera(const model::Project& project, std::size_t index, paint::PaintContext& gui) {
    return model::camera_for_element(project, index, camera_item_size(gui));
}

render::BoardView board_view(app::EditorApp& app, gui::Ui& ui, const paint::Rect& area) {
    model::Project& project = app.project;
    const auto view_now = [&] {
        return render::BoardView{area, {app.board_center[0], app.board_center[1]}, app.board_zoom,
                                 render::reference_width(project.shape)};
    };
    ImGui::SetCursorScreenPos(ImVec2(area.min.x, area.min.y));
    // The size is held to at least 1 because ImGui does not take a zero-sized button. All three
    // mouse buttons are enabled, so clicked can come from any of them and the selection below
    // checks for the left one.
    const bool clicked = ImGui::InvisibleButton(
        "##board_area", ImVec2(std::max(area.width(), 1.0f), std::max(area.height(), 1.0f)),
        ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
    ui.record_widget("board");
    const bool activated = gui::keyboard_activated(ui);
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const ImGuiIO& io = ImGui::GetIO();

    // A view gone wrong (a zoom that is not a positive number) starts over
    // from a fit.
    if (!std::isfinite(app.board_zoom) || !(app.board_zoom > 0.0f) || !std::isfinite(app.board_center[0]) ||
        !std::isfinite(app.board_center[1])) {
        app.board_zoom = 1.0f;
        app.board_center = {0.0f, 0.0f};
        app.board_fitted = false;
    }
    // A board without area (a minimised window) has no scale: nothing to
    // fit, hit or paint, and any drag ends.
    if (!board_scale(view_now()) || !(area.height() > 0.0f)) {
        app.board_drag = std::monostate{};
        return view_now();
    }

    // If no fit can be had the flag stays false and the next frame tries again.
    if (!app.board_fitted) {
        if (const auto fit = fitted_board(area, project, camera_item_size(*app.gui))) {
            app.board_center = fit->center;
            app.board_zoom = fit->zoom;
            app.board_fitted = true;
        }
    }

    const std::optional<Pos2> pointer =
        ImGui::IsMousePosValid() ? std::optional<Pos2>(Pos2{io.MousePos.x, io.MousePos.y}) : std::nullopt;
    if (hovered && pointer && io.MouseWheel != 0.0f) {
        // One notch is exp(50 * 0.0018), about 1.094. Being exponential, a notch up and one down
        // cancel out, except at the zoom limits.
        const float factor = std::exp(io.MouseWheel * WHEEL_POINTS_PER_LINE * 0.0018f);
        if (const auto place = zoom_about_pointer(view_now(), *pointer, factor)) {
            app.board_center = place->center;
            app.board_zoom = place->zoom;
        }
    }

    Frame f{app, ui, view_now(), 1.0f, board_item_size(*app.gui)};
    f.s = *board_scale(f.view);

    // Only counts while the board's button is active, so a drag begun on another widget does not
    // move the board. The lowest button number wins, left before right before middle.
    int drag_button = -1;
    if (active)
        for (int b = 0; b < 3 && drag_button < 0; ++b)
            if (ImGui::IsMouseDragging(b)) drag_button = b;
    // Read before the drag is started or ended below: on the release frame it is still true, which
    // keeps the end of a drag from counting as a click that changes the selection.
    const bool was_dragging = !std::holds_alternative<std::monostate>(app.board_drag);
    if (drag_button >= 0 && !was_dragging) {
        // ImGui reports a drag only after the pointer has moved past a threshold; the press
        // position finds what was under the pointer at the start.
        const ImVec2 origin = io.MouseClickedPos[drag_button];
        start_drag(f, drag_button, Pos2{origin.x, origin.y});
    }
    if (drag_button >= 0 && pointer) apply_drag(f, *pointer);
    if (drag_button < 0 && was_dragging) app.board_drag = std::monostate{};

    const auto& items = project.elements;
    if ((clicked && !was_dragging && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) || activated) {
        if (items.empty() || !pointer)
            app.selection.reset();
        else
            app.selection = hit_item(items, f.size, board_point(f.view, *pointer, f.s), HIT_TOLERANCE / f.s);
    }
    if (hovered && pointer && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !items.empty()) {
        const auto hit = hit_item(items, f.size, board_point(f.view, *pointer, f.s), HIT_TOLERANCE / f.s);
        if (hit && std::holds_alternative<model::TextKind>(items[*hit].kind)) {
            app.selection = *hit;
            app.text_focus_request = true;
        }
    }
    if (hovered && pointer && drag_button < 0) hover_cursor(f, *pointer);

    // A pan may have moved the centre since f was made, so the view is taken again. f.s stays
    // valid, because nothing in between changes the zoom.
    f.view = view_now();
    paint_board(f);

    const auto [factor, fit] = zoom_bar_frame(ui, area, app.board_zoom);
    // The bar zooms about the board's centre, unlike the wheel: board_center stays as it is. The
    // board is already painted, so this shows from the next frame on.
    if (factor != 1.0f) app.board_zoom = std::clamp(app.board_zoom * factor, MIN_BOARD_ZOOM, MAX_BOARD_ZOOM);
    if (fit) app.board_fitted = false;
    return view_now();
}

}  // namespace ovrane::panels
