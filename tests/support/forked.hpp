#pragma once
// Runs a check in a forked child, for what a test must not do to its own
// process (lower a resource limit, give up root). The child's answer is its
// exit status: 0 when the check held.
#include <functional>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

#include "support/child_time.hpp"

namespace ovrane::test_support {

// The child's exit status, or -1 when it died from a signal or was still
// running at the time limit.
inline int run_in_child(const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(check() ? 0 : 1);
    const std::optional<int> status = wait_for_child(pid);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace ovrane::test_support
