#include "windows/unsaved_prompt.hpp"

#include <imgui.h>

#include "app/files.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"

namespace ovrane::windows {

namespace {

constexpr const char* PROMPT_ID = "##unsaved_changes_prompt";
constexpr float PROMPT_WIDTH = 320.0f;

}  // namespace

void unsaved_prompt_buttons(gui::Ui& ui, UnsavedChoice& choice) {
    if (gui::filled_button(ui, "Save", gui::ACCENT)) choice = UnsavedChoice::Save;
    ImGui::SameLine();
    if (gui::button(ui, "Don't save")) choice = UnsavedChoice::DontSave;
    ImGui::SameLine();
    if (gui::button(ui, "Cancel")) choice = UnsavedChoice::Cancel;
}

void unsaved_prompt_ui(gui::Ui& ui, UnsavedChoice& choice) {
    ImGui::Dummy(ImVec2(PROMPT_WIDTH, 0.0f));
    gui::strong_label(ui, "Save your changes first?", 16.0f, ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + PROMPT_WIDTH);
    const char* body = "Your animation has changes that aren't saved yet.";
    ImGui::TextUnformatted(body);
    ui.record_widget(body);
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    unsaved_prompt_buttons(ui, choice);
}

void apply_unsaved_choice(app::EditorApp& app, gui::Ui& ui, UnsavedChoice choice) {
    if (choice == UnsavedChoice::None || !app.pending_prompt) return;
    const app::PendingAction action = *app.pending_prompt;
    app.pending_prompt.reset();
    switch (choice) {
        case UnsavedChoice::Save:
            app::save_current_project(app, ui, action);
            break;
        case UnsavedChoice::DontSave:
            app.unsaved = false;
            app::run_pending_action(app, ui, action);
            break;
        case UnsavedChoice::Cancel:
        case UnsavedChoice::None:
            // A project dropped while the prompt was up is not opened later.
            if (action == app::PendingAction::OpenDropped) app.pending_open_path.reset();
            break;
    }
}

void unsaved_prompt(app::EditorApp& app, gui::Ui& ui) {
    if (!ImGui::IsPopupOpen(PROMPT_ID)) ImGui::OpenPopup(PROMPT_ID);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    UnsavedChoice choice = UnsavedChoice::None;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopupModal(PROMPT_ID, nullptr, flags)) {
        unsaved_prompt_ui(ui, choice);
        if (choice != UnsavedChoice::None) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    apply_unsaved_choice(app, ui, choice);
}

}  // namespace ovrane::windows
