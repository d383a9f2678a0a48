#pragma once
// Rendering without a window: one still picture, or the video of a project in
// one or more shapes, reported on the terminal.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/options.hpp"

namespace ovrane::cli {

// Writes the picture of the project at the preview time (0 when absent) and
// answers the exit status: 0 written, 1 for every failure (its message on
// standard error).
int run_still_mode(const std::optional<std::string>& project_path, const std::string& still_target,
                   const std::optional<std::string>& shape_word, std::optional<float> preview_at,
                   std::optional<std::uint32_t> quality);

// Exports the project once per shape and answers the exit status: 0 written,
// 1 failed or cancelled, 2 when the export could not begin. With a job id the
// job's record follows the progress and gets the outcome.
int export_headless(const std::optional<std::string>& project_path, const std::string& export_target,
                    std::uint32_t quality, const std::optional<std::string>& shape_word,
                    const std::optional<std::string>& job_id);

// The warning for a video longer than 3:00 that is made for short-video feeds
// (any tall or square shape), its length rounded to whole seconds; nothing
// when no warning is due.
std::optional<std::string> short_video_warning(const std::vector<model::VideoShape>& shapes, float length_secs);

}  // namespace ovrane::cli
