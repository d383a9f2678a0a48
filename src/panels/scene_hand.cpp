// The "Drawing hand" section: the gallery of hands, what the hand holds and
// wears, the own picture's pen tip, and a live preview of the hand drawing.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialogs.hpp"
#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "paint/painter.hpp"
#include "panels/scene_hand.hpp"
#include "panels/scene_sections.hpp"
#include "panels/scene_widgets.hpp"
#include "render/hand.hpp"
#include "render/hand_gallery.hpp"
#include "render/picture_item.hpp"
#include "render/shaded_hand.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::panels::scene {

namespace {

using paint::Color32;
using paint::Pos2;
using paint::Rect;

// Indexed by the numeric value of model::Pen, and the picked index is cast straight back to a Pen,
// so the order must match the enum.
constexpr std::array<std::string_view, 5> PEN_TEXTS = {"Marker", "Pencil", "Chalk", "Brush pen", "No hand"};
// Bound to the values of model::Sleeve in the same way.
constexpr std::array<std::string_view, 5> SLEEVE_TEXTS = {"Blue shirt", "White shirt", "Suit jacket", "Hoodie",
                                                          "Bare arm"};
// A swatch counts as chosen only on an exact match. Changing a tone here leaves projects that
// stored the former value without a marked swatch.
constexpr std::array<model::Rgb, 4> SKIN_TONES = {{{247, 213, 186}, {226, 178, 140}, {176, 122, 84}, {110, 72, 48}}};

// Copies the views into the owned strings that the combo boxes take; the iterator pair selects the
// vector's range constructor.
template <std::size_t N>
std::vector<std::string> texts_of(const std::array<std::string_view, N>& texts) {
    return {texts.begin(), texts.end()};
}

// These looks show a finished picture, so the section leaves out the skin swatches for them and
// explains that the pen is part of the picture.
bool is_picture_look(model::HandLook look) { return look == model::HandLook::Asset || look == model::HandLook::Photo; }

// A gallery hand drawn by the vector engine (no built-in picture).
bool needs_vector_engine(const render::HandAsset& asset) { return asset.png.empty(); }

// Clips the painter to the part of rect that the panel shows.
Rect visible_part(const Rect& rect) {
    // Intersects rect with the clip rectangle of the window being laid out, so a preview that is
    // half scrolled away is cut at the panel's edge. It reads the current window, so it has to be
    // called during that window's layout.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 a = list->GetClipRectMin(), b = list->GetClipRectMax();
    return Rect::from_min_max({std::max(rect.min.x, a.x), std::max(rect.min.y, a.y)},
                              {std::min(rect.max.x, b.x), std::min(rect.max.y, b.y)});
}

// Measures the text with the font and size it is drawn in, then moves back by half of each extent.
// A text 40 wide and 10 high centred on (100, 50) starts at (80, 45). The huge maximum width and
// the zero wrap width keep it from being cut or wrapped.
void centred_text(ImDrawList* list, float size, ImVec2 centre, ImU32 color, std::string_view text) {
    ImFont* font = gui::body_font();
    const std::string shown = gui::ui_text(text);
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, shown.c_str());
    list->AddText(font, size, ImVec2(centre.x - extent.x / 2.0f, centre.y - extent.y / 2.0f), color, shown.c_str());
}

// What one tile shows above its label.
void paint_tile_preview(app::EditorApp& app, gui::Ui& ui, const HandChoice& choice, const Rect& tile) {
    // Tries the kinds of tile in turn: own picture, drawn hand, gallery hand with a built-in
    // picture, gallery hand drawn by the vector engine. Each branch returns once it has painted,
    // and the caller has already drawn the tile's background and label.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const Pos2 centre = tile.center();
    const ImU32 glyph_grey = gui::rgb(120, 120, 120);
    // The own picture has an empty id as well, so this test must come before the one for drawn
    // hands.
    if (choice.look == model::HandLook::Photo) {
        centred_text(list, 28.0f, ImVec2(centre.x, centre.y - 7.0f), glyph_grey, "+");
        return;
    }
    if (choice.id.empty()) {
        // The style starts from the project's settings, so the tile follows the user's choices. It
        // is a local copy, and the changes to pen and look below never reach the project.
        render::HandStyle style = render::hand_style(app.project, 0.0f);
        // With "No hand" chosen, the tile still has to show what the look is like, so it borrows
        // the marker.
        if (style.pen == model::Pen::None) style.pen = model::Pen::Marker;
        style.look = choice.look;
        const Pos2 tip{tile.min.x + 12.0f, tile.min.y + 8.0f};
        // Ends 17 points above the tile's bottom to keep the drawing off the label: a 62 point
        // tile leaves 45 for the hand.
        const Rect clip = visible_part(Rect::from_min_max(tile.min, {tile.max.x, tile.max.y - 17.0f}));
        // The painting functions here capture locals by reference, so they must have run by the
        // time this function returns.
        ui.paint_into(clip, [&](paint::Painter& painter) {
            if (choice.look == model::HandLook::Realistic)
                render::draw_shaded_hand(painter, style, tip, 0.15f);
            else
                render::draw_classic_hand(painter, style, tip, 0.15f);
        });
        return;
    }
    // An id that the gallery doesn't know leaves the tile with its label alone.
    const render::HandAsset* asset = render::find_hand_asset(choice.id);
    if (!asset) return;
    const Pos2 at{centre.x, centre.y - 6.0f};
    if (!needs_vector_engine(*asset)) {
        const auto texture = render::load_hand_texture(app.textures, *app.gui, *asset);
        if (!texture) return;
        const Rect box = Rect::from_center_size(at, {52.0f, 40.0f});
        ui.paint_into(visible_part(tile), [&](paint::Painter& painter) {
            // Shows only the top left part of the picture, 70% of its width and 28% of its height.
            // Of a picture of 500 by 900 pixels that is the corner of 350 by 252, fitted into the
            // 52 by 40 box.
            painter.image(texture->id(), box, Rect::from_min_max({0.0f, 0.0f}, {0.7f, 0.28f}), Color32::white());
        });
        return;
    }
    // Stays empty both when the engine isn't there and when no texture comes back; either way the
    // tile falls back to the writing hand sign.
    std::optional<paint::TextureHandle> texture;
    // Tested before the path is asked for, because gallery_svg_path may write a file that is of no
    // use to this tile without the engine.
    if (thorvg::thorvg_version()) {
        const std::string key = foundation::utf8_lossy(gallery_svg_path(*asset).native());
        texture = render::picture_texture(app.textures, *app.gui, key, 96, 96, 0.0f);
    }
    if (!texture) {
        centred_text(list, 26.0f, ImVec2(at.x, at.y), glyph_grey, "✍");
        return;
    }
    const Rect box = Rect::from_center_size(at, {48.0f, 48.0f});
    ui.paint_into(visible_part(tile), [&](paint::Painter& painter) {
        painter.image(texture->id(), box, Rect::from_min_max({0.0f, 0.0f}, {1.0f, 1.0f}), Color32::white());
    });
}

// Decides by look alone except for gallery hands, which share one look and are told apart by their
// id.
bool tile_selected(const model::Project& project, const HandChoice& choice, std::size_t index) {
    // Cartoon is an older name for the classic look and has no tile of its own, so the Classic
    // tile stands for it.
    if (choice.look == model::HandLook::Classic && project.hand_look == model::HandLook::Cartoon) return true;
    if (choice.look != project.hand_look) return false;
    if (choice.look != model::HandLook::Asset) return true;
    // A project on the gallery look without an id marks tile 2. That is the first gallery hand,
    // because hand_choices puts the two drawn hands at 0 and 1; a change of that order must be
    // followed here.
    return choice.id == project.hand_asset || (project.hand_asset.empty() && index == 2);
}

// Lays the tiles out in rows of three and returns a copy of the clicked one, or nothing. It
// doesn't change the project; the section applies the pick.
std::optional<HandChoice> hand_gallery_grid(app::EditorApp& app, gui::Ui& ui, const std::vector<HandChoice>& choices) {
    std::optional<HandChoice> picked;
    // Three tiles and two gaps of 6 fill the row, hence the 12: with 300 points available a tile
    // is (300 - 12) / 3 = 96 wide. The 6 is the item spacing pushed below, so the two must change
    // together.
    const float width = std::floor((ImGui::GetContentRegionAvail().x - 12.0f) / 3.0f);
    // ImGui asserts on an invisible button of zero size, so a very narrow panel still gets a width
    // of 1.
    const ImVec2 cell(std::max(width, 1.0f), 62.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const HandChoice& choice = choices[i];
        // Tiles 0, 3, 6 and so on begin a new row; the others stay on the line.
        if (i % 3 != 0) ImGui::SameLine();
        // Read before the button, which moves the cursor on; the painting below needs the tile's
        // corner.
        const ImVec2 min = ImGui::GetCursorScreenPos();
        // The tiles share one button name, so the index is what gives each its own ImGui id.
        ImGui::PushID(int(i));
        const bool clicked = ImGui::InvisibleButton("##hand_tile", cell);
        ImGui::PopID();
        ui.record_widget(choice.label);
        const bool selected = tile_selected(app.project, choice, i);
        const ImVec2 max(min.x + cell.x, min.y + cell.y);
        list->AddRectFilled(min, max, selected ? gui::rgb(253, 232, 218) : gui::rgb(255, 255, 255), 8.0f);
        if (selected)
            list->AddRect(min, max, gui::ACCENT, 8.0f, 0, 2.0f);
        else
            list->AddRect(min, max, gui::rgb(215, 215, 215), 8.0f, 0, 1.0f);
        hover_text(fmt::format("{}\n{}", choice.label, choice.description));
        const Rect tile = Rect::from_min_max({min.x, min.y}, {max.x, max.y});
        centred_text(list, 10.5f, ImVec2((min.x + max.x) / 2.0f, max.y - 8.0f), gui::rgb(60, 60, 60), choice.label);
        paint_tile_preview(app, ui, choice, tile);
        // The loop goes on after a click, so the remaining tiles are still drawn in this frame.
        if (clicked) picked = choice;
    }
    ImGui::PopStyleVar();
    return picked;
}

void skin_swatches(app::EditorApp& app, gui::Ui& ui) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Skin");
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < SKIN_TONES.size(); ++i) {
        const model::Rgb tone = SKIN_TONES[i];
        ImGui::SameLine();
        const ImVec2 min = ImGui::GetCursorScreenPos();
        ImGui::PushID(int(i));
        const bool clicked = ImGui::InvisibleButton("##skin", ImVec2(26.0f, 26.0f));
        ImGui::PopID();
        ui.record_widget(fmt::format("Skin {}", i + 1));
        const ImVec2 c(min.x + 13.0f, min.y + 13.0f);
        list->AddCircleFilled(c, 11.0f, gui::rgb(tone.r, tone.g, tone.b), 32);
        // Compared before the click is applied, so the ring moves to a new swatch on the next
        // frame.
        if (app.project.skin == tone) list->AddCircle(c, 12.5f, gui::ACCENT, 32, 2.0f);
        if (clicked) app.project.skin = tone;
    }
}

// The pen tip of the own picture; answers whether the dialog was asked for.
bool hand_picture_row(app::EditorApp& app, gui::Ui& ui) {
    // The caller must have checked that there is an own picture, as it is dereferenced here. Both
    // axes are edited in this copy and stored together after the button.
    model::Pair tip = app.project.hand_photo->tip;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Pen tip");
    for (std::size_t axis = 0; axis < 2; ++axis) {
        ImGui::SameLine();
        // Shown and dragged in percent: 0.005 per point is half a percent.
        float percent = pulled_into(tip[axis], 0.0f, 1.0f) * 100.0f;
        ImGui::SetNextItemWidth(62.0f);
        // A tip of 0.25 shows as 25%, and a drag of 10 points makes it 30%, stored as 0.3. Without
        // a drag the stored fraction is only pulled into range, so 1.2 becomes 1 and a valid value
        // isn't sent through percent and back.
        if (drag_number(ui, axis == 0 ? "##tip_x" : "##tip_y", percent, 0.5f, 0.0f, 100.0f,
                        axis == 0 ? "x %.0f%%" : "y %.0f%%"))
            tip[axis] = percent / 100.0f;
        else
            tip[axis] = pulled_into(tip[axis], 0.0f, 1.0f);
    }
    ImGui::SameLine();
    const bool change = gui::button(ui, "Change…");
    if (app.project.hand_photo) app.project.hand_photo->tip = tip;
    return change;
}

// Draws a short pen stroke on the project's board colour and puts the hand at its end, using the
// current settings. The current time is passed along so that the hand can move.
void hand_preview(app::EditorApp& app, gui::Ui& ui, double now) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // Reserves the space in the layout; the painting below goes to fixed coordinates inside it.
    ImGui::Dummy(ImVec2(width, 150.0f));
    ui.record_widget("Hand preview");
    const Rect rect = Rect::from_min_size({min.x, min.y}, {width, 150.0f});
    const model::Project& p = app.project;
    const model::Rgb ink_rgb = is_light_board(p.background) ? DARK_INK : LIGHT_INK;
    const Color32 ink = Color32::from_rgb(ink_rgb.r, ink_rgb.g, ink_rgb.b);
    std::vector<Pos2> points;
    // Offsets count from the left edge, or from the right edge for a left-handed project, which
    // mirrors the stroke. In a 300 point wide preview the last point lies 96 or 204 points from
    // the left.
    for (const auto& [x, y] : {std::pair{22.0f, 74.0f}, {48.0f, 46.0f}, {72.0f, 70.0f}, {96.0f, 58.0f}})
        points.push_back({p.left_handed ? rect.max.x - x : rect.min.x + x, rect.min.y + y});
    ui.paint_into(visible_part(rect), [&](paint::Painter& painter) {
        painter.rect_filled(rect, paint::Rounding::same(8),
                            Color32::from_rgb(p.background.r, p.background.g, p.background.b));
        painter.line(points, paint::Stroke{3.0f, ink});
        // A radius of 1.5 is half the stroke's width of 3, so the dots round off the line's ends.
        painter.circle_filled(points.front(), 1.5f, ink);
        painter.circle_filled(points.back(), 1.5f, ink);
        // Painted last so that the hand lies over the stroke, with its pen at the last point.
        render::paint_hand(app.textures, *app.gui, painter, p, points.back(), 0.33f, float(now));
    });
    // Asks for another frame even without input, about 16 times a second, so the preview keeps
    // moving while it is laid out.
    ui.viewport.request_repaint_after(0.06);
}

}  // namespace

// The order is the display order, and tile_selected relies on the first gallery hand being at
// index 2.
std::vector<HandChoice> hand_choices() {
    std::vector<HandChoice> choices;
    choices.push_back({"", "Classic", model::HandLook::Classic, "The original Ovrane hand"});
    choices.push_back({"", "Shaded", model::HandLook::Realistic, "Drawn with shading and fingernails"});
    for (const render::HandAsset& asset : render::HAND_GALLERY)
        choices.push_back({std::string(asset.id), std::string(asset.label), model::HandLook::Asset,
                           std::string(asset.credit)});
    choices.push_back({"", "My own…", model::HandLook::Photo, "Your own picture, SVG or Lottie hand"});
    return choices;
}

// Whatever path the first call for an id gets is returned for the rest of the run, so a file
// deleted meanwhile is not written again from here.
std::filesystem::path gallery_svg_path(const render::HandAsset& asset) {
    // The panel is drawn every frame; the file is checked and written once per run.
    static std::mutex lock;
    // Never deleted, so the map isn't torn down with other statics at exit.
    static auto* written = new std::map<std::string, std::filesystem::path>();
    // Held during the write too, so two threads asking for the same hand can't both write its
    // file.
    const std::lock_guard<std::mutex> guard(lock);
    const std::string id(asset.id);
    if (const auto it = written->find(id); it != written->end()) return it->second;
    std::filesystem::path path = render::write_hand_svg(asset);
    written->emplace(id, path);
    return path;
}

// Applies a picked tile first, then lays out the controls that suit the new state, so a click
// already shapes the rest of this frame. The controls write straight into the project.
void drawing_hand_section(app::EditorApp& app, gui::Ui& ui) {
    const double now = ui.input.time;
    const std::vector<HandChoice> choices = hand_choices();
    // Several controls can ask for the file dialog; the requests are gathered here and at most one
    // is started, after the layout.
    bool want_dialog = false;

    if (const auto picked = hand_gallery_grid(app, ui, choices)) {
        model::Project& p = app.project;
        // Picking a tile while "No hand" is set would show nothing, so the hand comes back with a
        // marker.
        if (p.hand == model::Pen::None) p.hand = model::Pen::Marker;
        p.hand_look = picked->look;
        if (picked->look == model::HandLook::Asset) {
            p.hand_asset = picked->id;
            const render::HandAsset* asset = render::find_hand_asset(picked->id);
            // The frame's engine step starts the download when it is asked for.
            if (asset && needs_vector_engine(*asset) && !thorvg::thorvg_version()) app.textures.thorvg_wanted = true;
        }
        // Opens the dialog only if there is no picture yet; otherwise the tile returns to the one
        // already chosen.
        if (picked->look == model::HandLook::Photo && !p.hand_photo) want_dialog = true;
    }

    model::Project& p = app.project;
    if (p.hand_look == model::HandLook::Asset) {
        const render::HandAsset* asset = render::find_hand_asset(p.hand_asset);
        if (asset && needs_vector_engine(*asset) && !thorvg::thorvg_version()) {
            ImGui::PushTextWrapPos(0.0f);
            gui::label(ui, "Gallery hands are vector art drawn by the ThorVG engine; it downloads once (about 2 MB).",
                       gui::ACCENT);
            ImGui::PopTextWrapPos();
        }
    }

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 6.0f));
    // EndTable may be called only when BeginTable returned true, while the style pushed above is
    // popped in either case.
    if (ImGui::BeginTable("##hand_options", 2, ImGuiTableFlags_SizingFixedFit)) {
        // Leaves the cursor in the second column, so the widget that follows lands beside its
        // name.
        auto row = [](const char* name) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(name);
            ImGui::TableNextColumn();
        };
        row("Holds");
        // The remainder keeps a value outside the list from reading past it: 5 would show text 0,
        // "Marker".
        if (auto picked = combo(ui, "##hand_pen", 150.0f, PEN_TEXTS[std::size_t(p.hand) % PEN_TEXTS.size()],
                                texts_of(PEN_TEXTS)))
            p.hand = static_cast<model::Pen>(*picked);
        if (p.hand_look != model::HandLook::Photo) {
            row("Sleeve");
            if (auto picked = combo(ui, "##hand_sleeve", 150.0f,
                                    SLEEVE_TEXTS[std::size_t(p.sleeve) % SLEEVE_TEXTS.size()], texts_of(SLEEVE_TEXTS)))
                p.sleeve = static_cast<model::Sleeve>(*picked);
        }
        row("Size");
        ImGui::SetNextItemWidth(150.0f);
        slider(ui, "##hand_size", p.hand_size, 0.5f, 2.0f, "%.2f");
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    if (is_picture_look(p.hand_look) && p.hand != model::Pen::None)
        weak_label(ui, "Picture hands keep their own pen; \"No hand\" hides the hand.");

    // Read after the combo above, so choosing "No hand" hides these controls and the preview in
    // the same frame.
    if (p.hand != model::Pen::None) {
        checkbox(ui, "Left-handed", p.left_handed);
        ImGui::SameLine();
        checkbox(ui, "Shadow", p.hand_shadow);
        if (!is_picture_look(p.hand_look)) skin_swatches(app, ui);
        if (p.hand_look == model::HandLook::Photo && !p.hand_photo) {
            weak_label(ui, "Use a PNG with a transparent background, an SVG, or a Lottie animation (.json) of a hand "
                           "holding a pen.");
            if (gui::button(ui, "📁 Choose hand file…")) want_dialog = true;
        } else if (p.hand_look == model::HandLook::Photo) {
            // The branch before took the case without a picture, so the picture can be
            // dereferenced here and in hand_picture_row.
            gui::label(ui, fmt::format("🖐 {}", file_name_text(p.hand_photo->path)),
                       ImGui::GetColorU32(ImGuiCol_Text));
            if (hand_picture_row(app, ui)) want_dialog = true;
        }
        hand_preview(app, ui, now);
    }
    if (want_dialog) app::start_pick_hand_photo_dialog(app, app::default_project_folder(app));
}

}  // namespace ovrane::panels::scene
