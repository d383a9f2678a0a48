/*
 * Turns a FileDialogRequest into a zenity call and the user's choice into a typed DialogResult. An
 * editor dialog fills in a request and a small lambda that picks the message type, then
 * start_file_dialog moves both to a detached thread. That thread blocks in run_file_dialog, which
 * builds the arguments, waits for zenity and tidies the path. The message then goes through
 * app.dialog_tx, so whatever has to happen after the choice, such as a save's PendingAction, must
 * travel inside it.
 */
#include "app/dialogs.hpp"

#include <cstdlib>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "foundation/data_dir.hpp"
#include "platform/process.hpp"

namespace ovrane::app {

namespace fs = std::filesystem;

std::vector<std::string> zenity_arguments(const FileDialogRequest& request) {
    std::vector<std::string> args{"--file-selection"};
    if (request.save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    // zenity opens the folder of --filename; a trailing slash names the
    // folder itself when there is no suggested name.
    std::string start = request.folder.empty() ? std::string(".") : request.folder.string();
    // back() needs a non-empty string, which the "." for an empty folder ensures. The slash is
    // added when missing: "/tmp/a" with the name "b.gif" gives "/tmp/a/b.gif", and an empty folder
    // without a name gives "./".
    if (start.back() != '/') start += '/';
    if (request.suggested_name) start += *request.suggested_name;
    args.push_back("--filename=" + start);
    if (request.filter) {
        std::string patterns;
        // zenity wants a name, a bar and patterns parted by spaces: "Music" with mp3 and wav
        // becomes "--file-filter=Music | *.mp3 *.wav".
        for (const std::string& ext : request.filter->extensions) {
            if (!patterns.empty()) patterns += ' ';
            patterns += "*." + ext;
        }
        args.push_back(fmt::format("--file-filter={} | {}", request.filter->name, patterns));
    }
    return args;
}

// Looks at the last path component alone, so a dot in a folder name doesn't count: "a.b/clip" with
// "gif" becomes "a.b/clip.gif", while "clip.old" stays as it is. A name like ".clip" has no
// extension by the standard's rule and gets one. The += appends text, where /= would add a new
// path component.
fs::path with_extension_if_missing(const fs::path& path, const std::string& extension) {
    if (path.filename().has_extension()) return path;
    fs::path out = path;
    out += "." + extension;
    return out;
}

std::optional<fs::path> run_file_dialog(const FileDialogRequest& request) {
    platform::Command command;
    command.program = "zenity";
    command.args = zenity_arguments(request);
    command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
    auto output = platform::run(command);
    // A zenity that can't be started and one that ends with a failure status, as it does on
    // cancel, give the same empty answer.
    if (!output || !output->success()) return std::nullopt;
    // zenity ends its output with a newline, which would otherwise become part of the file name.
    std::string chosen = output->out;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (chosen.empty()) return std::nullopt;
    fs::path path(chosen);
    // Limited to saving, because a path picked for opening must keep naming the file that exists.
    if (request.save && request.added_extension) path = with_extension_if_missing(path, *request.added_extension);
    return path;
}

void start_file_dialog(EditorApp& app, FileDialogRequest request, std::function<DialogResult(fs::path)> message) {
    // The thread is detached and may run for as long as the dialog stays open, so it owns the
    // request and the message function and copies the sender and gui. It must not capture `app`,
    // which is a reference.
    std::thread([request = std::move(request), message = std::move(message), tx = app.dialog_tx, gui = app.gui] {
        auto chosen = run_file_dialog(request);
        if (!chosen) return;
        // Sending comes first, so the frame that the repaint brings finds the message waiting. No
        // repaint is asked for when the send fails or there is no gui.
        if (tx.send(message(std::move(*chosen))) && gui) gui->request_repaint();
    }).detach();
}

fs::path default_project_folder(const EditorApp& app) {
    if (app.project_path && app.project_path->has_parent_path()) return app.project_path->parent_path();
    // A project path without a folder, such as "b.strovel", gives an empty path, which
    // zenity_arguments turns into the current directory.
    if (app.project_path) return fs::path();
    const auto places = foundation::current_data_dir_places();
    if (places.home) return *places.home / "Documents";
    return fs::path(".");
}

namespace {

// Opening lists three extensions, while the save dialog offers strovel alone.
const DialogFilter PROJECT_FILTER{"Ovrane project", {"strovel", "vellin", "json"}};

}  // namespace

void start_open_project_dialog(EditorApp& app) {
    // Requests are filled by position: save, folder, suggested_name, filter, added_extension.
    start_file_dialog(app, FileDialogRequest{false, default_project_folder(app), std::nullopt, PROJECT_FILTER, std::nullopt},
                      [](fs::path p) { return DialogResult{dialog::OpenProject{std::move(p)}}; });
}

// `then` is not acted on here. It rides in the SaveProjectAs message, so a cancelled dialog drops
// it together with the save.
void start_save_project_dialog(EditorApp& app, PendingAction then) {
    start_file_dialog(app,
                      FileDialogRequest{true, default_project_folder(app), "My animation.strovel",
                                 DialogFilter{"Ovrane project", {"strovel"}}, "strovel"},
                      [then](fs::path p) { return DialogResult{dialog::SaveProjectAs{std::move(p), then}}; });
}

void start_pick_pictures_dialog(EditorApp& app, const fs::path& folder) {
    start_file_dialog(app,
                      FileDialogRequest{false, folder, std::nullopt,
                                 DialogFilter{"Pictures, SVG and Lottie",
                                              {"png", "jpg", "jpeg", "gif", "webp", "svg", "json", "lot"}},
                                 std::nullopt},
                      [](fs::path p) { return DialogResult{dialog::AddPictures{std::move(p)}}; });
}

void pick_music_file(EditorApp& app) {
    start_file_dialog(app,
                      FileDialogRequest{false, default_project_folder(app), std::nullopt,
                                 DialogFilter{"Music", {"mp3", "wav", "ogg", "m4a", "flac", "aac"}}, std::nullopt},
                      [](fs::path p) { return DialogResult{dialog::SetMusic{std::move(p)}}; });
}

// Lists the same file types as the pictures dialog apart from gif, but answers with SetHandPhoto.
void start_pick_hand_photo_dialog(EditorApp& app, const fs::path& folder) {
    start_file_dialog(app,
                      FileDialogRequest{false, folder, std::nullopt,
                                 DialogFilter{"Hand picture, SVG or Lottie", {"png", "webp", "jpg", "jpeg", "svg", "json", "lot"}},
                                 std::nullopt},
                      [](fs::path p) { return DialogResult{dialog::SetHandPhoto{std::move(p)}}; });
}

void start_export_target_dialog(EditorApp& app, const fs::path& folder, const std::string& base_name,
                                exporting::OutputKind kind) {
    // Starts without a name, filter or extension; the switch fills in what the kind needs.
    FileDialogRequest request{true, folder, std::nullopt, std::nullopt, std::nullopt};
    switch (kind) {
        case exporting::OutputKind::Mp4:
            request.suggested_name = fmt::format("{}.{}", base_name, "mp4");
            request.filter = DialogFilter{"MP4 video", {"mp4"}};
            // Puts the extension back if the user types a bare name: "final" becomes "final.mp4".
            request.added_extension = "mp4";
            break;
        case exporting::OutputKind::Gif:
            request.suggested_name = fmt::format("{}.{}", base_name, "gif");
            request.filter = DialogFilter{"Animated GIF", {"gif"}};
            request.added_extension = "gif";
            break;
        case exporting::OutputKind::PngFrames:
            // The target is a folder, so the filter and added_extension stay empty and
            // run_file_dialog returns a name like "intro frames" without a suffix.
            request.suggested_name = fmt::format("{} frames", base_name);
            break;
    }
    start_file_dialog(app, std::move(request), [](fs::path p) { return DialogResult{dialog::ExportTo{std::move(p)}}; });
}

}  // namespace ovrane::app
