// The inspector's Voice-over section: the words, the voice model and name,
// making the clip on a background task, and when the clip starts.
#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>

#include "app/history.hpp"
#include "app/project_media.hpp"
#include "app/speech_task.hpp"
#include "app/tasks.hpp"
#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"
#include "gui/number_fields.hpp"
#include "gui/text_fields.hpp"
#include "gui/widgets.hpp"
#include "panels/inspector_sections.hpp"
#include "voice/catalogue.hpp"
#include "voice/speech.hpp"

namespace ovrane::panels {

namespace inspector {

namespace {

constexpr std::string_view SYSTEM_MODEL = "system";

void voice_model_list(gui::Ui& ui, model::Narration& narration) {
    std::vector<voice::ModelInfo> models = voice::model_catalogue();
    std::erase_if(models, [](const voice::ModelInfo& m) { return m.is_music; });
    std::string shown = "Choose a voice";
    for (const voice::ModelInfo& m : models)
        if (m.id == narration.model) shown = m.title;
    // As wide as the longest title, so "Computer voice (built in)" shows
    // whole; the voice name moves below when the row then has no room.
    float widest = 0.0f;
    for (const voice::ModelInfo& m : models)
        widest = std::max(widest, ImGui::CalcTextSize(gui::ui_text(m.title).c_str()).x);
    const float fitted = widest + ImGui::GetFrameHeight() + ImGui::GetStyle().FramePadding.x * 2.0f;
    ImGui::SetNextItemWidth(std::min(fitted, ImGui::GetContentRegionAvail().x));
    const bool open = gui::begin_combo(ui, "voice model##voice_model", shown);
    if (!open) return;
    for (const voice::ModelInfo& m : models) {
        if (ImGui::Selectable(gui::ui_text(m.title).c_str(), m.id == narration.model)) {
            narration.model = m.id;
            const std::vector<std::string> names = voice::model_voices(m.id);
            narration.voice = names.empty() ? std::string() : names.front();
        }
        ui.record_widget(m.title);
    }
    ImGui::EndCombo();
}

void voice_name_list(gui::Ui& ui, model::Narration& narration, const std::vector<std::string>& names) {
    // An empty voice shows the model's first name without storing it.
    const std::string& shown = narration.voice.empty() ? names.front() : narration.voice;
    // The rest of the row, so a name such as "Samantha" shows whole.
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool open = gui::begin_combo(ui, "voice name##voice_name", shown);
    if (!open) return;
    // The notes start in one column, after the longest name.
    float note_column = 0.0f;
    for (const std::string& name : names)
        note_column = std::max(note_column, ImGui::CalcTextSize(gui::ui_text(name).c_str()).x);
    note_column += ImGui::GetStyle().WindowPadding.x + ImGui::GetStyle().ItemSpacing.x * 2.0f;
    for (const std::string& name : names) {
        if (ImGui::Selectable(gui::ui_text(name).c_str(), name == narration.voice)) narration.voice = name;
        ui.record_widget(name);
        // Projects keep the name; beside it, what speaks it on this computer.
        if (const auto note = voice::system_voice_note(name)) {
            ImGui::SameLine(note_column);
            gui::label(ui, *note, ImGui::GetColorU32(ImGuiCol_TextDisabled));
        }
    }
    ImGui::EndCombo();
}

void make_voice_row(gui::Ui& ui, model::Narration& narration, Action& action) {
    ImGui::BeginDisabled(foundation::trim_white_space(narration.text).empty());
    if (gui::button(ui, "🎤 Make voice-over")) action = InspectorAction::Narrate;
    ImGui::EndDisabled();
    hover_text("Runs on this computer. The voice can run on over the next items; the animation never stops to wait.");
    if (!narration.audio) return;
    const std::string made = fmt::format("✔ {:.1f} s", narration.secs);
    gui::same_line_if_fits(ImGui::CalcTextSize(gui::ui_text(made).c_str()).x);
    ImGui::AlignTextToFramePadding();
    gui::label(ui, made, GREEN_TEXT);
    gui::same_line_if_fits(gui::button_width("Remove"));
    if (gui::button(ui, "Remove")) {
        narration.audio.reset();
        narration.secs = 0.0f;
    }
}

void voice_start_row(gui::Ui& ui, model::Narration& narration) {
    ImGui::AlignTextToFramePadding();
    gui::label(ui, "Start", ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::SameLine();
    gui::drag_number(ui, "##voice_offset", narration.offset, 0.05f, gui::NumberRange{-5.0f, 30.0f}, "%.1f s", 80.0f);
    hover_text("Seconds after this item starts appearing. Negative starts during the camera move. A long voice can "
               "span several items or slides.");
    gui::same_line_if_fits(ImGui::CalcTextSize("after this item appears").x);
    ImGui::AlignTextToFramePadding();
    gui::label(ui, "after this item appears", ImGui::GetColorU32(ImGuiCol_TextDisabled));
}

// The empty field's hint, wrapped to the field's width (its two rows hold
// it whole where one line would run past its right edge).
void voice_text_hint(gui::Ui& ui, bool empty) {
    constexpr std::string_view HINT = "Words to speak while this item appears";
    if (!empty || ImGui::IsItemActive()) return;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const std::string shown = gui::ui_text(HINT);
    const float wrap = std::max(1.0f, max.x - min.x - pad.x * 2.0f);
    const ImVec2 extent = ImGui::CalcTextSize(shown.c_str(), nullptr, false, wrap);
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(min.x + pad.x, min.y + pad.y),
                                        ImGui::GetColorU32(ImGuiCol_TextDisabled), shown.c_str(), nullptr, wrap);
    const bool whole = extent.x <= wrap + 0.5f && extent.y <= max.y - min.y - pad.y * 2.0f + 0.5f;
    ui.record_widget(std::string(HINT), whole ? std::string() : shown);
}

}  // namespace

void voice_section(gui::Ui& ui, model::Element& item, Action& action) {
    if (!item.narration) item.narration = model::Narration{};
    model::Narration& narration = *item.narration;
    if (narration.model.empty()) narration.model = SYSTEM_MODEL;

    gui::wrapped_text_area(ui, "##voice_text", narration.text, 2, "");
    voice_text_hint(ui, narration.text.empty());
    voice_model_list(ui, narration);
    const std::vector<std::string> names = voice::model_voices(narration.model);
    if (!names.empty()) {
        // Beside the model while the longest name fits there, else below it.
        float widest = 0.0f;
        for (const std::string& name : names) widest = std::max(widest, ImGui::CalcTextSize(gui::ui_text(name).c_str()).x);
        gui::same_line_if_fits(widest + ImGui::GetFrameHeight() + ImGui::GetStyle().FramePadding.x * 2.0f);
        voice_name_list(ui, narration, names);
    }
    make_voice_row(ui, narration, action);
    voice_start_row(ui, narration);

    // A voice-over that holds nothing of the user's is not kept.
    if (narration.text.empty() && !narration.audio && narration.model == SYSTEM_MODEL) item.narration.reset();
}

}  // namespace inspector

void make_voice_over(app::EditorApp& app, std::size_t index) {
    app::commit_undo_step(app);
    if (index >= app.project.elements.size()) return;
    const model::Element& item = app.project.elements[index];
    if (!item.narration) return;
    const std::string key = fmt::format("narr:{}", item.id);
    if (app::task_listed(app, key)) return;
    const std::filesystem::path clip = app::document_media_dir(app) / fmt::format("narration-{}", item.id);
    app::start_task(app, key, "Making the voice-over…",
                    [narration = model::clone_narration(*item.narration), clip, id = item.id] {
                        return app::run_speech_task(narration, clip, id);
                    });
}

}  // namespace ovrane::panels
