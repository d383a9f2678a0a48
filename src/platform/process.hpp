// Child processes: started directly from an argument vector (never through a
// shell), with explicit environment edits and a chosen connection for each
// standard stream. Every descriptor this program opens is close-on-exec and
// children start with only their three standard streams.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <csignal>
#include <sys/types.h>

#include "platform/fd.hpp"

namespace ovrane::platform {

// How one standard stream of a child is connected.
struct StdioInherit {};  // the same stream as this process
struct StdioNull {};     // /dev/null
struct StdioPipe {};     // a pipe whose other end the Child holds
// A file, opened by this process before the start: read for standard input;
// for output created when missing (0666 less the umask), then emptied or,
// with `append`, appended to.
struct StdioFile {
    std::filesystem::path path{};
    bool append = false;
};
// A descriptor this process keeps owning; the child gets a duplicate.
struct StdioFd {
    int fd = -1;
};
using Stdio = std::variant<StdioInherit, StdioNull, StdioPipe, StdioFile, StdioFd>;

// One change to the environment the child gets: set `name` to `value`, or
// remove `name` when there is no value. Edits apply in order on top of this
// process's environment at the time of the start.
struct EnvEdit {
    std::string name{};
    std::optional<std::string> value{};
};

// Whether a child may outlive this process. Either way the child runs in a
// process group apart from this process's (a Ctrl-C on the terminal reaches
// only this process, which decides what to stop), so that ending the child
// also ends whatever it started: installers' helpers, a model's workers.
enum class ChildLifetime {
    Independent,
    // The child's whole process group is killed when this process ends,
    // however it ends (kill -9 included): a small watcher process holds the read end of a pipe whose
    // only write end this process holds, and kills the group when the pipe
    // reports end of file. The watcher starts first and leads the group the
    // child joins, so no moment leaves the child unwatched. The watcher goes
    // when the child is reaped.
    EndsWithThisProcess,
};

struct Command {
    // A path, or a bare name searched in this process's PATH.
    std::string program{};
    std::vector<std::string> args{};  // after the program name
    std::vector<EnvEdit> env{};
    std::optional<std::filesystem::path> working_dir{};
    Stdio std_in = StdioInherit{};
    Stdio std_out = StdioInherit{};
    Stdio std_err = StdioInherit{};
    ChildLifetime lifetime = ChildLifetime::Independent;  // ignored by spawn_detached

    Command& set_env(std::string name, std::string value) {
        env.push_back(EnvEdit{std::move(name), std::move(value)});
        return *this;
    }
    Command& unset_env(std::string name) {
        env.push_back(EnvEdit{std::move(name), std::nullopt});
        return *this;
    }
};

// How a child ended.
struct Exited {
    int code = 0;
    bool operator==(const Exited&) const = default;
};
struct Signaled {
    int signal = 0;
    bool operator==(const Signaled&) const = default;
};
// Only from calls given a time-out: the time ran out, so the child was
// killed (and reaped).
struct TimedOut {
    bool operator==(const TimedOut&) const = default;
};
using ExitStatus = std::variant<Exited, Signaled, TimedOut>;

// True for exit status 0.
bool succeeded(const ExitStatus& status);

// A started child. Move-only. Dropping a child that has not been waited for
// leaves it running and reaps it in the background when it ends.
class Child {
public:
    // This process's ends of the piped streams (empty when not piped). They
    // may be moved out, e.g. to hand a reader thread the error output.
    Fd std_in;
    Fd std_out;
    Fd std_err;

    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t id() const { return pid_; }
    // The status once the child has been reaped.
    const std::optional<ExitStatus>& status() const { return status_; }

    // Writes all bytes to the piped standard input.
    std::expected<void, std::string> write_stdin(std::string_view bytes);
    // Closes the piped standard input so the child reads end of file.
    void close_stdin() { std_in.reset(); }

    // Sends a signal unless the child has already been reaped; errors are
    // ignored.
    void kill(int signal = SIGKILL);

    // Ends the child and everything it started in its process group: SIGTERM
    // to the group, so each can tidy up, SIGKILL to the group once the child
    // has ended or kEndGrace has passed, then reaps the child. True when the
    // child was still running, false when it had already ended on its own.
    bool end();

    // Closes standard input, then blocks until the child ends. On a thread
    // whose work is asked to stop (StopScope), the child is ended then.
    std::expected<ExitStatus, std::string> wait();
    // Does not block: the status when the child has ended, else nothing.
    std::optional<ExitStatus> try_wait();
    // Blocks at most `limit`; nothing when the child is still running then
    // (it is left running).
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);
    // Closes standard input and waits at most `limit`; when the time runs out
    // (or this thread's work is asked to stop) the child is ended and
    // TimedOut is answered.
    ExitStatus wait_or_kill(std::chrono::milliseconds limit);

private:
    friend std::expected<Child, std::string> spawn(const Command& command);
    friend std::expected<pid_t, std::string> spawn_detached(const Command& command);
    bool reap(int flags);  // waitpid; true when the status became known
    // Waits at most `limit` for the child to end, leaving it unreaped, so
    // that its process id and group id are not yet free for reuse.
    bool ended_within(std::chrono::milliseconds limit);
    void abandon() noexcept;
    void end_watcher() noexcept;

    pid_t pid_ = -1;
    // The process group the child runs in: its own, or its watcher's.
    pid_t group_ = -1;
    std::optional<ExitStatus> status_;
    Fd pidfd_;  // readable once the child ends (when the kernel has pidfds)
    // The watcher of a child that ends with this process, and the pipe's
    // write end whose closing tells it to kill the child's group.
    pid_t watcher_ = -1;
    Fd watch_pipe_;
};

// How long a child that is ended may take to tidy up after SIGTERM before
// what is left of its group is killed.
inline constexpr std::chrono::milliseconds kEndGrace{2000};

// Starts the command. The error is the operating system's text of why the
// program could not be started (missing, not executable, bad working folder,
// unopenable redirection file...).
std::expected<Child, std::string> spawn(const Command& command);

struct RunOptions {
    // Bytes fed to standard input, which is then closed; without them the
    // child's standard input is /dev/null.
    std::optional<std::string> input{};
    // After this long the child is killed and the status is TimedOut.
    std::optional<std::chrono::milliseconds> timeout{};
};

struct Output {
    ExitStatus status = Exited{0};
    std::string out{};  // everything the child wrote to standard output
    std::string err{};  // and to standard error (up to the time-out)
    bool success() const { return succeeded(status); }
};

// Runs the command to its end, capturing standard output and standard error
// (the command's own stream settings are replaced). Both pipes and the input
// are served together, so no amount of output can block the child. On a
// thread whose work is asked to stop (StopScope), the child is ended and
// kStoppedText answered.
std::expected<Output, std::string> run(const Command& command, const RunOptions& options = {});

// Starts the command in a session (and process group) of its own and does not
// wait for it; it is reaped in the background if it ends while this process
// still runs. Streams left as StdioInherit go to /dev/null. Answers the
// child's process id.
std::expected<pid_t, std::string> spawn_detached(const Command& command);

// Ignores SIGPIPE process-wide, so that writing to a pipe whose reader has
// gone fails with EPIPE instead of ending the process. main calls it early;
// spawning and write_all call it too. Children start with SIGPIPE restored
// to its default.
void ignore_sigpipe();

// Ignores SIGPIPE and SIGXFSZ process-wide, so that a write past the file
// size limit fails with EFBIG, as a full disk fails with ENOSPC, instead of
// ending the process. Children start with both restored to their default.
void ignore_write_signals();

// Opens /dev/null on any of standard input, output and error that is closed,
// so that a file this process opens later can never take their place.
void ensure_standard_streams();

}  // namespace ovrane::platform
