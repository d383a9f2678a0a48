/*
 * Lays out the export choices and writes them straight into the app's state as they are clicked.
 * The shape tiles come first, and the notes under them are worked out from the list read after the
 * tiles, so they agree with a click made in the same frame. Format decides whether the quality row
 * and the sound note appear. Nothing is exported here: the last button only raises the caller's
 * flag.
 */
#include "panels/export_body.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/editor_export.hpp"
#include "app/time_text.hpp"
#include "cli/headless.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "model/timing.hpp"
#include "panels/shape_tile.hpp"

namespace ovrane::panels {

namespace {

constexpr float WRAP_WIDTH = 360.0f;
constexpr ImU32 STRONG = IM_COL32(30, 30, 30, 255);
constexpr ImU32 ADVICE_AMBER = gui::rgb(180, 110, 20);

ImU32 weak() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

// A wrapped note in a colour, small or at the body size.
void note(gui::Ui& ui, std::string_view text, ImU32 color, bool small) {
    // The font push and its pop below hang on the same flag and must stay paired.
    if (small) ImGui::PushFont(gui::small_font());
    // The wrap position counts from the window's left edge, so the cursor's own offset is added to
    // keep the text 360 points wide wherever it starts.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + WRAP_WIDTH);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    const std::string shown = gui::ui_text(text);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    if (small) ImGui::PopFont();
    ui.record_widget(std::string(text));
}

bool has_sound(const model::Project& project) {
    return project.music || std::ranges::any_of(project.elements, [](const model::Element& e) {
               return e.narration.has_value();
           });
}

}  // namespace

void export_shape_tiles_ui(app::EditorApp& app, gui::Ui& ui) {
    for (model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square}) {
        if (shape != model::VideoShape::Wide) ImGui::SameLine();
        // Read again for each tile, so a click on one tile is already counted when the next is
        // drawn. Starting from Wide alone, a click on Tall gives Wide and Tall, a click on Wide
        // then leaves Tall, and a further click on Tall is ignored.
        std::vector<model::VideoShape> shapes = app::export_shapes(app, app.export_shapes_chosen);
        const bool selected = std::ranges::find(shapes, shape) != shapes.end();
        if (!shape_tile(ui, shape, selected).clicked) continue;
        // The last shape cannot be unticked; a list never ticked keeps
        // following the project's own shape.
        if (selected && shapes.size() == 1) continue;
        if (selected)
            std::erase(shapes, shape);
        else
            shapes.push_back(shape);
        // Stored on an accepted click and at no other time, so merely showing the tiles never
        // fixes the choice.
        app.export_shapes_chosen = std::move(shapes);
    }
}

void export_quality_ui(std::uint32_t& quality, gui::Ui& ui) {
    gui::label(ui, "Quality", STRONG);
    struct Choice {
        const char* label;
        std::uint32_t value;
    };
    for (const Choice& c : {Choice{"720p", 720}, Choice{"1080p", 1080}, Choice{"4K", 2160}}) {
        ImGui::SameLine();
        // The explicit size keeps each choice as wide as its text; with the default size a
        // Selectable stretches across the remaining row and the next would not fit beside it. A
        // value other than these three shows none as selected.
        if (ImGui::Selectable(c.label, quality == c.value, 0, ImGui::CalcTextSize(c.label))) quality = c.value;
        ui.record_widget(c.label);
    }
}

void export_body_ui(app::EditorApp& app, gui::Ui& ui, bool& start) {
    gui::label(ui, "Shape", STRONG);
    export_shape_tiles_ui(app, ui);
    const std::vector<model::VideoShape> shapes = app::export_shapes(app, app.export_shapes_chosen);
    if (shapes.size() == 1)
        note(ui, fmt::format("For {}.", shape_names(shapes.front()).platforms), weak(), true);
    else
        note(ui, fmt::format("{} videos, one per shape, each reframed to fit.", shapes.size()), weak(), true);
    // One differing shape is enough for the note, even when the project's own shape is ticked as
    // well.
    if (std::ranges::any_of(shapes, [&](model::VideoShape s) { return s != app.project.shape; }))
        note(ui,
             "Every shot is refitted to the new shape, with words kept clear of the app's buttons and captions.",
             weak(), true);

    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    gui::label(ui, "Save as", STRONG);
    // The buttons work on the enum's number, so the label at place i must belong to the format
    // whose value is i. Reordering either one alone would save in a different format from the one
    // shown.
    int format = int(app.export_format);
    const char* formats[] = {"MP4 video", "Animated GIF", "Frame pictures (PNG folder)"};
    for (int i = 0; i < 3; ++i) {
        if (ImGui::RadioButton(formats[i], format == i)) format = i;
        ui.record_widget(formats[i]);
    }
    app.export_format = app::ExportFormat(format);
    if (app.export_format == app::ExportFormat::Mp4 && !app.ffmpeg_found)
        note(ui, "The first MP4 fetches ffmpeg (about 100 MB) by itself.", weak(), true);
    // A GIF hides the row but leaves the stored quality as it was, so it returns when another
    // format is picked.
    if (app.export_format != app::ExportFormat::Gif) export_quality_ui(app.export_quality, ui);
    if (app.export_format == app::ExportFormat::Mp4 && has_sound(app.project))
        note(ui, "Your voice-overs and music go into the video too.", weak(), false);

    // Kept from going below zero for both the length text and the short-video check.
    const float length = std::max(model::video_length(app.project), 0.0f);
    note(ui, fmt::format("Length: {}", app::minutes_text(length)), weak(), false);
    if (auto advice = cli::short_video_warning(shapes, length)) note(ui, *advice, ADVICE_AMBER, true);

    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    note(ui, "It saves in the background, so you can keep working.", weak(), true);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    // Only ever set to true, so the caller has to clear the flag before or after it acts on it.
    if (gui::filled_button(ui, "Choose where to save…", gui::ACCENT)) start = true;
}

}  // namespace ovrane::panels
