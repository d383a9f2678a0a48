/*
 * Exports the project to video on a detached worker thread, one output per chosen shape, and
 * passes unfinished outputs to background jobs when the editor has to let go of them. The worker
 * gets its own copy of the project and sends a single outcome through a channel when it ends.
 * While it runs, the two sides share a progress object whose atomics carry the current shape, the
 * end of the painting stage and the request to cancel. The run keeps a second copy of the project,
 * which is what a hand-off writes out for the jobs.
 */
#include "app/editor_export.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <thread>
#include <variant>

#include <fmt/format.h>
#include <unistd.h>

#include "app/history.hpp"
#include "cli/crash.hpp"
#include "export/output_file.hpp"
#include "export/stills.hpp"
#include "foundation/unicode.hpp"
#include "jobs/background_export.hpp"
#include "jobs/job_record.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "reframe/reframe.hpp"

namespace ovrane::app {

namespace fs = std::filesystem;

namespace {

// The export of one output; an exception thrown inside it leaves a crash
// report and becomes a failure the user can read, and the editor goes on.
std::expected<exporting::ExportOutcome, std::string> guarded_export(const ExportFn& exporter,
                                                                    const model::Project& project,
                                                                    const std::string& output, std::uint32_t quality,
                                                                    model::VideoShape shape,
                                                                    exporting::ExportProgress& progress) {
    // Failures the exporter returns pass through unchanged; only exceptions are turned into the
    // fixed text. One that escaped on the worker thread would terminate the whole process.
    std::string caught;
    try {
        return exporter(project, output, quality, shape, progress);
    } catch (const std::exception& e) {
        caught = e.what();
    } catch (...) {
        caught = "an exception of unknown type";
    }
    cli::write_crash_report(platform::PanicHook{}, fmt::format("the editor's export of {} threw: {}", output, caught));
    return std::unexpected(std::string(EXPORT_CRASHED_TEXT));
}

std::string folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path().string() : path.string();
}

}  // namespace

ExportFn engine_export() {
    return [](const model::Project& project, const std::string& output, std::uint32_t quality,
              model::VideoShape shape, exporting::ExportProgress& progress) {
        return exporting::export_animation(project, output, quality, shape, progress, reframe::reframe_project);
    };
}

std::vector<model::VideoShape> export_shapes(const EditorApp& app, std::span<const model::VideoShape> chosen) {
    std::vector<model::VideoShape> shapes;
    // Walking the fixed list rather than the chosen one gives the order wide, tall, square and
    // drops duplicates: square, wide, square becomes wide, square.
    for (model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square})
        if (std::ranges::find(chosen, shape) != chosen.end()) shapes.push_back(shape);
    // Keeps the result from ever being empty, so an export has at least one output.
    if (shapes.empty()) shapes.push_back(app.project.shape);
    return shapes;
}

void run_export_task(platform::Sender<ExportOutcome> outcome_tx, ExportOutputs outputs, model::Project project,
                     std::uint32_t quality, std::shared_ptr<exporting::ExportProgress> progress,
                     const ExportFn& exporter, const std::shared_ptr<paint::PaintContext>& gui) {
    progress->shape_count.store(std::uint32_t(outputs.size()), std::memory_order_relaxed);
    // No outputs at all reads as a stop: nothing was written.
    ExportOutcome outcome = std::optional<std::string>{};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        progress->shape_index.store(std::uint32_t(i), std::memory_order_relaxed);
        // Cleared for each output, because hand_off_export reads it as the state of the current
        // shape and the previous one may have left it set.
        progress->frames_done.store(false, std::memory_order_relaxed);
        const auto& [shape, path] = outputs[i];
        auto result = guarded_export(exporter, project, path.string(), quality, shape, *progress);
        if (!result) {
            // The first failure ends the run, and the outputs after it are not attempted.
            outcome = std::unexpected(std::move(result.error()));
            break;
        }
        if (std::holds_alternative<exporting::Cancelled>(*result)) {
            outcome = std::optional<std::string>{};
            break;
        }
        const std::string& saved = std::get<exporting::Saved>(*result).path;
        // One output reports its own path, several report the folder of the last one. Before that
        // last output the outcome stays empty, so a filled one means that all of them were saved.
        if (outputs.size() == 1)
            outcome = std::optional(saved);
        else if (i + 1 == outputs.size())
            outcome = std::optional(folder_of(path));
    }
    // Released before sending, so the worker no longer holds its copy of the project once the
    // outcome can be received.
    project = {};
    if (outcome_tx.send(std::move(outcome)) && gui) gui->request_repaint();
}

void start_editor_export(EditorApp& app, const gui::Ui& ui, const fs::path& chosen, const ExportFn& exporter) {
    if (app.export_run) return set_status(app, ui, "A video is already being saved.");
    // Closes the edit in progress before the project is checked and copied below.
    commit_undo_step(app);
    const std::vector<model::VideoShape> shapes = export_shapes(app, app.export_shapes_chosen);
    ExportOutputs outputs;
    // All paths are checked before the thread starts, so a clash on the last shape means that none
    // of them is written.
    for (auto& [shape, path] : exporting::outputs_for_shapes(chosen.string(), shapes)) {
        // Writing the project file (or a picture or clip it uses) would
        // destroy what the export reads and what the user is editing.
        if (auto clash = exporting::output_overwrites_input(path, app.project, app.project_path))
            return set_status(app, ui, std::move(*clash));
        outputs.emplace_back(shape, std::move(path));
    }
    auto progress = std::make_shared<exporting::ExportProgress>();
    auto [tx, rx] = platform::Channel<ExportOutcome>::unbounded();
    // The thread takes its own copies of the outputs, the exporter and the shared pointers, so
    // nothing it uses depends on this call's locals. The outputs have to be copied here because
    // the run takes them by move just below.
    std::thread(run_export_task, std::move(tx), outputs, model::clone_project(app.project), app.export_quality,
                progress, exporter, app.gui)
        .detach();
    app.export_run = ExportRun{std::move(rx), std::move(outputs), model::clone_project(app.project), progress,
                               app.export_quality, exporting::output_kind(chosen)};
}

std::string export_outcome_text(const ExportRun& run, const ExportOutcome& outcome) {
    if (!outcome) return outcome.error();
    if (!*outcome) return "Export cancelled";
    if (run.outputs.size() < 2) return fmt::format("Saved {}", **outcome);
    std::vector<std::string> names;
    for (const auto& [shape, path] : run.outputs) names.push_back(foundation::utf8_lossy(path.filename().string()));
    return fmt::format("Saved {} in {}", fmt::join(names, ", "), **outcome);
}

JobStarter background_job_starter() {
    return [](const BackgroundShape& job) {
        (void)jobs::start_background_export(job.project.string(), job.output.string(), job.quality, job.shape);
    };
}

// The process id keeps two editors running at once from writing the same file; within one process
// the path is the same at each call.
fs::path handoff_file_path() { return jobs::jobs_dir() / fmt::format("handoff-{}.strovel", ::getpid()); }

// Stops the run and gives its unfinished outputs to jobs, returning their indexes. The result is
// empty when nothing was left to do and also when the hand-off file could not be written.
std::vector<std::size_t> hand_off_export(ExportRun run, const fs::path& handoff_file, const JobStarter& start_job,
                                         HandOffWaits waits) {
    exporting::ExportProgress& progress = *run.progress;
    // Read before stopping: the frame loop marks its frames done on its way
    // out of a stop too.
    const bool encoding = progress.frames_done.load(std::memory_order_relaxed);
    const std::uint32_t index_at_stop = progress.shape_index.load(std::memory_order_relaxed);
    progress.cancel.store(true, std::memory_order_relaxed);
    // The wait has its own length for each stage, and the worker may still be running when it
    // ends; its own shared pointer keeps the progress object alive.
    auto outcome = run.outcome_rx.receive_timeout(encoding ? waits.encoding : waits.painting);
    // Read again because the worker may have finished one shape and moved on to the next during
    // the wait.
    const std::uint32_t index = progress.shape_index.load(std::memory_order_relaxed);

    // With three outputs and the worker at index 1, a stop while painting leaves 1 and 2 for jobs,
    // an encoding that outlasts the wait leaves only 2, and a finished run leaves none.
    std::size_t first_left = index;
    if (outcome && *outcome && **outcome) {
        first_left = run.outputs.size();  // every output is complete
    } else if (!outcome && outcome.error() == platform::ReceiveError::Timeout && encoding && index == index_at_stop) {
        // Still encoding after the wait: that shape is the export's to
        // finish, never a job's as well.
        first_left = std::size_t(index) + 1;
    }
    // Otherwise it stopped, failed or hangs while painting: the shape in
    // progress has no file yet and is made again from its first frame.

    std::vector<std::size_t> left;
    for (std::size_t i = first_left; i < run.outputs.size(); ++i) left.push_back(i);
    if (left.empty()) return left;
    // The jobs are given this file as their project, so it has to be written before the first one
    // starts; if writing fails, none is started.
    if (!platform::write_file_atomic(handoff_file, model::write_project_compact(run.project))) return {};
    for (std::size_t i : left)
        start_job(BackgroundShape{handoff_file, run.outputs[i].second, run.quality, run.outputs[i].first});
    return left;
}

}  // namespace ovrane::app
