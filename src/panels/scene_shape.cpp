// The video shape and background sections of the scene settings.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/history.hpp"
#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "panels/scene_sections.hpp"
#include "panels/scene_widgets.hpp"
#include "panels/shape_tile.hpp"
#include "reframe/reframe.hpp"

namespace ovrane::panels::scene {

// The section below stores only the colour, not which preset was picked. A swatch counts as chosen
// when the project's background equals its RGB exactly, so a custom colour highlights none of
// them.
const std::array<BackgroundPreset, 5> BACKGROUND_PRESETS = {{
    {"Whiteboard", {255, 255, 255}},
    {"Paper", {250, 244, 228}},
    {"Chalkboard", {38, 66, 52}},
    {"Blackboard", {32, 34, 38}},
    {"Blueprint", {28, 70, 130}},
}};

// A click is only noted in the loop and applied once the tiles and the label are drawn, so the
// whole row is drawn against the same `before`.
void video_shape_section(app::EditorApp& app, gui::Ui& ui) {
    const model::VideoShape before = app.project.shape;
    std::optional<model::VideoShape> picked;
    for (const model::VideoShape shape : SHAPES_IN_ORDER) {
        if (shape != SHAPES_IN_ORDER.front()) ImGui::SameLine();
        if (panels::shape_tile(ui, shape, shape == before).clicked) picked = shape;
        // The settings name their tiles in full.
        ui.record_widget(std::string(shape_names(shape).long_name));
    }
    weak_label(ui, fmt::format("For {}", shape_names(before).platforms));
    // Clicking the tile of the current shape stops here, so it neither refits the cameras nor
    // leaves an undo step.
    if (!picked || *picked == before) return;

    // The edits before the switch stay a step of their own, and the switch
    // is exactly one step.
    app::commit_undo_step(app);
    // The whole project is replaced here, so a reference to an element taken earlier may dangle
    // afterwards. Measuring dereferences app.gui, which must be set by now.
    app.project = reframe::reframe_project(app.project, *picked, reframe::element_measure(*app.gui));
    app::commit_undo_step(app);
    app.watch_copy.reset();
    app.board_fitted = false;
    const ShapeNames now = shape_names(*picked);
    app::set_status(app, ui,
                    fmt::format("Now {}: every camera was refitted for {}", foundation::ascii_lowered(now.long_name),
                                now.platforms));
}

// Call this after the new background is stored, passing the old one. It acts only when the board
// crosses between light and dark: from light to dark, elements in exactly DARK_INK become
// LIGHT_INK, and the other way round. Elements in other colours keep them.
void swap_default_inks(model::Project& project, model::Rgb old_background) {
    const bool was_light = is_light_board(old_background);
    if (was_light == is_light_board(project.background)) return;
    const model::Rgb from = was_light ? DARK_INK : LIGHT_INK;
    const model::Rgb to = was_light ? LIGHT_INK : DARK_INK;
    for (model::Element& e : project.elements)
        if (e.color == from) e.color = to;
}

void background_section(app::EditorApp& app, gui::Ui& ui) {
    model::Project& p = app.project;
    const model::Rgb before = p.background;
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Five swatches and the colour button fit the panel's width: the
    // swatches' own 2-point inset adds to the narrow spacing between them.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
    // Where the panel is narrower (a scroll bar takes its share), the
    // swatches shrink so the colour button still ends inside it.
    const float count = float(BACKGROUND_PRESETS.size());
    // Read after the push, so this is the narrowed 4 points. Five swatches and one button have
    // five gaps between them, hence spacing * count. With 200 points available and a 20 point
    // button, 200 - 20 - 20 leaves 160, so each swatch is 32 wide.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float room = ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - spacing * count;
    const float swatch = std::clamp(std::floor(room / count), 24.0f, 38.0f);
    for (std::size_t i = 0; i < BACKGROUND_PRESETS.size(); ++i) {
        const BackgroundPreset& preset = BACKGROUND_PRESETS[i];
        if (i > 0) ImGui::SameLine();
        // The button moves the cursor on, so the corner for drawing is taken first.
        const ImVec2 min = ImGui::GetCursorScreenPos();
        ImGui::PushID(int(i));
        const bool clicked = ImGui::InvisibleButton("##swatch", ImVec2(swatch, swatch));
        ImGui::PopID();
        ui.record_widget(std::string(preset.name));
        const ImVec2 a(min.x + 2.0f, min.y + 2.0f), b(min.x + swatch - 2.0f, min.y + swatch - 2.0f);
        list->AddRectFilled(a, b, gui::rgb(preset.color.r, preset.color.g, preset.color.b), 6.0f);
        if (p.background == preset.color)
            list->AddRect(a, b, gui::ACCENT, 6.0f, 0, 3.0f);
        else
            list->AddRect(a, b, gui::rgb(160, 160, 160), 6.0f, 0, 1.0f);
        hover_text(preset.name);
        // Set after this swatch is drawn, so its accent ring first shows in the next frame.
        if (clicked) p.background = preset.color;
    }

    // The colour button opens the toolkit's picker, without alpha.
    ImGui::SameLine();
    // The button is centred against the taller swatches: with a 38 point swatch and a 20 point
    // button it moves down 9.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (swatch - ImGui::GetFrameHeight()) / 2.0f);
    const ImVec4 shown = gui::rgb4(p.background.r, p.background.g, p.background.b);
    if (ImGui::ColorButton("##board_colour", shown, ImGuiColorEditFlags_NoAlpha))
        ImGui::OpenPopup("##board_colour_picker");
    ui.record_widget("Board colour");
    if (ImGui::BeginPopup("##board_colour_picker")) {
        float rgb[3] = {float(p.background.r) / 255.0f, float(p.background.g) / 255.0f,
                        float(p.background.b) / 255.0f};
        if (ImGui::ColorPicker3("##picker", rgb,
                                ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoSidePreview |
                                    ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_PickerHueBar)) {
            // Rounding lets an untouched channel survive the trip through floats: 200 becomes 200
            // / 255 and returns as 200, where truncation could lose one. A value that is not
            // finite becomes 0.
            auto channel = [](float v) {
                return std::uint8_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
            };
            p.background = {channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
        }
        ui.record_widget("Board colour picker");
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();

    // One call serves both the swatches and the picker, comparing with the colour from the start
    // of this frame. With no change it returns early.
    swap_default_inks(p, before);
}

}  // namespace ovrane::panels::scene
