#pragma once
// Background export jobs: an export run by a detached process of this same
// program, started with the export mode's options plus a job id, which keeps
// its record in the jobs folder up to date and records its outcome there.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "export/export_driver.hpp"
#include "jobs/job_record.hpp"
#include "model/options.hpp"
#include "platform/channel.hpp"

namespace ovrane::jobs {

// The path as an absolute path (joined to the current folder when relative).
std::filesystem::path absolutize_path(const std::filesystem::path& path);

// The path to start this program again: $APPIMAGE when it names an existing
// regular file, else the running executable, else "ovrane" from the search
// path.
std::string own_executable_path();

// Starts `program` with `args` detached, in a process group of its own, with
// standard input and output connected to nothing and standard error written
// to `log` (created or emptied; nothing when it cannot be opened). Answers
// the child's process id, or "Couldn't start the background render: " + the
// system's text.
std::expected<std::uint32_t, std::string> spawn_detached(const std::string& program,
                                                         const std::vector<std::string>& args,
                                                         const std::filesystem::path& log);

// Starts an export of a saved project as a background job: writes the new
// record, then starts this program with
//   PROJECT --export OUT --quality Q --shape SHAPE --job ID
// and records the child's process id. Paths are made absolute first.
// Errors: "PROJECT doesn't exist. Save the project first." (no record is
// made) or the start failure (the record is finished as "failed").
std::expected<JobInfo, std::string> start_background_export(const std::string& project_path,
                                                            const std::string& output_path, std::uint32_t quality,
                                                            model::VideoShape shape);

// The progress-watcher thread of a command-line export. Every 0.4 s until
// `stop` hears from its sender or loses it (which ends the pause at once, so
// an export is never kept waiting for the watcher): without a job id it
// rewrites "\rRendering frame N of M" on standard error (once M is known)
// and ends the line when it stops; with one it copies the counts into the
// job's record and turns a cancel file into the progress's cancel flag.
void watch_export_progress(const std::optional<std::string>& job_id, platform::Receiver<std::monostate>& stop,
                           exporting::ExportProgress& progress);

}  // namespace ovrane::jobs
