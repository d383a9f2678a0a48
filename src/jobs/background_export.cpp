#include "jobs/background_export.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fd.hpp"
#include "platform/output_open.hpp"
#include "platform/process.hpp"

namespace ovrane::jobs {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kWatchPause{400};

// Whether a stop has come: a message, or no sender left.
bool stop_heard(const std::expected<std::monostate, platform::ReceiveError>& received) {
    return received.has_value() || received.error() == platform::ReceiveError::Disconnected;
}

std::uint64_t unix_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace

fs::path absolutize_path(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute;
}

std::string own_executable_path() {
    if (const char* image = std::getenv("APPIMAGE")) {
        std::error_code ec;
        if (*image && fs::is_regular_file(image, ec)) return image;
    }
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self.string();
    return "ovrane";
}

std::expected<std::uint32_t, std::string> spawn_detached(const std::string& program,
                                                         const std::vector<std::string>& args, const fs::path& log) {
    platform::Command command;
    command.program = program;
    command.args = args;
    command.std_in = platform::StdioNull{};
    command.std_out = platform::StdioNull{};
    // The log is opened here so that a log that cannot be opened only costs
    // the error output, not the job.
    auto log_fd = platform::open_output(log);
    if (log_fd)
        command.std_err = platform::StdioFd{log_fd->get()};
    else
        command.std_err = platform::StdioNull{};
    auto pid = platform::spawn_detached(command);
    if (!pid) return std::unexpected("Couldn't start the background render: " + pid.error());
    return static_cast<std::uint32_t>(*pid);
}

std::expected<JobInfo, std::string> start_background_export(const std::string& project_path,
                                                            const std::string& output_path, std::uint32_t quality,
                                                            model::VideoShape shape) {
    const fs::path project = absolutize_path(project_path);
    std::error_code ec;
    if (!fs::is_regular_file(project, ec))
        return std::unexpected(fmt::format("{} doesn't exist. Save the project first.", project.string()));
    const fs::path out = absolutize_path(output_path);

    JobInfo job;
    job.id = reserve_job_id(unix_millis(), static_cast<std::uint32_t>(::getpid()));
    job.kind = "export";
    job.project = project.string();
    job.out = out.string();
    job.quality = quality;
    job.shape = std::string(model::agent_word(shape));
    job.state = job_state_word(JobState::Running);
    job.frame = 0;
    job.total = 0;
    job.message = "Starting";
    job.pid = 0;
    job.started = job.updated = unix_now();
    job.finished.reset();
    write_job(job);

    const std::vector<std::string> args{job.project, "--export", job.out,  "--quality", fmt::format("{}", quality),
                                        "--shape",   job.shape,  "--job", job.id};
    auto pid = spawn_detached(own_executable_path(), args, job_sibling_path(job.id, "log"));
    if (!pid) {
        finish_job(job.id, job_state_word(JobState::Failed), pid.error());
        return std::unexpected(pid.error());
    }
    // The child may already have written progress or even its outcome:
    // add the process id to what the record says now rather than to the
    // record as it was before the start.
    if (std::optional<JobInfo> current = read_job(job.id)) job = std::move(*current);
    job.pid = *pid;
    write_job(job);
    return job;
}

void watch_export_progress(const std::optional<std::string>& job_id, platform::Receiver<std::monostate>& stop,
                           exporting::ExportProgress& progress) {
    // Reports the progress as it stands; the last report comes after the
    // export has ended, so that a quick export's record still holds its
    // frame count for the outcome written after it.
    auto report = [&](bool last) {
        const std::uint32_t frame = progress.frame.load(std::memory_order_relaxed);
        const std::uint32_t total = progress.total.load(std::memory_order_relaxed);
        if (!job_id) {
            // A terminal that went away costs the progress line only.
            if (total > 0) platform::print_quietly(stderr, fmt::format("\rRendering frame {} of {}", frame, total));
        } else {
            if (auto job = read_job(*job_id)) {
                job->frame = frame;
                job->total = total;
                job->state = job_state_word(JobState::Running);
                job->updated = unix_now();
                if (total > 0) job->message = fmt::format("Rendering frame {} of {}", frame, total);
                write_job(*job);
            }
            std::error_code ec;
            if (!last && fs::exists(job_sibling_path(*job_id, "cancel"), ec))
                progress.cancel.store(true, std::memory_order_relaxed);
        }
    };
    if (!stop_heard(stop.try_receive())) {
        do {
            report(false);
        } while (!stop_heard(stop.receive_timeout(kWatchPause)));
    }
    if (job_id) report(true);
    if (!job_id) platform::print_quietly(stderr, "\n");
}

}  // namespace ovrane::jobs
