// The "Music" section: the project's music file, listening to the
// soundtrack, its volume and beat snapping, and making music on this computer.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/dialogs.hpp"
#include "app/music_task.hpp"
#include "app/preview.hpp"
#include "app/tasks.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "model/timing.hpp"
#include "panels/scene_sections.hpp"
#include "panels/scene_widgets.hpp"
#include "voice/catalogue.hpp"

namespace ovrane::panels::scene {

namespace {

// The text itself is what app.music_mood stores, so rewording an entry also changes the stored
// value. The list is built on the first call and then shared.
const std::vector<std::string>& music_moods() {
    static const std::vector<std::string> moods = {"Upbeat", "Calm", "Corporate", "Playful", "Cinematic"};
    return moods;
}

// The music models the editor offers: those that are set up from the app
// (the one set up by hand is left out), in catalogue order.
const std::vector<voice::ModelInfo>& music_models() {
    // Filled once by the lambda, so the returned reference stays valid and the indices stay the
    // same from frame to frame.
    static const std::vector<voice::ModelInfo> models = [] {
        std::vector<voice::ModelInfo> rows;
        for (voice::ModelInfo& row : voice::model_catalogue())
            if (row.is_music && row.installable) rows.push_back(std::move(row));
        return rows;
    }();
    return models;
}

void music_file_row(app::EditorApp& app, gui::Ui& ui) {
    if (app.ffplay_found) {
        // A running preview child means that something is playing, so one place in the row holds
        // either Listen or Stop.
        if (!app.preview_child) {
            if (gui::button(ui, "▶ Listen")) app::play_preview(app, 0.0f);
        } else if (gui::button(ui, "⏹ Stop")) {
            app::stop_preview(app);
        }
        ImGui::SameLine();
    }
    if (gui::button(ui, "Change…")) app::pick_music_file(app);
    ImGui::SameLine();
    if (gui::button(ui, "Remove")) {
        // Playback ends before the project lets go of the file. The tempo is cleared as well
        // because it belongs to that music, and the beat option depends on it.
        app::stop_preview(app);
        app.project.music.reset();
        app.project.music_bpm.reset();
    }
}

void make_music_row(app::EditorApp& app, gui::Ui& ui) {
    if (auto picked = combo(ui, "##music_mood", 90.0f, app.music_mood, music_moods()))
        app.music_mood = music_moods()[*picked];
    ImGui::SameLine();
    const auto& models = music_models();
    // Shown when no offered model has the stored id, which is also the case when the list is
    // empty.
    std::string shown = "Built-in composer";
    // Filled in the order of the models, so the index picked from the titles also finds the model.
    // The id is stored, and the title is only for display.
    std::vector<std::string> titles;
    for (const voice::ModelInfo& row : models) {
        titles.push_back(row.title);
        if (row.id == app.music_model) shown = row.title;
    }
    if (auto picked = combo(ui, "##music_model", 120.0f, shown, titles)) app.music_model = models[*picked].id;
}

}  // namespace

void music_section(app::EditorApp& app, gui::Ui& ui) {
    model::Project& p = app.project;
    if (!p.music) {
        weak_label(ui, "No music yet.");
        if (gui::button(ui, "🎵 Choose a music file…")) app::pick_music_file(app);
    } else {
        gui::label(ui, fmt::format("🎵 {}", file_name_text(*p.music)),
                   ImGui::GetColorU32(ImGuiCol_Text));
        std::error_code ec;
        // Looked up on disk in every frame that shows this part. The error code keeps a failed
        // lookup from throwing; a failure and a missing file both give the warning, and the
        // project keeps its entry.
        const auto status = std::filesystem::status(*p.music, ec);
        if (ec || !std::filesystem::exists(status))
            gui::label(ui, "The file can't be found any more.", gui::WARNING_RED);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Volume");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        slider(ui, "##music_volume", p.music_volume, 0.0f, 1.0f, "");
        // Without a tempo there are no beats to move items onto, so the option is hidden.
        if (p.music_bpm) {
            // Runs only at the moment the box is ticked. Unticking it doesn't move items back.
            if (checkbox(ui, "Move items onto the beat", p.beat_sync) && p.beat_sync)
                model::snap_to_beats(p);  // it checks the tempo, the music and the item count itself
            hover_text("Items that start within 0.15 s of a beat move onto it. Happens when you play or export.");
        }
        music_file_row(app, ui);
    }

    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    strong_label(ui, "Make music on this computer");
    make_music_row(app, ui);
    // The built-in composer gets no style field. Text typed for another model is kept while the
    // field is hidden.
    if (app.music_model != "composer") {
        ImGui::SetNextItemWidth(-1.0f);
        ImGui::InputTextWithHint("##music_prompt", "Style, e.g. warm acoustic, light piano", &app.music_prompt);
        gui::want_glyphs(app.music_prompt);
        ui.record_widget("##music_prompt");
    }
    // Read once, so the button's text, its disabled state and the check on the click agree within
    // the frame.
    const bool making = app::task_listed(app, "music");
    ImGui::BeginDisabled(making);
    const bool clicked = gui::button(ui, making ? "Making music…" : "✨ Make music");
    ImGui::EndDisabled();
    // ImGui reports no hover for disabled items by default; the flag keeps the tooltip while music
    // is being made.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        gui::tooltip_off_the_row("Fits the length of your animation");
    if (clicked && !making) app::start_make_music(app);
}

}  // namespace ovrane::panels::scene
