/*
 * Stores each background job as one JSON file named from its id. A new job claims that file empty,
 * write_job then fills it, and later changes read the record, alter it and write the whole of it
 * back, so when two processes overlap the later write wins. Staleness is worked out while reading,
 * from the age of the last update. A cancel request goes into a second file beside the record, so
 * it doesn't compete with the job's own progress writes.
 */
#include "jobs/job_record.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "foundation/data_dir.hpp"
#include "jobs/job_record_form.hpp"
#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"

namespace ovrane::jobs {

namespace fs = std::filesystem;

namespace {

// Ages are unsigned differences: a time in the future is no age at all.
std::uint64_t age(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

std::optional<JobInfo> read_record_file(const fs::path& path) {
    auto text = platform::read_file(path);
    if (!text) return std::nullopt;
    return parse_job_json(*text);
}

}  // namespace

std::string_view job_state_word(JobState state) {
    switch (state) {
    case JobState::Running: return "running";
    case JobState::Done: return "done";
    case JobState::Failed: return "failed";
    case JobState::Cancelled: return "cancelled";
    case JobState::Stopped: return "stopped";
    }
    // Only a value outside the enumerators gets here; with no default case the compiler can still
    // warn about an unhandled state.
    return "running";
}

std::uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A negative count cast to unsigned would become a huge time and make old records look long
    // expired, so it is cut to 0.
    return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

std::string job_to_json(const JobInfo& job) {
    model::JsonWriter w(true);
    // Both directions walk the field table in job_record_form.hpp, so a new member needs an entry
    // there to be stored and read.
    model::write_record(w, job);
    return std::move(w.out);
}

std::optional<JobInfo> parse_job_json(std::string_view text) {
    auto parsed = model::JsonReader::parse_whole<JobInfo>(text, model::read_record<JobInfo>);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::string job_id_for(std::uint64_t millis, std::uint32_t pid) {
    // For millis 255 and pid 65546 (0x1000a) the mask leaves 0x000a, which gives "ff000a".
    return fmt::format("{:x}{:04x}", millis, pid & 0xffffu);
}

std::string reserve_job_id(std::uint64_t millis, std::uint32_t pid) {
    const std::string first = job_id_for(millis, pid);
    // Another job of this process may have taken this millisecond: the record
    // is claimed by an exclusive create, and the next millisecond is tried
    // while the name is taken. Only a taken name moves on; any other failure
    // leaves the id as it is.
    for (std::uint64_t ms = millis; ms - millis < 100000; ++ms) {
        std::string id = job_id_for(ms, pid);
        int fd = ::open(job_file_path(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return id;
        }
        if (errno != EEXIST) break;
    }
    // Reached without a claim: either creating failed for another reason or all 100000 names were
    // taken.
    return first;
}

fs::path jobs_dir() {
    fs::path dir = foundation::app_data_dir() / "jobs";
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    return dir;
}

fs::path job_file_path(std::string_view id) {
    std::string name;
    name.reserve(id.size() + 5);
    // The id "../a.b" becomes "ab.json". With its dots gone, the only dot in the name is the one
    // of the extension.
    for (char c : id)
        if (c != '\\' && c != '.' && c != '/') name.push_back(c);
    name += ".json";
    return jobs_dir() / name;
}

fs::path job_sibling_path(std::string_view id, std::string_view extension) {
    // Swaps just ".json", since the id part holds no dot that could be mistaken for an extension.
    return job_file_path(id).replace_extension(extension);
}

void write_job(const JobInfo& job) {
    (void)platform::write_file_atomic(job_file_path(job.id), job_to_json(job));
}

std::optional<JobInfo> read_job(std::string_view id) {
    auto job = read_record_file(job_file_path(id));
    if (!job) return std::nullopt;
    return expire_dead_job(std::move(*job));
}

JobInfo expire_dead_job(JobInfo job, std::uint64_t now) {
    // The limit is strict: a record updated at 100 is still running at 130 and stopped at 131.
    if (job.state == job_state_word(JobState::Running) && age(now, job.updated) > kStaleAfterSecs) {
        job.state = job_state_word(JobState::Stopped);
        job.message = kStoppedMessage;
    }
    return job;
}

JobInfo expire_dead_job(JobInfo job) { return expire_dead_job(std::move(job), unix_now()); }

std::vector<JobInfo> load_jobs() {
    std::vector<JobInfo> jobs;
    std::error_code ec;
    fs::directory_iterator listing(jobs_dir(), ec);
    if (ec) return jobs;
    // One reading of the clock judges every record of this pass at the same moment.
    const std::uint64_t now = unix_now();
    for (fs::directory_iterator end; listing != end; listing.increment(ec)) {
        if (ec) break;
        const fs::path path = listing->path();
        // Exactly "json" after the last dot; a name that is only ".json" is
        // no record.
        if (path.filename().extension() != ".json") continue;
        // Reads the file directly rather than through read_job, because removal goes by the stored
        // state. A record still stored as running is kept however old it is, and is listed as
        // stopped.
        auto job = read_record_file(path);
        if (!job) continue;
        if (job->state != job_state_word(JobState::Running) && age(now, job->updated) > kKeepFinishedSecs) {
            std::error_code ignored;
            fs::remove(path, ignored);
            fs::remove(fs::path(path).replace_extension("log"), ignored);
            continue;
        }
        jobs.push_back(expire_dead_job(std::move(*job), now));
    }
    // Start times are whole seconds; jobs started in the same second keep the order of the folder
    // listing.
    std::stable_sort(jobs.begin(), jobs.end(), [](const JobInfo& a, const JobInfo& b) { return a.started > b.started; });
    return jobs;
}

std::expected<void, std::string> request_job_cancel(std::string_view id) {
    auto job = read_job(id);
    if (!job) return std::unexpected(fmt::format("No job {}.", id));
    // read_job has already turned a stale running record into a stopped one, so a job that has
    // gone quiet is refused here too.
    if (job->state != job_state_word(JobState::Running))
        return std::unexpected(fmt::format("Job {} isn't running (it's {}).", id, job->state));
    auto fd = platform::open_output(job_sibling_path(id, "cancel"));
    if (!fd) return std::unexpected(std::move(fd.error()));
    if (auto written = platform::write_all(fd->get(), "cancel"); !written) return std::unexpected(written.error());
    // release() gives up ownership first, so the descriptor isn't closed a second time. EINTR
    // counts as closed, since Linux has freed the descriptor by then.
    if (::close(fd->release()) != 0 && errno != EINTR) return std::unexpected(platform::os_error_text(errno));
    return {};
}

void finish_job(std::string_view id, std::string_view state, std::string_view message) {
    auto job = read_job(id);
    if (!job) return;
    const std::uint64_t now = unix_now();
    job->state = std::string(state);
    job->message = std::string(message);
    job->updated = now;
    job->finished = now;
    // A last report of frame 297 of 300 is stored as 300 of 300.
    if (state == job_state_word(JobState::Done)) job->frame = job->total;
    write_job(*job);
    std::error_code ignored;
    // Removed after the outcome is written, so a request that reads the record from now on finds
    // the job no longer running.
    fs::remove(job_sibling_path(id, "cancel"), ignored);
}

}  // namespace ovrane::jobs
