/*
 * Shows the drawing library as a searchable grid of tiles filtered by category, and adds the
 * chosen drawing to the project. The search text and category live in the app, so they carry over
 * from one frame to the next. Each frame runs the search field and chips first, filters the
 * library with their current values, then lays out the tiles and paints them in a second pass. A
 * click or Enter only records a name; the insertion comes last, once the whole panel is done.
 */
#include "panels/drawing_library.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/history.hpp"
#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "model/new_element.hpp"
#include "panels/canvas.hpp"
#include "panels/small_text.hpp"
#include "render/board_item.hpp"

namespace ovrane::panels {

namespace {

using paint::Color32;
using paint::Rect;

// Two tiles and the gap need 92 + 8 + 92 = 192 points of panel width.
constexpr float TILE_W = 92.0f, TILE_H = 84.0f;
constexpr float TILE_GAP = 8.0f;
// The drawings' authored box, in board units, spans nine tenths of the swatch.
constexpr float DRAWING_BOX = model::DRAWING_BOX;
// The swatch sits 14 points in from the tile's left, which centres it: 14 + 64 + 14 = 92. It ends
// 62 points down, leaving 22 for the name, whose centre at 84 - 11 = 73 is the middle of that
// strip.
constexpr float SWATCH_W = 64.0f, SWATCH_H = 56.0f;

// Carries one tile from the layout pass to the paint pass. The drawing is borrowed from the
// library and must be set before painting, which dereferences it.
struct Tile {
    const library::Drawing* drawing = nullptr;
    Rect rect;
    bool hovered = false;
};

void paint_tile(paint::Painter& painter, const render::ItemPaintContext& ctx, const Tile& tile, model::Rgb board,
                model::Rgb ink) {
    const Color32 orange = Color32::from_rgb(232, 112, 46);
    painter.rect(tile.rect, paint::Rounding::same(8),
                 tile.hovered ? Color32::from_rgb(253, 232, 218) : Color32::from_rgb(255, 255, 255),
                 paint::Stroke{1.0f, tile.hovered ? orange : Color32::from_rgb(215, 215, 215)});
    const Rect swatch = Rect::from_min_size(tile.rect.min + paint::Vec2{14.0f, 6.0f}, {SWATCH_W, SWATCH_H});
    // A pure white board gets no fill of its own, so the tile's background, including its hover
    // tint, shows behind the drawing.
    if (!(board.r == 255 && board.g == 255 && board.b == 255))
        painter.rect_filled(swatch, paint::Rounding::same(4), Color32::from_rgb(board.r, board.g, board.b));

    // A temporary element goes through the same item painter as the board, so the tile previews
    // the drawing in the given ink with a fixed yellow fill.
    model::Element item;
    item.kind = model::DrawingKind{std::string(tile.drawing->name)};
    item.color = ink;
    item.fill = model::Rgb{255, 196, 61};
    // One board unit is 0.9 × 56 / 220 points: the view's reference width is
    // the swatch's, so the zoom is that scale.
    const render::BoardView view{swatch, {0.0f, 0.0f}, 0.9f * SWATCH_H / DRAWING_BOX, SWATCH_W};
    // Intersecting with the current clip keeps a tile that is half scrolled away from painting its
    // drawing outside the panel.
    paint::Painter clipped = painter.with_clip_rect(swatch.intersect(painter.clip_rect()));
    render::draw_board_item(clipped, ctx, view, item, false, 1.0f, 0.0f, -1.0f);

    place_text(painter, {tile.rect.center().x, tile.rect.max.y - 11.0f}, Align::Center, std::string(tile.drawing->name),
               paint::FontId::proportional(11.5f), Color32::from_rgb(70, 70, 70));
}

}  // namespace

// "All" comes first and is not a library category; drawing_matches compares against this exact
// text to skip the category test, so the two must change together.
std::vector<std::string_view> drawing_chip_names() {
    std::vector<std::string_view> names{"All"};
    names.insert(names.end(), library::DRAWING_CATEGORIES.begin(), library::DRAWING_CATEGORIES.end());
    return names;
}

// The caller must lowercase the search text, since only the drawing's own texts are lowered here.
// The category must match exactly, while the search accepts a substring of either the name or the
// category, so typing a category's name finds its drawings under "All".
bool drawing_matches(const library::Drawing& drawing, std::string_view category, std::string_view lower_search) {
    if (category != "All" && drawing.category != category) return false;
    if (lower_search.empty()) return true;
    return foundation::to_lower_full(drawing.name).find(lower_search) != std::string::npos ||
           foundation::to_lower_full(drawing.category).find(lower_search) != std::string::npos;
}

// Results keep the library's order, which decides the drawing Enter adds. The pointers refer to
// the library's own entries, hence the loop by reference.
std::vector<const library::Drawing*> matching_drawings(std::string_view category, std::string_view lower_search) {
    std::vector<const library::Drawing*> found;
    for (const library::Drawing& d : library::DRAWING_LIBRARY)
        if (drawing_matches(d, category, lower_search)) found.push_back(&d);
    return found;
}

void drawing_category_chips(std::string& category, gui::Ui& ui) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 4.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10.0f);
    // Measured before any chip is placed, because the remaining width shrinks as the cursor moves
    // along a row.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    bool first = true;
    for (std::string_view name : drawing_chip_names()) {
        const std::string text(name);
        const ImVec2 size(ImGui::CalcTextSize(text.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f,
                          ImGui::GetFrameHeight());
        // Wraps onto a new line when the chip would pass the right edge.
        if (!first) {
            // SameLine has to come first so that the cursor shows where the chip would start. With
            // the right edge at 200, a 50-point chip starting at 160 would reach 210 and wraps.
            ImGui::SameLine();
            if (ImGui::GetCursorScreenPos().x + size.x > right) ImGui::NewLine();
        }
        first = false;
        // Decided before the button runs, so a newly clicked chip takes its accent colour on the
        // next frame.
        const bool chosen = category == name;
        ImGui::PushStyleColor(ImGuiCol_Button, chosen ? gui::ACCENT : gui::rgb(232, 233, 237));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, chosen ? gui::ACCENT : gui::rgb(222, 223, 228));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, chosen ? gui::ACCENT : gui::rgb(214, 215, 220));
        ImGui::PushStyleColor(ImGuiCol_Text, chosen ? gui::rgb(255, 255, 255) : gui::rgb(60, 60, 60));
        if (gui::button(ui, text, size)) category = text;
        ImGui::PopStyleColor(4);
    }
    ImGui::PopStyleVar(2);
}

// Lays out an invisible button for each tile, two to a row, and paints them all afterwards in one
// pass. Returns the name of the activated drawing, or nothing. Names serve as widget ids, so they
// must be unique within the list.
std::optional<std::string> drawing_tile_grid(app::EditorApp& app, gui::Ui& ui,
                                             const std::vector<const library::Drawing*>& drawings, model::Rgb board,
                                             model::Rgb ink) {
    std::optional<std::string> clicked;
    std::vector<Tile> tiles;
    tiles.reserve(drawings.size());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(TILE_GAP, TILE_GAP));
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        const library::Drawing& d = *drawings[i];
        // Odd indices join the tile before them: 0 and 1 share a row, then 2 and 3.
        if (i % 2 == 1) ImGui::SameLine();
        // Read before the button, which moves the cursor on; this corner becomes the tile's
        // painted rectangle.
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const std::string id(d.name);
        // Activation from the keyboard counts as a click.
        if (ImGui::InvisibleButton(id.c_str(), ImVec2(TILE_W, TILE_H))) clicked = id;
        const std::string hover = fmt::format("Add a {} to the board", foundation::to_lower_full(d.name));
        ui.record_widget(hover);
        const bool hovered = ImGui::IsItemHovered();
        if (hovered) hover_text(hover);
        tiles.push_back({&d, Rect::from_min_size({min.x, min.y}, {TILE_W, TILE_H}), hovered});
    }
    ImGui::PopStyleVar();

    // The current window is the scrolling child when the grid runs inside one, so tiles are
    // clipped to the visible part and those entirely above or below it are skipped.
    const ImVec2 wmin = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
    const Rect clip = Rect::from_min_size({wmin.x, wmin.y}, {wsize.x, wsize.y});
    render::ItemPaintContext ctx;
    ctx.gui = app.gui;
    // A drawing needs no texture.
    ctx.picture_lookup = [](std::string_view) { return std::optional<paint::TextureHandle>(); };
    ctx.frame_texture = [](std::string_view, std::uint32_t, std::uint32_t, float) {
        return std::optional<paint::TextureHandle>();
    };
    ui.paint_into(clip, [&](paint::Painter& painter) {
        for (const Tile& tile : tiles)
            if (tile.rect.max.y >= clip.min.y && tile.rect.min.y <= clip.max.y) paint_tile(painter, ctx, tile, board, ink);
    });
    return clicked;
}

void drawing_library_ui(app::EditorApp& app, gui::Ui& ui) {
    const std::string hint = fmt::format("🔍 Search {} drawings", library::DRAWING_LIBRARY.size());
    ImGui::SetNextItemWidth(-1.0f);
    // Enter in the search adds the first drawing it found, as a click on
    // that tile would.
    const bool entered = ImGui::InputTextWithHint("##drawing_search", gui::ui_text(hint).c_str(), &app.drawing_search,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    gui::want_glyphs(app.drawing_search);
    ui.record_widget(hint);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    drawing_category_chips(app.drawing_category, ui);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    // Read after the search field and chips have run, so typing or picking a category filters the
    // tiles in the same frame.
    const std::string lower = foundation::to_lower_full(app.drawing_search);
    const std::vector<const library::Drawing*> drawings = matching_drawings(app.drawing_category, lower);
    const model::Rgb board = app.project.background;
    const model::Rgb ink = model::ink_color_for_background(board);

    std::optional<std::string> clicked;
    // Enter with no match adds nothing. A tile activated in the same frame replaces this choice,
    // so at most one drawing is inserted.
    if (entered && !drawings.empty()) clicked = std::string(drawings.front()->name);
    const auto grid = [&] {
        if (auto tile = drawing_tile_grid(app, ui, drawings, board, ink)) clicked = std::move(tile);
        if (drawings.empty()) weak_label(ui, "No drawings match.");
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        small_weak_label(ui, "Tip: drag pictures or music files straight onto the window.");
    };
    // The tiles scroll within the rest of the panel while that holds two
    // rows of them; in a smaller window they continue the panel, which then
    // scrolls as a whole, so the wheel reaches every tile from anywhere.
    if (ImGui::GetContentRegionAvail().y >= DRAWING_GRID_MIN_HEIGHT) {
        // A thin scroll bar leaves room for two tiles across the panel.
        ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 8.0f);
        ImGui::BeginChild("##drawing_tiles");
        grid();
        // Dear ImGui requires EndChild whatever BeginChild returned, which is why that result is
        // not tested.
        ImGui::EndChild();
        ImGui::PopStyleVar();
    } else {
        grid();
    }

    if (clicked) app::insert_element(app, model::DrawingKind{*clicked}, std::nullopt);
}

}  // namespace ovrane::panels
