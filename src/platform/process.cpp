#include "platform/process.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os_error.hpp"
#include "platform/stop_request.hpp"

extern char** environ;

namespace ovrane::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait on a thread whose work may be asked to stop looks at its
// stop flag.
constexpr auto kStopLook = std::chrono::milliseconds(100);

const char* const kNulInData = "nul byte found in provided data";

// Milliseconds for poll(), rounded up so a wait never ends early.
int poll_ms(Clock::duration remaining) {
    if (remaining <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, 1 << 30));
}

ExitStatus decode_wait_status(int raw) {
    if (WIFEXITED(raw)) return Exited{WEXITSTATUS(raw)};
    if (WIFSIGNALED(raw)) return Signaled{WTERMSIG(raw)};
    return Signaled{0};
}

// A descriptor that becomes one of the child's standard streams, kept at 3 or
// above so that placing it on 0, 1 or 2 never overwrites another one.
std::expected<Fd, std::string> above_stdio(Fd fd) {
    if (fd.get() >= 3) return fd;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return std::unexpected(os_error_text(errno));
    return Fd(moved);
}

struct PreparedStream {
    Fd child_end;   // what the child gets on its stream; empty: inherit
    Fd parent_end;  // our end of a pipe
};

std::expected<PreparedStream, std::string> prepare_stream(const Stdio& stdio, int target) {
    const bool is_input = target == STDIN_FILENO;
    PreparedStream prepared;
    std::string error;
    auto fail = [&](int err) {
        error = os_error_text(err);
        return false;
    };
    bool ok = std::visit(
        [&](const auto& how) -> bool {
            using How = std::decay_t<decltype(how)>;
            if constexpr (std::is_same_v<How, StdioInherit>) {
                return true;
            } else if constexpr (std::is_same_v<How, StdioNull>) {
                int fd = ::open("/dev/null", (is_input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
                if (fd < 0) return fail(errno);
                prepared.child_end = Fd(fd);
                return true;
            } else if constexpr (std::is_same_v<How, StdioPipe>) {
                auto pipe = make_pipe();
                if (!pipe) {
                    error = pipe.error();
                    return false;
                }
                prepared.child_end = std::move(is_input ? pipe->read : pipe->write);
                prepared.parent_end = std::move(is_input ? pipe->write : pipe->read);
                return true;
            } else if constexpr (std::is_same_v<How, StdioFile>) {
                int flags = O_CLOEXEC | (is_input ? O_RDONLY
                                                  : O_WRONLY | O_CREAT | (how.append ? O_APPEND : O_TRUNC));
                int fd = ::open(how.path.c_str(), flags, 0666);
                if (fd < 0) return fail(errno);
                prepared.child_end = Fd(fd);
                return true;
            } else {
                int fd = ::fcntl(how.fd, F_DUPFD_CLOEXEC, 3);
                if (fd < 0) return fail(errno);
                prepared.child_end = Fd(fd);
                return true;
            }
        },
        stdio);
    if (!ok) return std::unexpected(error);
    if (prepared.child_end) {
        auto moved = above_stdio(std::move(prepared.child_end));
        if (!moved) return std::unexpected(moved.error());
        prepared.child_end = std::move(*moved);
    }
    return prepared;
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// This process's environment with the edits applied, in order.
std::expected<std::vector<std::string>, std::string> child_environment(const std::vector<EnvEdit>& edits) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    for (const EnvEdit& edit : edits) {
        if (has_nul(edit.name) || (edit.value && has_nul(*edit.value))) return std::unexpected(std::string(kNulInData));
        if (edit.name.empty() || edit.name.find('=') != std::string::npos)
            return std::unexpected("invalid environment variable name '" + edit.name + "'");
        const std::string prefix = edit.name + "=";
        std::erase_if(entries, [&](const std::string& e) { return e.starts_with(prefix); });
        if (edit.value) entries.push_back(prefix + *edit.value);
    }
    return entries;
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttr {
    posix_spawnattr_t attr;
    SpawnAttr() { posix_spawnattr_init(&attr); }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct Started {
    pid_t pid = -1;
    Fd std_in, std_out, std_err;  // our ends of piped streams
};

enum class Grouping { Inherit, OwnGroup, OwnSession };

// `group` with OwnGroup: the process group to join (0 starts a new one led
// by the child).
std::expected<Started, std::string> start_process(const Command& command, Grouping grouping, pid_t group = 0) {
    ignore_sigpipe();

    if (has_nul(command.program) || std::ranges::any_of(command.args, has_nul) ||
        (command.working_dir && has_nul(command.working_dir->native())))
        return std::unexpected(std::string(kNulInData));
    auto env = child_environment(command.env);
    if (!env) return std::unexpected(env.error());

    PreparedStream streams[3];
    const Stdio* settings[3] = {&command.std_in, &command.std_out, &command.std_err};
    for (int target = 0; target < 3; ++target) {
        auto prepared = prepare_stream(*settings[target], target);
        if (!prepared) return std::unexpected(prepared.error());
        streams[target] = std::move(*prepared);
    }

    FileActions files;
    for (int target = 0; target < 3; ++target) {
        if (streams[target].child_end)
            posix_spawn_file_actions_adddup2(&files.actions, streams[target].child_end.get(), target);
    }
    // Close-on-exec covers our own descriptors; this also keeps any that a
    // library opened without it from leaking into the child.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
    if (command.working_dir) posix_spawn_file_actions_addchdir_np(&files.actions, command.working_dir->c_str());

    SpawnAttr attr;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // we ignore these; the child must not inherit that
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr.attr, &defaults);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr.attr, &mask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (grouping == Grouping::OwnSession) flags |= POSIX_SPAWN_SETSID;
    if (grouping == Grouping::OwnGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr.attr, group);
    }
    posix_spawnattr_setflags(&attr.attr, flags);

    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env->size() + 1);
    for (std::string& entry : *env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const bool has_slash = command.program.find('/') != std::string::npos;
    int rc = has_slash
                 ? ::posix_spawn(&pid, command.program.c_str(), &files.actions, &attr.attr, argv.data(), envp.data())
                 : ::posix_spawnp(&pid, command.program.c_str(), &files.actions, &attr.attr, argv.data(), envp.data());
    if (rc != 0) return std::unexpected(os_error_text(rc));

    return Started{pid, std::move(streams[0].parent_end), std::move(streams[1].parent_end),
                   std::move(streams[2].parent_end)};
}

// The watcher of a child that ends with this process: a shell leading a
// process group of its own (so a signal meant for this process's group never
// reaches it) that waits for end of file on the pipe and then kills its whole
// group. It starts before the child, which then joins its group: whenever this
// process dies, the child is either not started yet or already watched.
// The watcher ignores the SIGTERM that ending the child sends to the whole
// group, so it stays on guard until the group's SIGKILL.
constexpr const char* kWatchScript = "trap '' TERM; read -r _; kill -9 0 2>/dev/null";

struct Watcher {
    pid_t pid = -1;
    Fd write_end;
};

std::expected<Watcher, std::string> start_watcher() {
    auto pipe = make_pipe();
    if (!pipe) return std::unexpected(pipe.error());
    Command watch;
    watch.program = "/bin/sh";
    watch.args = {"-c", kWatchScript, "ovrane-watch"};
    watch.std_in = StdioFd{pipe->read.get()};
    watch.std_out = StdioNull{};
    watch.std_err = StdioNull{};
    auto started = start_process(watch, Grouping::OwnGroup);
    if (!started) return std::unexpected(started.error());
    return Watcher{started->pid, std::move(pipe->write)};
}

void reap_blocking(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool succeeded(const ExitStatus& status) {
    const auto* exited = std::get_if<Exited>(&status);
    return exited && exited->code == 0;
}

void ignore_write_signals() {
    ignore_sigpipe();
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

void ensure_standard_streams() {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

void ignore_sigpipe() {
    static std::atomic<bool> done{false};
    if (done.load(std::memory_order_acquire)) return;
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
    done.store(true, std::memory_order_release);
}

Child::Child(Child&& other) noexcept
    : std_in(std::move(other.std_in)),
      std_out(std::move(other.std_out)),
      std_err(std::move(other.std_err)),
      pid_(std::exchange(other.pid_, -1)),
      group_(std::exchange(other.group_, -1)),
      status_(std::move(other.status_)),
      pidfd_(std::move(other.pidfd_)),
      watcher_(std::exchange(other.watcher_, -1)),
      watch_pipe_(std::move(other.watch_pipe_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        abandon();
        std_in = std::move(other.std_in);
        std_out = std::move(other.std_out);
        std_err = std::move(other.std_err);
        pid_ = std::exchange(other.pid_, -1);
        group_ = std::exchange(other.group_, -1);
        status_ = std::move(other.status_);
        pidfd_ = std::move(other.pidfd_);
        watcher_ = std::exchange(other.watcher_, -1);
        watch_pipe_ = std::move(other.watch_pipe_);
    }
    return *this;
}

Child::~Child() { abandon(); }

void Child::abandon() noexcept {
    if (pid_ <= 0 || status_ || reap(WNOHANG)) {
        end_watcher();
        return;
    }
    // Still running: reap it when it ends so it never lingers as a zombie;
    // its watcher stays on guard until then.
    try {
        std::thread([pid = pid_, watcher = watcher_, pipe = std::move(watch_pipe_)]() mutable {
            reap_blocking(pid);
            if (watcher > 0) {
                ::kill(watcher, SIGKILL);
                reap_blocking(watcher);
            }
            pipe.reset();
        }).detach();
        watcher_ = -1;
    } catch (...) {
        // No thread to spare: the child becomes a zombie until we exit, and
        // the watcher (still holding the pipe) ends its group then.
        watch_pipe_.release();
        watcher_ = -1;
    }
    pid_ = -1;
}

void Child::end_watcher() noexcept {
    // The watcher goes first: closing the pipe while it runs would make it
    // kill a group whose id may by then belong to someone else.
    if (watcher_ > 0) {
        ::kill(watcher_, SIGKILL);
        reap_blocking(watcher_);
        watcher_ = -1;
    }
    watch_pipe_.reset();
}

bool Child::reap(int flags) {
    if (status_) return true;
    if (pid_ <= 0) return false;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, flags);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    status_ = decode_wait_status(raw);
    pidfd_.reset();
    end_watcher();
    return true;
}

std::expected<void, std::string> Child::write_stdin(std::string_view bytes) {
    if (!std_in) return std::unexpected(os_error_text(EBADF));
    return write_all(std_in.get(), bytes);
}

void Child::kill(int signal) {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

bool Child::ended_within(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        siginfo_t info{};
        int r;
        do {
            r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        if (r < 0 || info.si_pid == pid_) return true;
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return false;
        if (pidfd_) {
            pollfd p{pidfd_.get(), POLLIN, 0};
            (void)::poll(&p, 1, poll_ms(remaining));
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, remaining));
            pause = std::min(pause * 2, std::chrono::milliseconds(25));
        }
    }
}

bool Child::end() {
    if (pid_ <= 0 || status_) return false;
    // Until the child is reaped, its group's id can't be taken by another
    // process, so these signals reach only what the child started (and the
    // child's watcher, which lives in the same group until it is reaped).
    const pid_t group = group_ > 0 ? group_ : pid_;
    if (ended_within(std::chrono::milliseconds(0))) {
        // The child ended on its own, but what it started may live on in its
        // group (a helper that still holds its output open): that goes too.
        ::kill(-group, SIGKILL);
        (void)reap(0);
        return false;
    }
    ::kill(-group, SIGTERM);
    (void)ended_within(kEndGrace);
    ::kill(-group, SIGKILL);
    (void)reap(0);
    return true;
}

std::expected<ExitStatus, std::string> Child::wait() {
    close_stdin();
    if (status_) return *status_;
    if (pid_ <= 0) return std::unexpected(os_error_text(ECHILD));
    // Work asked to stop ends its child rather than waiting it out.
    while (stop_can_be_requested()) {
        if (auto status = wait_for(kStopLook)) return *status;
        if (stop_requested()) {
            end();
            break;
        }
    }
    if (!reap(0)) return std::unexpected(os_error_text(errno));
    return *status_;
}

std::optional<ExitStatus> Child::try_wait() {
    if (reap(WNOHANG)) return status_;
    return std::nullopt;
}

std::optional<ExitStatus> Child::wait_for(std::chrono::milliseconds limit) {
    if (try_wait()) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = Clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return std::nullopt;
        bool waited = false;
        if (pidfd_) {
            pollfd p{pidfd_.get(), POLLIN, 0};
            int r = ::poll(&p, 1, poll_ms(remaining));
            waited = r >= 0 || errno == EINTR;
        }
        if (!waited) {
            // No pidfd: poll the status with a growing pause.
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, remaining));
            pause = std::min(pause * 2, std::chrono::milliseconds(25));
        }
        if (try_wait()) return status_;
    }
}

ExitStatus Child::wait_or_kill(std::chrono::milliseconds limit) {
    close_stdin();
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto remaining = std::max<Clock::duration>(deadline - Clock::now(), Clock::duration::zero());
        const auto slice = stop_can_be_requested() ? std::min<Clock::duration>(remaining, kStopLook) : remaining;
        if (auto status = wait_for(std::chrono::ceil<std::chrono::milliseconds>(slice))) return *status;
        if (Clock::now() >= deadline || stop_requested()) break;
    }
    // A child that ended on its own just before keeps its status.
    if (end() || !status_) status_ = TimedOut{};
    return *status_;
}

std::expected<Child, std::string> spawn(const Command& command) {
    const bool bound = command.lifetime == ChildLifetime::EndsWithThisProcess;
    std::optional<Watcher> watcher;
    if (bound) {
        auto started_watcher = start_watcher();
        if (!started_watcher) return std::unexpected(started_watcher.error());
        watcher.emplace(std::move(*started_watcher));
    }
    // A group of its own, or its watcher's.
    auto started = start_process(command, Grouping::OwnGroup, watcher ? watcher->pid : 0);
    if (!started) {
        if (watcher) {
            ::kill(watcher->pid, SIGKILL);
            reap_blocking(watcher->pid);
        }
        return std::unexpected(started.error());
    }
    Child child;
    child.pid_ = started->pid;
    child.group_ = watcher ? watcher->pid : started->pid;
    child.std_in = std::move(started->std_in);
    child.std_out = std::move(started->std_out);
    child.std_err = std::move(started->std_err);
    // Not yet reaped, so the id cannot have been reused.
    // (Through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.)
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid_, 0));
    if (pidfd >= 0) child.pidfd_ = Fd(pidfd);
    if (watcher) {
        child.watcher_ = watcher->pid;
        child.watch_pipe_ = std::move(watcher->write_end);
    }
    return child;
}

std::expected<pid_t, std::string> spawn_detached(const Command& command) {
    Command detached = command;
    for (Stdio* stdio : {&detached.std_in, &detached.std_out, &detached.std_err}) {
        if (std::holds_alternative<StdioInherit>(*stdio)) *stdio = StdioNull{};
    }
    auto started = start_process(detached, Grouping::OwnSession);
    if (!started) return std::unexpected(started.error());
    Child child;
    child.pid_ = started->pid;
    return child.id();  // dropping the handle hands it to a background reaper
}

std::expected<Output, std::string> run(const Command& command, const RunOptions& options) {
    Command captured = command;
    captured.std_in = options.input ? Stdio{StdioPipe{}} : Stdio{StdioNull{}};
    captured.std_out = StdioPipe{};
    captured.std_err = StdioPipe{};
    auto child = spawn(captured);
    if (!child) return std::unexpected(child.error());

    std::optional<Clock::time_point> deadline;
    if (options.timeout) deadline = Clock::now() + *options.timeout;

    Output output{Exited{0}, {}, {}};
    std::string_view pending = options.input ? std::string_view(*options.input) : std::string_view();
    if (child->std_in) {
        if (pending.empty()) {
            child->close_stdin();
        } else {
            int fl = ::fcntl(child->std_in.get(), F_GETFL);
            ::fcntl(child->std_in.get(), F_SETFL, fl | O_NONBLOCK);
        }
    }

    char buffer[65536];
    auto drain = [&](Fd& fd, std::string& into) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            fd.reset();
        }
    };

    while (child->std_in || child->std_out || child->std_err) {
        int timeout_ms = -1;
        if (deadline) {
            const auto remaining = *deadline - Clock::now();
            if (remaining <= Clock::duration::zero()) {
                child->end();
                output.status = TimedOut{};
                return output;
            }
            timeout_ms = poll_ms(remaining);
        }
        if (stop_can_be_requested()) {
            if (stop_requested()) {
                child->end();
                return std::unexpected(std::string(kStoppedText));
            }
            const int look_ms = static_cast<int>(kStopLook.count());
            timeout_ms = timeout_ms < 0 ? look_ms : std::min(timeout_ms, look_ms);
        }
        pollfd fds[3];
        Fd* owners[3];
        nfds_t count = 0;
        if (child->std_in) {
            fds[count] = {child->std_in.get(), POLLOUT, 0};
            owners[count++] = &child->std_in;
        }
        if (child->std_out) {
            fds[count] = {child->std_out.get(), POLLIN, 0};
            owners[count++] = &child->std_out;
        }
        if (child->std_err) {
            fds[count] = {child->std_err.get(), POLLIN, 0};
            owners[count++] = &child->std_err;
        }
        int ready = ::poll(fds, count, timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            child->end();
            return std::unexpected(os_error_text(err));
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            Fd& fd = *owners[i];
            if (&fd == &child->std_in) {
                ssize_t n = ::write(fd.get(), pending.data(), pending.size());
                if (n > 0) {
                    pending.remove_prefix(static_cast<std::size_t>(n));
                    if (pending.empty()) fd.reset();
                } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    // The child stopped reading (EPIPE): the rest is not wanted.
                    fd.reset();
                }
            } else {
                drain(fd, &fd == &child->std_out ? output.out : output.err);
            }
        }
    }

    if (deadline) {
        const auto remaining = std::max<Clock::duration>(*deadline - Clock::now(), Clock::duration::zero());
        output.status = child->wait_or_kill(std::chrono::ceil<std::chrono::milliseconds>(remaining));
        return output;
    }
    auto status = child->wait();
    if (!status) return std::unexpected(status.error());
    if (stop_requested()) return std::unexpected(std::string(kStoppedText));
    output.status = *status;
    return output;
}

}  // namespace ovrane::platform
