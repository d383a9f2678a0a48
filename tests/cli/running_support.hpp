#pragma once
// The real ovrane running in the background: its error output read as it
// comes, so a test can act on a progress line, and the processes left
// running on this machine found by what their command lines mention.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "entry_support.hpp"
#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"

namespace ovrane::test {

using namespace std::chrono_literals;

// Waits for the condition; the limit is only there to end a hang.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct RunningOvrane {
    platform::Child child;
    std::string err;

    // Reads what has come within a moment; false once the output has ended.
    bool read_more() {
        if (!child.std_err) return false;
        pollfd p{child.std_err.get(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) return true;
        char buffer[4096];
        auto n = platform::read_some(child.std_err.get(), buffer);
        if (!n || *n == 0) {
            child.std_err.reset();
            return false;
        }
        err.append(buffer, *n);
        return true;
    }

    // Reads the error output until it holds `part` (true) or ends (false).
    bool wait_for_err(const std::string& part) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (err.find(part) == std::string::npos)
            if (!read_more() || std::chrono::steady_clock::now() > end) return err.find(part) != std::string::npos;
        return true;
    }

    // Waits for the end, reading the rest of the error output.
    platform::ExitStatus finish() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (read_more() && std::chrono::steady_clock::now() < end) {
        }
        auto status = child.wait();
        return status ? *status : platform::ExitStatus{platform::Exited{-1}};
    }
};

// Starts ovrane in `dir`, with environment edits on top of the test's own
// and its standard output where `out` says.
inline std::optional<RunningOvrane> start_ovrane(std::vector<std::string> args, const std::filesystem::path& dir,
                                                 std::vector<platform::EnvEdit> env = {},
                                                 platform::Stdio out = platform::StdioNull{}) {
    platform::Command command;
    command.program = ovrane_binary().string();
    command.args = std::move(args);
    command.env = std::move(env);
    command.working_dir = dir;
    command.std_in = platform::StdioNull{};
    command.std_out = std::move(out);
    command.std_err = platform::StdioPipe{};
    auto child = platform::spawn(command);
    if (!child) {
        ADD_FAILURE() << "couldn't start ovrane: " << child.error();
        return std::nullopt;
    }
    return RunningOvrane{std::move(*child), {}};
}

struct ProcessSeen {
    int pid = 0;
    std::string name;  // the kernel's short name
};

// Processes still running (not zombies) whose command line mentions `marker`.
inline std::vector<ProcessSeen> running_processes_mentioning(const std::string& marker) {
    std::vector<ProcessSeen> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Processes come and go while the folder is listed: one that is gone
        // reads as nothing.
        const std::string cmdline = platform::read_file(entry.path() / "cmdline").value_or("");
        if (cmdline.find(marker) == std::string::npos) continue;
        const std::string stat = platform::read_file(entry.path() / "stat").value_or("");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) continue;
        const char state = stat[close + 2];
        if (state == 'Z' || state == 'X') continue;
        found.push_back({std::atoi(name.c_str()), stat.substr(open + 1, close - open - 1)});
    }
    return found;
}

// Running children of `parent` with the kernel's short name `name` and an
// argument `arg`.
inline std::vector<int> running_children(int parent, const std::string& name, const std::string& arg) {
    std::vector<int> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = platform::read_file(entry.path() / "stat").value_or("");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent || state == 'Z' || state == 'X' || stat.substr(open + 1, close - open - 1) != name) continue;
        const std::string cmdline = platform::read_file(entry.path() / "cmdline").value_or("");
        if (cmdline.find('\0' + arg + '\0') != std::string::npos) found.push_back(std::atoi(pid.c_str()));
    }
    return found;
}

// Whether a process is still running (gone and zombies are not).
inline bool still_running(int pid) {
    const std::string stat = platform::read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ovrane::test
