#pragma once
// The records of background export jobs in the jobs folder: what a job
// process writes about its progress and outcome, and how anyone reads, lists,
// cancels and finishes them. Records are only ever replaced by renaming a
// complete temporary file of the writer's own over them, so two writers never
// share one and what a killed writer left is swept by the next write; a
// cancel request is a separate ".cancel" file beside the record. Several
// processes share the folder without locks.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::jobs {

// The state words of a record. Stopped is only ever reported (a running
// record that has not been updated for 31 seconds), never stored.
enum class JobState { Running, Done, Failed, Cancelled, Stopped };

// "running", "done", "failed", "cancelled", "stopped".
std::string_view job_state_word(JobState state);

// One job record, fields in the order of its JSON keys.
struct JobInfo {
    std::string id;
    std::string kind = "export";
    std::string project;  // absolute path of the project file
    std::string out;      // absolute output path
    std::uint32_t quality = 0;
    std::string shape;                  // "wide", "tall" or "square"
    std::string state = "running";      // a JobState word
    std::uint32_t frame = 0;
    std::uint32_t total = 0;            // 0 until the job knows
    std::string message = "Starting";
    std::uint32_t pid = 0;              // 0 until the process has been started
    std::uint64_t started = 0;          // Unix seconds
    std::uint64_t updated = 0;          // Unix seconds of the last write
    std::optional<std::uint64_t> finished;  // Unix seconds of the outcome

    bool operator==(const JobInfo&) const = default;
};

// A running record older than this many seconds reads as stopped.
inline constexpr std::uint64_t kStaleAfterSecs = 30;
// Finished records older than this are removed when the jobs are listed.
inline constexpr std::uint64_t kKeepFinishedSecs = 7 * 24 * 60 * 60;

inline constexpr std::string_view kStoppedMessage =
    "The render stopped before it finished (the computer slept, or the process was closed). Start it again.";

// Unix seconds now (0 for a clock before 1970).
std::uint64_t unix_now();

// The record as pretty JSON (two-space indent, every key, "finished" null
// while unset).
std::string job_to_json(const JobInfo& job);
// A record read from its JSON text; nothing when it cannot be read (the
// reasons never reach the user).
std::optional<JobInfo> parse_job_json(std::string_view text);

// The id of a job made at `millis` milliseconds since 1970 by process `pid`:
// the milliseconds in lower-case hexadecimal, then the low 16 bits of the
// process id as four hexadecimal digits.
std::string job_id_for(std::uint64_t millis, std::uint32_t pid);

// Claims a fresh id for a job made at `millis` by `pid`: its record file is
// created empty and exclusively, and when a record of that id exists already
// (two jobs in one millisecond) the milliseconds move on until one is free.
// When the folder cannot be written at all the first id is answered as it
// is, and the record's own write fails quietly later.
std::string reserve_job_id(std::uint64_t millis, std::uint32_t pid);

// The jobs folder inside the data folder, created when missing.
std::filesystem::path jobs_dir();
// The ".json" record of a job; every "\", "." and "/" is taken out of the id,
// so that no id names a file outside the jobs folder. The job's other files
// are this path with the extension "log" or "cancel".
std::filesystem::path job_file_path(std::string_view id);
std::filesystem::path job_sibling_path(std::string_view id, std::string_view extension);

// Writes the record through a temporary file of this process's beside it
// (platform::write_file_atomic); failures are dropped.
void write_job(const JobInfo& job);

// The record, with a stale running one reported as stopped; nothing when
// missing or unreadable.
std::optional<JobInfo> read_job(std::string_view id);

// The record marked stopped when it is running and was last updated more
// than 30 seconds before `now`; else unchanged. The file is not touched.
JobInfo expire_dead_job(JobInfo job, std::uint64_t now);
JobInfo expire_dead_job(JobInfo job);

// Every readable record, newest start first, stale running ones reported as
// stopped. Finished records last updated more than 7 days ago are deleted
// with their logs on the way.
std::vector<JobInfo> load_jobs();

// Asks a running job to stop by creating its cancel file. Errors: "No job
// ID.", "Job ID isn't running (it's STATE).", or the system's text.
std::expected<void, std::string> request_job_cancel(std::string_view id);

// Records the outcome (state word and message; "done" also sets frame to
// total) with the finished time, then removes the cancel file. Failures are
// dropped; a missing record is left missing.
void finish_job(std::string_view id, std::string_view state, std::string_view message);

}  // namespace ovrane::jobs
