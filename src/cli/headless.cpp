#include "cli/headless.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <expected>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cli/interrupts.hpp"
#include "export/export_driver.hpp"
#include "export/file_guard.hpp"
#include "export/output_file.hpp"
#include "export/prepare.hpp"
#include "export/stills.hpp"
#include "jobs/background_export.hpp"
#include "jobs/job_record.hpp"
#include "model/guarded_project.hpp"
#include "model/options.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/memory.hpp"
#include "reframe/reframe.hpp"
#include "web/card_render.hpp"

namespace ovrane::cli {

namespace {

constexpr float kShortVideoLimitSecs = 180.0f;

// Only a regular file of sane size is read: /dev/zero would be read until
// memory runs out, and a pipe would wait forever for a writer. What is wrong
// with the file is said as open_project says it: the reader's reason, with
// the line and column of a broken project.
std::expected<model::Project, std::string> read_project(const std::string& path) {
    auto read = model::read_project_file(path);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(read->project);
}

// What an export needs before it can begin.
struct ExportSetup {
    model::Project project;
    std::vector<model::VideoShape> shapes;
};

std::expected<ExportSetup, std::string> prepare_export(const std::optional<std::string>& project_path,
                                                       const std::optional<std::string>& shape_word) {
    if (!project_path) return std::unexpected("Give the project to export, e.g. ovrane talk.strovel --export talk.mp4");
    auto project = read_project(*project_path);
    if (!project) return std::unexpected(project.error());
    std::vector<model::VideoShape> shapes{project->shape};
    if (shape_word) {
        auto parsed = model::parse_shape_list(*shape_word);
        if (auto* message = std::get_if<std::string>(&parsed)) return std::unexpected(*message);
        shapes = std::get<std::vector<model::VideoShape>>(std::move(parsed));
    }
    return ExportSetup{std::move(*project), std::move(shapes)};
}

// Records the outcome in the job's record when the export runs as a job.
void finish_job_if_any(const std::optional<std::string>& job_id, jobs::JobState state, std::string_view message) {
    if (job_id) jobs::finish_job(*job_id, jobs::job_state_word(state), message);
}

// A line for the terminal; a terminal that is gone, full or closed never ends
// the run.
void report_line(std::FILE* stream, std::string_view text) {
    platform::print_quietly(stream, std::string(text) + "\n");
}

// What must hold before anything is painted or written: the length can be
// exported and the card frames are drawn. The card engine is closed as soon
// as they are, so its browser does not sit through the painting; the
// frames stay in its cache for the export to read.
std::optional<std::string> prepare_headless_export(const model::Project& project) {
    if (auto problem = exporting::video_length_problem(model::video_length(project))) return problem;
    bool has_cards = false;
    for (const model::Element& e : project.elements) has_cards |= std::holds_alternative<model::WebKind>(e.kind);
    if (!has_cards) return std::nullopt;
    auto carded = exporting::render_project_cards(project);
    web::close_card_engine();
    if (!carded) return carded.error();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> short_video_warning(const std::vector<model::VideoShape>& shapes, float length_secs) {
    bool short_form = false;
    for (model::VideoShape shape : shapes) short_form |= shape != model::VideoShape::Wide;
    if (!short_form || !(length_secs > kShortVideoLimitSecs)) return std::nullopt;
    long long secs = std::llround(length_secs);
    return fmt::format(
        "This video is {}:{:02}. Shorts and Reels only show videos up to 3:00 to people who don't follow you, so a "
        "shorter cut will reach more viewers.",
        secs / 60, secs % 60);
}

int run_still_mode(const std::optional<std::string>& project_path, const std::string& still_target,
                   const std::optional<std::string>& shape_word, std::optional<float> preview_at,
                   std::optional<std::uint32_t> quality) {
    // A still is short: a signal is answered once it is done (the picture is
    // then whole) by ending the process by that signal.
    std::atomic<bool> interrupted{false};
    catch_interrupts(interrupted);
    // The notes of pictures that can't be read, said once the still is made.
    std::vector<std::string> notes;
    auto still = [&]() -> std::expected<void, std::string> {
        if (!project_path) return std::unexpected("Give the project first.");
        auto project = read_project(*project_path);
        if (!project) return std::unexpected(project.error());
        model::VideoShape shape = project->shape;
        if (shape_word) {
            auto parsed = model::parse_shape(*shape_word);
            if (!parsed) return std::unexpected(fmt::format("Unknown shape '{}'. Use wide, tall or square.", *shape_word));
            shape = *parsed;
        }
        if (auto clash = exporting::output_refused(still_target, *project, *project_path))
            return std::unexpected(std::move(*clash));
        if (interrupted.load()) return std::unexpected("Cancelled.");
        // What the still can't find memory for ends the still with the
        // sentence the agent doors give, never the process by a signal: its
        // memory is freed as it unwinds, and the picture was not written.
        platform::hold_memory_reserve();
        try {
            const thorvg::VectorCall pictures_call = thorvg::begin_vector_call();
            auto made = exporting::render_still_frame(*project, still_target, quality.value_or(1080), shape,
                                                      preview_at.value_or(0.0f));
            // Asked after painting: a picture that failed to decode says why,
            // and one given up on while it was drawn is named.
            if (made) {
                notes = exporting::unreadable_media_notes(*project, exporting::OutputSound::Silent);
                exporting::add_given_up_picture_notes(*project, pictures_call, notes);
            }
            return made;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        notes.clear();
        return std::unexpected(exporting::too_large_to_draw(project->elements.size(), *project_path));
    }();
    web::close_card_engine();
    if (!still) {
        report_line(stderr, still.error());
        stop_catching_interrupts();
        return 1;
    }
    for (const std::string& note : notes) report_line(stderr, note);
    stop_catching_interrupts();
    return 0;
}

int export_headless(const std::optional<std::string>& project_path, const std::string& export_target,
                    std::uint32_t quality, const std::optional<std::string>& shape_word,
                    const std::optional<std::string>& job_id) {
    auto setup = prepare_export(project_path, shape_word);
    const auto outputs = setup ? exporting::outputs_for_shapes(export_target, setup->shapes)
                               : std::vector<std::pair<model::VideoShape, std::string>>{};
    std::optional<std::string> refused = setup ? std::nullopt : std::optional(setup.error());
    // An output that is the project or one of its files is refused before any
    // work: writing it would destroy what the export reads. So is a pipe or a
    // device, which would hold the export or take it nowhere.
    for (const auto& [shape, path] : outputs)
        if (!refused)
            refused = exporting::output_refused(path, setup->project, *project_path);
    // Frames strewn among someone's files would be theirs to pick out.
    for (const auto& [shape, path] : outputs)
        if (!refused && exporting::output_kind(path) == exporting::OutputKind::PngFrames)
            refused = exporting::frame_folder_refused(path);
    if (refused) {
        report_line(stderr, *refused);
        finish_job_if_any(job_id, jobs::JobState::Failed, *refused);
        return 2;
    }

    exporting::ExportProgress progress;
    // Ctrl-C and SIGTERM stop the export as a cancel request does.
    catch_interrupts(progress.cancel);
    // Dropping the sender stops the watcher at once.
    auto [stop, stop_heard] = platform::Channel<std::monostate>::unbounded();
    // A thread that cannot start throws, and an uncaught throw ends the
    // process through the crash report: starting the watcher is not optional.
    std::thread watcher([&, heard = std::move(stop_heard)]() mutable { jobs::watch_export_progress(job_id, heard, progress); });

    const float length = model::video_length(setup->project);
    if (!exporting::video_length_problem(length))
        if (auto warning = short_video_warning(setup->shapes, length)) report_line(stderr, *warning);

    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> written;
    std::vector<std::string> warnings;
    // As for a still: an export that finds no memory ends with the agent
    // doors' sentence, the outputs written before it kept.
    platform::hold_memory_reserve();
    const auto too_large = [&] { return exporting::too_large_to_draw(setup->project.elements.size(), *project_path); };
    std::optional<std::string> failure;
    try {
        failure = prepare_headless_export(setup->project);
    } catch (const std::bad_alloc&) {
        failure = too_large();
    } catch (const std::length_error&) {
        failure = too_large();
    }
    bool cancelled = false;
    for (const auto& [shape, path] : outputs) {
        if (failure) break;
        progress.frames_done.store(false, std::memory_order_relaxed);
        std::expected<exporting::ExportOutcome, std::string> outcome = std::unexpected(std::string());
        try {
            outcome =
                exporting::export_animation(setup->project, path, quality, shape, progress, reframe::reframe_project);
        } catch (const std::bad_alloc&) {
            outcome = std::unexpected(too_large());
        } catch (const std::length_error&) {
            outcome = std::unexpected(too_large());
        }
        if (!outcome) {
            failure = outcome.error();
            break;
        }
        if (std::holds_alternative<exporting::Cancelled>(*outcome)) {
            cancelled = true;
            break;
        }
        const auto& saved = std::get<exporting::Saved>(*outcome);
        written.push_back(saved.path);
        for (const std::string& warning : saved.warnings)
            if (std::ranges::find(warnings, warning) == warnings.end()) warnings.push_back(warning);
    }

    stop = {};
    watcher.join();
    web::close_card_engine();

    // Warnings of outputs that were made stand even when a later shape fails.
    for (const std::string& warning : warnings) report_line(stderr, warning);
    // A signal that came while failing is still a stop the user asked for.
    if (caught_interrupt() != 0 && !cancelled && written.size() < outputs.size()) {
        failure.reset();
        cancelled = true;
    }
    int status = 0;
    if (failure) {
        report_line(stderr, *failure);
        finish_job_if_any(job_id, jobs::JobState::Failed, *failure);
        status = 1;
    } else if (cancelled) {
        report_line(stderr, "Cancelled.");
        finish_job_if_any(job_id, jobs::JobState::Cancelled, "Cancelled.");
        status = 1;
    } else {
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::string saved = fmt::format("Saved {} in {:.1f} s", fmt::join(written, ", "), secs);
        report_line(stdout, saved);
        // A job's record is all its asker sees later: what the notes say of
        // the video (a picture shown as an empty box) goes with it.
        std::string finished = saved;
        for (const std::string& warning : warnings) finished += " " + warning;
        finish_job_if_any(job_id, jobs::JobState::Done, finished);
    }
    stop_catching_interrupts();
    return status;
}

}  // namespace ovrane::cli
