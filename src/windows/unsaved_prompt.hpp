#pragma once
// The modal prompt that asks what to do with unsaved changes before an
// action that would lose them.
#include <cstdint>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

enum class UnsavedChoice : std::uint8_t { None = 0, Save = 1, DontSave = 2, Cancel = 3 };

// Draws the prompt while `app.pending_prompt` is set and carries out the
// choice made in this frame.
void unsaved_prompt(app::EditorApp& app, gui::Ui& ui);

// The prompt's content (320 points wide) and its row of buttons.
void unsaved_prompt_ui(gui::Ui& ui, UnsavedChoice& choice);
void unsaved_prompt_buttons(gui::Ui& ui, UnsavedChoice& choice);

// What a choice does: Save saves and then runs the pending action, Don't
// save drops the changes and runs it, Cancel only closes the prompt.
void apply_unsaved_choice(app::EditorApp& app, gui::Ui& ui, UnsavedChoice choice);

}  // namespace ovrane::windows
