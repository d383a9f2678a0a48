#include "cli/headless.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <expected>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "export/export_driver.hpp"
#include "export/stills.hpp"
#include "jobs/background_export.hpp"
#include "jobs/job_record.hpp"
#include "model/options.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "platform/fs.hpp"
#include "reframe/reframe.hpp"
#include "web/card_render.hpp"

namespace ovrane::cli {

namespace {

constexpr float kShortVideoLimitSecs = 180.0f;

std::expected<model::Project, std::string> read_project(const std::string& path) {
    auto text = platform::read_file(path);
    if (text) {
        if (auto project = model::parse_project_json(*text)) return std::move(*project);
    }
    return std::unexpected(fmt::format("{} isn't an Ovrane project.", path));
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
        return exporting::render_still_frame(*project, still_target, quality.value_or(1080), shape,
                                             preview_at.value_or(0.0f));
    }();
    web::close_card_engine();
    if (!still) {
        fmt::print(stderr, "{}\n", still.error());
        return 1;
    }
    return 0;
}

int export_headless(const std::optional<std::string>& project_path, const std::string& export_target,
                    std::uint32_t quality, const std::optional<std::string>& shape_word,
                    const std::optional<std::string>& job_id) {
    auto setup = prepare_export(project_path, shape_word);
    if (!setup) {
        fmt::print(stderr, "{}\n", setup.error());
        finish_job_if_any(job_id, jobs::JobState::Failed, setup.error());
        return 2;
    }

    exporting::ExportProgress progress;
    std::atomic<bool> stop{false};
    // A thread that cannot start throws, and an uncaught throw ends the
    // process through the crash report: starting the watcher is not optional.
    std::thread watcher([&] { jobs::watch_export_progress(job_id, stop, progress); });

    if (auto warning = short_video_warning(setup->shapes, model::video_length(setup->project)))
        fmt::print(stderr, "{}\n", *warning);

    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> written;
    std::optional<std::string> failure;
    bool cancelled = false;
    for (const auto& [shape, path] : exporting::outputs_for_shapes(export_target, setup->shapes)) {
        progress.frames_done.store(false, std::memory_order_relaxed);
        auto outcome =
            exporting::export_animation(setup->project, path, quality, shape, progress, reframe::reframe_project);
        if (!outcome) {
            failure = outcome.error();
            break;
        }
        if (std::holds_alternative<exporting::Cancelled>(*outcome)) {
            cancelled = true;
            break;
        }
        written.push_back(std::get<exporting::Saved>(*outcome).path);
    }

    stop.store(true);
    watcher.join();
    web::close_card_engine();

    if (failure) {
        fmt::print(stderr, "{}\n", *failure);
        finish_job_if_any(job_id, jobs::JobState::Failed, *failure);
        return 1;
    }
    if (cancelled) {
        fmt::print(stderr, "Cancelled.\n");
        finish_job_if_any(job_id, jobs::JobState::Cancelled, "Cancelled.");
        return 1;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string saved = fmt::format("Saved {} in {:.1f} s", fmt::join(written, ", "), secs);
    fmt::print(stdout, "{}\n", saved);
    std::fflush(stdout);
    finish_job_if_any(job_id, jobs::JobState::Done, saved);
    return 0;
}

}  // namespace ovrane::cli
