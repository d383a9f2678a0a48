#pragma once
// Looking at processes a test started (or that its subject started) from
// outside: whether one still runs, and waiting for that to change.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/types.h>

#include "platform/process.hpp"
#include "support/test_files.hpp"

namespace ovrane::test_support {

// Running, as opposed to gone or a zombie that nobody has reaped yet.
inline bool process_running(pid_t pid) {
    const std::string stat = slurp(fs::path("/proc") / std::to_string(pid) / "stat");
    if (stat.empty()) return false;
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// Waits for the condition, which follows from an event the test can't wait
// on directly (a process ending, a file appearing); the limit only ends a hang.
template <typename Condition>
bool eventually(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// `ovrane --mcp` in `dir`, its input and output piped for a test that talks
// to it line by line.
inline platform::Command stdio_agent_server(const fs::path& dir) {
    platform::Command command;
    command.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
    command.args = {"--mcp"};
    command.working_dir = dir;
    command.std_in = platform::StdioPipe{};
    command.std_out = platform::StdioPipe{};
    return command;
}

}  // namespace ovrane::test_support
