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
#include "reframe/reframe.hpp"

namespace ovrane::panels::scene {

const std::array<ShapeInfo, 3> SHAPES = {{
    {model::VideoShape::Wide, "Wide", "Wide 16:9", "YouTube, slides, websites", 1920.0f, 1080.0f},
    {model::VideoShape::Tall, "Tall", "Tall 9:16", "TikTok, Reels, Shorts, Stories", 1080.0f, 1920.0f},
    {model::VideoShape::Square, "Square", "Square 1:1", "Instagram, LinkedIn and Facebook feeds", 1080.0f, 1080.0f},
}};

const ShapeInfo& shape_info(model::VideoShape shape) {
    for (const ShapeInfo& info : SHAPES)
        if (info.shape == shape) return info;
    return SHAPES[0];
}

const std::array<BackgroundPreset, 5> BACKGROUND_PRESETS = {{
    {"Whiteboard", {255, 255, 255}},
    {"Paper", {250, 244, 228}},
    {"Chalkboard", {38, 66, 52}},
    {"Blackboard", {32, 34, 38}},
    {"Blueprint", {28, 70, 130}},
}};

bool shape_tile(gui::Ui& ui, model::VideoShape shape, bool selected) {
    const ShapeInfo& info = shape_info(shape);
    const ImVec2 size(66.0f, 62.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImGui::PushID(int(shape));
    const bool clicked = ImGui::InvisibleButton("##shape_tile", size);
    ImGui::PopID();
    ui.record_widget(std::string(info.label));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 fill = selected ? gui::rgb(253, 232, 218) : hovered ? gui::rgb(244, 244, 244) : gui::rgb(255, 255, 255);
    list->AddRectFilled(min, max, fill, 8.0f);
    if (selected)
        list->AddRect(min, max, gui::ACCENT, 8.0f, 0, 2.0f);
    else
        list->AddRect(min, max, gui::rgb(205, 205, 205), 8.0f, 0, 1.0f);

    const float aspect = info.width / info.height;
    const float w = aspect >= 1.0f ? std::min(aspect, 1.6f) * 30.0f : aspect * 30.0f;
    const float h = aspect >= 1.0f ? w / aspect : 30.0f;
    const ImVec2 c(min.x + size.x / 2.0f, min.y + 22.0f);
    list->AddRect(ImVec2(c.x - w / 2.0f, c.y - h / 2.0f), ImVec2(c.x + w / 2.0f, c.y + h / 2.0f),
                  selected ? gui::ACCENT : gui::rgb(110, 110, 110), 3.0f, 0, 1.6f);

    ImFont* font = gui::body_font();
    const std::string name(info.short_name);
    const ImVec2 text = font->CalcTextSizeA(12.0f, 1e9f, 0.0f, name.c_str());
    list->AddText(font, 12.0f, ImVec2(c.x - text.x / 2.0f, max.y - 12.0f - text.y / 2.0f),
                  selected ? gui::ACCENT : gui::rgb(60, 60, 60), name.c_str());
    if (hovered) {
        ui.viewport.cursor = gui::Cursor::PointingHand;
        hover_text(fmt::format("{}: {}", info.label, info.description));
    }
    return clicked;
}

void video_shape_section(app::EditorApp& app, gui::Ui& ui) {
    const model::VideoShape before = app.project.shape;
    std::optional<model::VideoShape> picked;
    for (std::size_t i = 0; i < SHAPES.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (shape_tile(ui, SHAPES[i].shape, SHAPES[i].shape == before)) picked = SHAPES[i].shape;
    }
    weak_label(ui, fmt::format("For {}", shape_info(before).description));
    if (!picked || *picked == before) return;

    // The edits before the switch stay a step of their own, and the switch
    // is exactly one step.
    app::commit_undo_step(app);
    app.project = reframe::reframe_project(app.project, *picked, reframe::element_measure(*app.gui));
    app::commit_undo_step(app);
    app.watch_copy.reset();
    app.board_fitted = false;
    const ShapeInfo& now = shape_info(*picked);
    app::set_status(app, ui,
                    fmt::format("Now {}: every camera was refitted for {}", foundation::ascii_lowered(now.label),
                                now.description));
}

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
    for (std::size_t i = 0; i < BACKGROUND_PRESETS.size(); ++i) {
        const BackgroundPreset& preset = BACKGROUND_PRESETS[i];
        if (i > 0) ImGui::SameLine();
        const ImVec2 min = ImGui::GetCursorScreenPos();
        ImGui::PushID(int(i));
        const bool clicked = ImGui::InvisibleButton("##swatch", ImVec2(38.0f, 38.0f));
        ImGui::PopID();
        ui.record_widget(std::string(preset.name));
        const ImVec2 a(min.x + 2.0f, min.y + 2.0f), b(min.x + 36.0f, min.y + 36.0f);
        list->AddRectFilled(a, b, gui::rgb(preset.color.r, preset.color.g, preset.color.b), 6.0f);
        if (p.background == preset.color)
            list->AddRect(a, b, gui::ACCENT, 6.0f, 0, 3.0f);
        else
            list->AddRect(a, b, gui::rgb(160, 160, 160), 6.0f, 0, 1.0f);
        hover_text(preset.name);
        if (clicked) p.background = preset.color;
    }

    // The colour button opens the toolkit's picker, without alpha.
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (38.0f - ImGui::GetFrameHeight()) / 2.0f);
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
            auto channel = [](float v) {
                return std::uint8_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
            };
            p.background = {channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
        }
        ui.record_widget("Board colour picker");
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();

    swap_default_inks(p, before);
}

}  // namespace ovrane::panels::scene
