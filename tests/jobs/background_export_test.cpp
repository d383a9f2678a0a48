// Starting background exports as detached processes, and the progress
// watcher that keeps a job's record current and hears its cancel request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jobs/background_export.hpp"
#include "support/test_files.hpp"

namespace ovrane::jobs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::slurp;
using test_support::spit;

// Sets an environment variable (or removes it) for the guard's lifetime.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Runs in the current folder for the guard's lifetime.
class CwdGuard {
public:
    explicit CwdGuard(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~CwdGuard() { fs::current_path(old_); }

private:
    fs::path old_;
};

// Polls until `done`; the limit only guards against a hang.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 120000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// A stand-in for the program, clearly not it: it notes its arguments, its
// process id and process group, then writes one line to each output stream.
fs::path write_fake_program(const fs::path& dir) {
    const fs::path script = dir / "fake-ovrane.sh";
    spit(script,
         "#!/bin/sh\n"
         "out=\"$(dirname \"$0\")/fake-run\"\n"
         "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\" > \"$out.ids\"\n"
         "printf '%s\\n' \"$@\" > \"$out.args.tmp\"\n"
         "mv \"$out.args.tmp\" \"$out.args\"\n"
         "echo 'to the log' >&2\n"
         "echo 'to nowhere'\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

class BackgroundJobs : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        fs::remove_all(jobs_dir(), ec);
        work = test_support::scratch_dir("jobs-work");
    }
    fs::path work;
};

TEST_F(BackgroundJobs, OwnPathPrefersAnExistingAppImage) {
    {
        EnvGuard image("APPIMAGE", std::nullopt);
        EXPECT_EQ(own_executable_path(), fs::read_symlink("/proc/self/exe").string());
    }
    {
        EnvGuard image("APPIMAGE", (work / "missing.AppImage").string());
        EXPECT_EQ(own_executable_path(), fs::read_symlink("/proc/self/exe").string());
    }
    {
        EnvGuard image("APPIMAGE", work.string());  // a folder, not a file
        EXPECT_EQ(own_executable_path(), fs::read_symlink("/proc/self/exe").string());
    }
    spit(work / "Ovrane.AppImage", "x");
    EnvGuard image("APPIMAGE", (work / "Ovrane.AppImage").string());
    EXPECT_EQ(own_executable_path(), (work / "Ovrane.AppImage").string());
}

TEST_F(BackgroundJobs, AbsolutePathsJoinTheCurrentFolder) {
    CwdGuard cwd(work);
    EXPECT_EQ(absolutize_path("talk.strovel"), fs::current_path() / "talk.strovel");
    EXPECT_EQ(absolutize_path("/a/b"), fs::path("/a/b"));
}

TEST_F(BackgroundJobs, StartsTheProgramDetachedWithTheExportOptions) {
    const fs::path fake = write_fake_program(work);
    spit(work / "talk.strovel", "{}");
    EnvGuard image("APPIMAGE", fake.string());
    CwdGuard cwd(work);

    auto job = start_background_export("talk.strovel", "out/talk.mp4", 720, model::VideoShape::Tall);
    ASSERT_TRUE(job) << job.error();
    const fs::path here = fs::current_path();
    EXPECT_EQ(job->project, (here / "talk.strovel").string());
    EXPECT_EQ(job->out, (here / "out/talk.mp4").string());
    EXPECT_EQ(job->kind, "export");
    EXPECT_EQ(job->quality, 720u);
    EXPECT_EQ(job->shape, "tall");
    EXPECT_EQ(job->state, "running");
    EXPECT_EQ(job->message, "Starting");
    EXPECT_EQ(job->frame, 0u);
    EXPECT_EQ(job->total, 0u);
    EXPECT_EQ(job->finished, std::nullopt);
    EXPECT_EQ(job->started, job->updated);
    EXPECT_NE(job->pid, 0u);
    EXPECT_EQ(read_job(job->id), job);

    ASSERT_TRUE(wait_until([&] { return fs::exists(work / "fake-run.args"); }));
    std::ostringstream expected;
    for (const std::string& arg : {job->project, std::string("--export"), job->out, std::string("--quality"),
                                   std::string("720"), std::string("--shape"), std::string("tall"),
                                   std::string("--job"), job->id})
        expected << arg << "\n";
    EXPECT_EQ(slurp(work / "fake-run.args"), expected.str());
    // The child is the recorded process, leading a process group of its own.
    EXPECT_EQ(slurp(work / "fake-run.ids"), fmt::format("{} {}\n", job->pid, job->pid));
    // Only the error output is kept, in the job's log.
    ASSERT_TRUE(wait_until([&] { return slurp(job_sibling_path(job->id, "log")) == "to the log\n"; }));
}

// The built program itself as the job: a one-second project exported at a
// low quality into a folder of frames by a detached process.
TEST_F(BackgroundJobs, TheProgramRunsTheExportOnItsOwn) {
    const fs::path program = fs::path(OVRANE_BINARY_DIR) / "ovrane";
    ASSERT_TRUE(fs::is_regular_file(program));
    const fs::path vector_engine = fs::path(OVRANE_BINARY_DIR) / "libovrane-vector.so";
    EnvGuard engine("STROV_THORVG", fs::exists(vector_engine) ? std::optional<std::string>(vector_engine.string())
                                                                : std::nullopt);
    EnvGuard image("APPIMAGE", program.string());
    const fs::path project = fs::path(OVRANE_FIXTURES) / "jobs" / "one_second.strovel";
    const fs::path frames = work / "frames";

    auto job = start_background_export(project.string(), frames.string(), 360, model::VideoShape::Wide);
    ASSERT_TRUE(job) << job.error();
    ASSERT_NE(job->pid, 0u);
    // The child ends on its own; this process reaps it, after which the
    // process id is gone.
    EXPECT_TRUE(wait_until([&] { return ::kill(static_cast<pid_t>(job->pid), 0) != 0; }, 60000ms))
        << slurp(job_sibling_path(job->id, "log"));
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(frames)) count += entry.path().extension() == ".png";
    EXPECT_EQ(count, 25u);  // one second at 25 frames a second
    EXPECT_TRUE(fs::exists(frames / "frame_00025.png"));
    // The job's record tells how it ended.
    const std::optional<JobInfo> record = read_job(job->id);
    ASSERT_TRUE(record) << slurp(job_sibling_path(job->id, "log"));
    EXPECT_EQ(record->state, "done");
    EXPECT_EQ(record->frame, 25u);
    EXPECT_EQ(record->total, 25u);
    EXPECT_TRUE(record->message.starts_with("Saved")) << record->message;
    // Nothing but the job's own files (its record and log) is left beside it.
    for (const fs::path& file : test_support::files_in(jobs_dir())) {
        if (!file.filename().string().starts_with(job->id)) continue;
        EXPECT_TRUE(file.extension() == ".json" || file.extension() == ".log") << file;
    }
}

TEST_F(BackgroundJobs, JobsStartedTogetherKeepTheirOwnRecords) {
    const fs::path fake = write_fake_program(work);
    spit(work / "talk.strovel", "{}");
    EnvGuard image("APPIMAGE", fake.string());
    std::vector<std::string> ids;
    std::vector<std::uint32_t> pids;
    for (auto shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square}) {
        auto job = start_background_export((work / "talk.strovel").string(), (work / "talk.mp4").string(), 1080, shape);
        ASSERT_TRUE(job) << job.error();
        ids.push_back(job->id);
        pids.push_back(job->pid);
    }
    const std::vector<JobInfo> jobs = load_jobs();
    ASSERT_EQ(jobs.size(), 3u);
    std::set<std::string> shapes;
    for (const JobInfo& job : jobs) shapes.insert(job.shape);
    EXPECT_EQ(shapes, (std::set<std::string>{"wide", "tall", "square"}));
    // The fake programs write beside themselves: they are let finish before
    // the next test clears the folder.
    for (const std::uint32_t pid : pids)
        EXPECT_TRUE(wait_until([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 60000ms));
}

TEST_F(BackgroundJobs, AnUnsavedProjectStartsNothing) {
    CwdGuard cwd(work);
    auto job = start_background_export("never-saved.strovel", "x.mp4", 1080, model::VideoShape::Wide);
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error(), (fs::current_path() / "never-saved.strovel").string() +
                               " doesn't exist. Save the project first.");
    fs::create_directories(work / "folder.strovel");
    job = start_background_export("folder.strovel", "x.mp4", 1080, model::VideoShape::Wide);
    ASSERT_FALSE(job);
    EXPECT_TRUE(load_jobs().empty());
}

TEST_F(BackgroundJobs, AProgramThatCannotStartFailsTheJob) {
    const fs::path not_runnable = work / "Ovrane.AppImage";
    spit(not_runnable, "not a program");
    fs::permissions(not_runnable, fs::perms::owner_read | fs::perms::owner_write);
    spit(work / "talk.strovel", "{}");
    EnvGuard image("APPIMAGE", not_runnable.string());
    auto job = start_background_export((work / "talk.strovel").string(), "x.mp4", 1080, model::VideoShape::Wide);
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error(), "Couldn't start the background render: Permission denied (os error 13)");
    const std::vector<JobInfo> jobs = load_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, "failed");
    EXPECT_EQ(jobs[0].message, job.error());
    EXPECT_TRUE(jobs[0].finished.has_value());
    EXPECT_EQ(jobs[0].pid, 0u);
}

TEST_F(BackgroundJobs, SpawnKeepsGoingWithoutItsLog) {
    auto missing = spawn_detached("/definitely/not/here", {}, work / "a.log");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Couldn't start the background render: No such file or directory (os error 2)");

    // A log that cannot be opened costs the error output only.
    auto started = spawn_detached("/bin/sh", {"-c", "echo done > \"$0\"", (work / "ran").string()},
                                  work / "no-such-folder" / "x.log");
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(wait_until([&] { return slurp(work / "ran") == "done\n"; }));

    // An old log is emptied first.
    spit(work / "b.log", "an old run's text\n");
    ASSERT_TRUE(spawn_detached("/bin/sh", {"-c", "echo new >&2"}, work / "b.log"));
    EXPECT_TRUE(wait_until([&] { return slurp(work / "b.log") == "new\n"; }));
}

TEST_F(BackgroundJobs, WatcherKeepsTheRecordCurrentAndHearsCancel) {
    JobInfo job;
    job.id = "watched";
    job.updated = job.started = unix_now() - 100;  // stale: the watcher revives it
    write_job(job);

    exporting::ExportProgress progress;
    progress.frame = 3;
    progress.total = 10;
    auto [stop, heard] = platform::Channel<std::monostate>::unbounded();
    std::thread watcher([&, heard = std::move(heard)]() mutable { watch_export_progress(std::string("watched"), heard, progress); });

    EXPECT_TRUE(wait_until([&] {
        auto now = read_job("watched");
        return now && now->frame == 3 && now->total == 10;
    }));
    JobInfo seen = *read_job("watched");
    EXPECT_EQ(seen.state, "running");
    EXPECT_EQ(seen.message, "Rendering frame 3 of 10");
    EXPECT_GE(seen.updated, unix_now() - 1);
    EXPECT_FALSE(progress.cancel.load());

    ASSERT_TRUE(request_job_cancel("watched"));
    EXPECT_TRUE(wait_until([&] { return progress.cancel.load(); }));

    stop = {};
    watcher.join();
    finish_job("watched", "cancelled", "Cancelled.");
    EXPECT_EQ(read_job("watched")->state, "cancelled");
    EXPECT_FALSE(fs::exists(job_sibling_path("watched", "cancel")));
}

// An export that ends before the watcher's first look: the record still
// holds how far it got, which the outcome written after it keeps.
TEST_F(BackgroundJobs, AnExportQuickerThanTheWatcherStillLeavesItsFrameCount) {
    JobInfo job;
    job.id = "quick";
    job.updated = job.started = unix_now();
    write_job(job);
    exporting::ExportProgress progress;
    progress.frame = 25;
    progress.total = 25;
    auto [stop, heard] = platform::Channel<std::monostate>::unbounded();
    stop = {};  // ended already
    watch_export_progress(std::string("quick"), heard, progress);
    finish_job("quick", "done", "Saved.");
    const std::optional<JobInfo> record = read_job("quick");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, "done");
    EXPECT_EQ(record->frame, 25u);
    EXPECT_EQ(record->total, 25u);
}

TEST_F(BackgroundJobs, WatcherWithoutAJobWritesTheTerminalLine) {
    exporting::ExportProgress progress;
    progress.frame = 2;
    progress.total = 5;
    auto [stop, heard] = platform::Channel<std::monostate>::unbounded();
    // Standard error goes into a pipe read here, so the test stops the
    // watcher once its first line has been written, however long that takes.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::fflush(stderr);
    const int saved_stderr = ::dup(STDERR_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[1]);
    std::thread watcher([&] { watch_export_progress(std::nullopt, heard, progress); });
    const std::string line = "\rRendering frame 2 of 5";
    std::string shown;
    char buffer[256];
    while (shown.size() < line.size()) {
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    // A message ends the watcher as a lost sender does.
    ASSERT_TRUE(stop.send(std::monostate{}));
    watcher.join();
    std::fflush(stderr);
    ::dup2(saved_stderr, STDERR_FILENO);
    ::close(saved_stderr);
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    // The line is rewritten in place every 0.4 s until the watcher stops,
    // then ended.
    ASSERT_GE(shown.size(), line.size() + 1);
    EXPECT_EQ(shown.back(), '\n');
    const std::string rewrites = shown.substr(0, shown.size() - 1);
    for (std::size_t at = 0; at < rewrites.size(); at += line.size())
        EXPECT_EQ(rewrites.substr(at, line.size()), line) << shown;

    // Stopped before it began: no progress line, only the line end.
    stop = {};
    ::testing::internal::CaptureStderr();
    watch_export_progress(std::nullopt, heard, progress);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\n");
}

}  // namespace
}  // namespace ovrane::jobs
