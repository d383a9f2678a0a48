#pragma once
// Every child process a test waits for has a time limit, so that a fault
// which keeps one running fails its test instead of holding the suite up
// until the runner gives up on all of it.
#include <cerrno>
#include <chrono>
#include <optional>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovrane::test_support {

// Far longer than any child of a test takes on a busy two-core machine.
inline constexpr std::chrono::seconds kChildTimeLimit{120};

// For a forked child or a death test's statement, first thing: past the
// limit the child is ended by SIGALRM, which no expected ending matches.
inline void limit_child_time(std::chrono::seconds limit = kChildTimeLimit) {
    ::alarm(static_cast<unsigned>(limit.count()));
}

// Waits for the child to end, at most `limit`: its wait status, or none when
// it was still running then (it is killed and reaped, so nothing is left).
// `usage`, when given, gets what the child used (its peak memory, say).
inline std::optional<int> wait_for_child(pid_t pid, std::chrono::seconds limit = kChildTimeLimit,
                                         rusage* usage = nullptr) {
    const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = true;
    if (watch >= 0) {
        pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ended = false;
                break;
            }
            const int got = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (got > 0) break;
            if (got == 0) {
                ended = false;
                break;
            }
        }
        ::close(watch);
    }
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::wait4(pid, &status, 0, usage) < 0 && errno == EINTR) {
    }
    if (!ended) return std::nullopt;
    return status;
}

}  // namespace ovrane::test_support
