#pragma once
// Exports made inside the editor: one at a time, on a worker thread, one
// shape after another, while the user keeps editing; and, when the window
// closes in the middle of one, the shapes left handed to background export
// jobs that outlive the editor.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/editor_app.hpp"
#include "export/export_driver.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

using ExportOutputs = std::vector<std::pair<model::VideoShape, std::filesystem::path>>;

// One output of one shape, as the export engine makes it. Tests put an
// export of their own in its place.
using ExportFn = std::function<std::expected<exporting::ExportOutcome, std::string>(
    const model::Project& project, const std::string& output, std::uint32_t quality, model::VideoShape shape,
    exporting::ExportProgress& progress)>;

// The export engine, laying the project out again for each shape.
ExportFn engine_export();

// The shapes to export: Wide, Tall and Square in this order, each that
// occurs in `chosen` once; the project's own shape when none does.
std::vector<model::VideoShape> export_shapes(const EditorApp& app, std::span<const model::VideoShape> chosen);

// What the user reads when an export worker caught an exception.
inline constexpr std::string_view EXPORT_CRASHED_TEXT =
    "The export stopped unexpectedly. A crash report was saved in the app's logs folder.";

// The worker's body: exports every output in order and sends one outcome:
// the saved path (one output) or the folder of the last one (several),
// nothing when stopped, or the first failure. An exception thrown by the
// export leaves a crash report and becomes EXPORT_CRASHED_TEXT; it never
// ends the program. Asks `gui` for a repaint after sending.
void run_export_task(platform::Sender<ExportOutcome> outcome_tx, ExportOutputs outputs, model::Project project,
                     std::uint32_t quality, std::shared_ptr<exporting::ExportProgress> progress,
                     const ExportFn& exporter, const std::shared_ptr<paint::PaintContext>& gui);

// The dialog chose `chosen`: starts the export of the chosen shapes there
// (after recording the pending edit as an undo step), unless one is running
// ("A video is already being saved.") or an output would overwrite the
// project file or a file it uses (the status line asks for another name).
void start_editor_export(EditorApp& app, const gui::Ui& ui, const std::filesystem::path& chosen,
                         const ExportFn& exporter = engine_export());

// The running export's outcome as the status line shows it.
std::string export_outcome_text(const ExportRun& run, const ExportOutcome& outcome);

// One shape that a background job exports from the hand-off file.
struct BackgroundShape {
    std::filesystem::path project;
    std::filesystem::path output;
    std::uint32_t quality = 1080;
    model::VideoShape shape = model::VideoShape::Wide;
    bool operator==(const BackgroundShape&) const = default;
};
using JobStarter = std::function<void(const BackgroundShape&)>;

// Starts a background export job; its result is not looked at (the window
// is closing and nobody would read it).
JobStarter background_job_starter();

// "handoff-" + this process's id + ".strovel" in the jobs folder.
std::filesystem::path handoff_file_path();

// How long the closing editor waits for the export's outcome after asking it
// to stop: long while only encoding is left (it completes), short while it
// paints (it stops before its next frame).
struct HandOffWaits {
    std::chrono::milliseconds encoding{std::chrono::seconds(120)};
    std::chrono::milliseconds painting{std::chrono::seconds(20)};
};

// The window is closing with `run` still going: stops it, waits (bounded)
// for its outcome and decides from that what is left. A shape whose file was
// completed is never handed on, nor one the export is still encoding; the
// shapes left are written with the project to `handoff_file` (through a
// temporary sibling renamed into place) and one job per shape is started in
// order. Answers the indices of the outputs handed on.
std::vector<std::size_t> hand_off_export(ExportRun run, const std::filesystem::path& handoff_file,
                                         const JobStarter& start_job, HandOffWaits waits = {});

}  // namespace ovrane::app
