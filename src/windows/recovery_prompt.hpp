#pragma once
// The modal notice that offers work an earlier editor left in an autosave:
// one entry at a time, newest first, with Recover and Discard.
#include <filesystem>
#include <optional>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

// Shown while there are recovered autosaves; applies the choice in the same
// frame.
void recovery_prompt(app::EditorApp& app, gui::Ui& ui);

// The newest crash report in the folder (latest modified time; on equal
// times the one listed later), or nothing.
std::optional<std::filesystem::path> newest_crash_report(const std::filesystem::path& logs);

}  // namespace ovrane::windows
