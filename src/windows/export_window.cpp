/*
 * Draws the export dialog, works out where its save dialog starts and polls a running export for
 * its result. Pressing start closes the window and hands a folder, a name and an output kind to
 * the target dialog; the code here launches no export itself. On later frames export_step looks at
 * the run's outcome channel without waiting, and once an outcome is there it drops the run and
 * puts the text in the status line.
 */
#include "windows/export_window.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialogs.hpp"
#include "app/editor_export.hpp"
#include "export/prepare.hpp"
#include "foundation/data_dir.hpp"
#include "foundation/unicode.hpp"
#include "panels/export_body.hpp"

namespace ovrane::windows {

namespace fs = std::filesystem;

namespace {

exporting::OutputKind output_kind_of(app::ExportFormat format) {
    switch (format) {
        case app::ExportFormat::Mp4: return exporting::OutputKind::Mp4;
        case app::ExportFormat::Gif: return exporting::OutputKind::Gif;
        case app::ExportFormat::PngFrames: return exporting::OutputKind::PngFrames;
    }
    // Reached by a value outside the enumerators, which the switch does not catch.
    return exporting::OutputKind::Mp4;
}

// XDG_VIDEOS_DIR="$HOME/Films" in user-dirs.dirs, with $HOME put in.
std::optional<fs::path> user_dirs_videos(const fs::path& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path file =
        (config && fs::path(config).is_absolute() ? fs::path(config) : home / ".config") / "user-dirs.dirs";
    // A file that cannot be opened gives no lines, so the loop is skipped and the result is empty.
    std::ifstream in(file);
    const std::string key = "XDG_VIDEOS_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        // The key is 16 characters and ends in a quote, so a line holding just the key would pass
        // the last-quote test; asking for 17 keeps the length below from wrapping under zero.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // "$HOME/Films" leaves "/Films", and joining an absolute path would throw the home folder
        // away; relative_path drops the slash first.
        if (value.rfind("$HOME", 0) == 0) return home / fs::path(value.substr(5)).relative_path();
        if (fs::path(value).is_absolute()) return fs::path(value);
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> videos_folder() {
    // A relative value is passed over, and the search goes on to the user-dirs file.
    if (const char* set = std::getenv("XDG_VIDEOS_DIR"); set && fs::path(set).is_absolute()) return fs::path(set);
    const auto home = foundation::current_data_dir_places().home;
    if (!home) return std::nullopt;
    if (auto named = user_dirs_videos(*home)) return named;
    return *home / "Videos";
}

fs::path export_start_folder(const app::EditorApp& app) {
    if (auto videos = videos_folder()) return *videos;
    return app::default_project_folder(app);
}

std::string export_default_name(const app::EditorApp& app) {
    if (app.project_path && app.project_path->has_stem()) return foundation::utf8_lossy(app.project_path->stem().string());
    return "My animation";
}

void export_window(app::EditorApp& app, gui::Ui& ui) {
    bool open = app.windows.export_video;
    bool start = false;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Set on every frame with a pivot of one half, so the window stays centred while it resizes
    // itself to its contents.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Export video", &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize))
        panels::export_body_ui(app, ui, start);
    ImGui::End();
    if (start) {
        open = false;
        app::start_export_target_dialog(app, export_start_folder(app), export_default_name(app),
                                        output_kind_of(app.export_format));
    }
    // Written back last, so both the close button and a start take effect here.
    app.windows.export_video = open;
}

void export_step(app::EditorApp& app, gui::Ui& ui) {
    if (!app.export_run) return;
    // The top bar's progress moves, and the outcome is seen soon after it comes.
    ui.viewport.request_repaint_after(0.2);
    auto received = app.export_run->outcome_rx.try_receive();
    if (!received && received.error() == platform::ReceiveError::Empty) return;
    // A worker gone without a word cannot happen short of a crash; say so
    // rather than show the export running forever.
    const app::ExportOutcome outcome =
        received ? std::move(*received) : app::ExportOutcome(std::unexpected(std::string(app::EXPORT_CRASHED_TEXT)));
    // The text is built from the run, so this comes before the reset.
    const std::string text = app::export_outcome_text(*app.export_run, outcome);
    app.export_run.reset();
    app.ffmpeg_found = exporting::ffmpeg_available();
    app.ffplay_found = exporting::ffplay_available();
    if (!outcome) fmt::print(stderr, "{}\n", text);
    app::set_status(app, ui, text);
}

}  // namespace ovrane::windows
