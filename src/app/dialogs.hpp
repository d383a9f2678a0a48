#pragma once
// The file dialogs: zenity run as a child on a thread of its own, so the
// frame loop goes on while the user chooses. A chosen path comes back as a
// DialogResult; a cancelled dialog (or one that can't be shown) sends nothing.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/editor_app.hpp"
#include "export/encoder.hpp"

namespace ovrane::app {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
    bool save = false;
    std::filesystem::path folder;
    std::optional<std::string> suggested_name;
    std::optional<DialogFilter> filter;
    // A saved name without an extension gets this one (without the dot).
    std::optional<std::string> added_extension;
};

// zenity's arguments for the dialog (after the program name).
std::vector<std::string> zenity_arguments(const FileDialogRequest& request);

// The path with ".EXT" appended when its file name has no extension.
std::filesystem::path with_extension_if_missing(const std::filesystem::path& path, const std::string& extension);

// Shows the dialog and waits for the user (call it off the main thread).
// The chosen path with the extension rule applied, or nothing when cancelled.
// The dialog dies with this process.
std::optional<std::filesystem::path> run_file_dialog(const FileDialogRequest& request);

// Runs the dialog on a detached thread; the chosen path is turned into a
// message by `message`, sent on the dialog channel, and a repaint is asked for.
void start_file_dialog(EditorApp& app, FileDialogRequest request,
                       std::function<DialogResult(std::filesystem::path)> message);

// Where project dialogs open: the open project's folder, else ~/Documents
// (or "." without a home folder).
std::filesystem::path default_project_folder(const EditorApp& app);

// The editor's dialogs.
void start_open_project_dialog(EditorApp& app);
void start_save_project_dialog(EditorApp& app, PendingAction then);
void start_pick_pictures_dialog(EditorApp& app, const std::filesystem::path& folder);
void pick_music_file(EditorApp& app);
void start_pick_hand_photo_dialog(EditorApp& app, const std::filesystem::path& folder);
// The export target: "BASE.mp4" / "BASE.gif" with their filters, or
// "BASE frames" (a folder name, no filter) for PNG frames.
void start_export_target_dialog(EditorApp& app, const std::filesystem::path& folder, const std::string& base_name,
                                exporting::OutputKind kind);

}  // namespace ovrane::app
