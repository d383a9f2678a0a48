/*
 * Asks what to do about unsaved changes and carries out the answer. The buttons only set an
 * UnsavedChoice, which starts as None in each frame. unsaved_prompt() closes the popup once a
 * choice is made, then hands the choice to apply_unsaved_choice(), which works on the action kept
 * in `app.pending_prompt`.
 */
#include "windows/unsaved_prompt.hpp"

#include <imgui.h>

#include "app/files.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "windows/prompt_frame.hpp"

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
    gui::strong_label(ui, "Save your changes first?", 16.0f, ImGui::GetColorU32(ImGuiCol_Text));
    const char* body = "Your animation has changes that aren't saved yet.";
    ImGui::TextUnformatted(body);
    ui.record_widget(body);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    unsaved_prompt_buttons(ui, choice);
}

void apply_unsaved_choice(app::EditorApp& app, gui::Ui& ui, UnsavedChoice choice) {
    if (choice == UnsavedChoice::None || !app.pending_prompt) return;
    const app::PendingAction action = *app.pending_prompt;
    // Copied out and cleared before anything runs, so a prompt that the calls below may ask for
    // isn't wiped afterwards.
    app.pending_prompt.reset();
    switch (choice) {
        case UnsavedChoice::Save:
            // The action goes along with the save instead of being run here.
            app::save_current_project(app, ui, action);
            break;
        case UnsavedChoice::DontSave:
            // Cleared before the action runs: while this flag is set, a request to close the
            // window can bring the prompt back.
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
    UnsavedChoice choice = UnsavedChoice::None;
    if (begin_prompt(PROMPT_ID, PROMPT_WIDTH)) {
        unsaved_prompt_ui(ui, choice);
        end_prompt(choice != UnsavedChoice::None);
    }
    apply_unsaved_choice(app, ui, choice);
}

}  // namespace ovrane::windows
