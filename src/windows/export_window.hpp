#pragma once
// The Export video window, and the running export's outcome.
#include <filesystem>
#include <string>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

// The window with its body; its start button closes it and opens the save
// dialog on a thread of its own.
void export_window(app::EditorApp& app, gui::Ui& ui);
// Polls the running export (frame step): keeps frames coming while it runs
// and turns its outcome into the status line.
void export_step(app::EditorApp& app, gui::Ui& ui);

// The user's videos folder: $XDG_VIDEOS_DIR, else the one named in
// ~/.config/user-dirs.dirs, else ~/Videos; nothing without a home folder.
std::optional<std::filesystem::path> videos_folder();
// Where the save dialog opens: the videos folder, else the project's folder.
std::filesystem::path export_start_folder(const app::EditorApp& app);
// The name it offers: the project file's stem, else "My animation".
std::string export_default_name(const app::EditorApp& app);

}  // namespace ovrane::windows
