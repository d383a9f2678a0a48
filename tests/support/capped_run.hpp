#pragma once
// Runs a program as a child whose address space is capped, and tells how it
// ended and its peak resident memory (of it and the children it waited for):
// memory bounds are checked on the real program, in a process of its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_time.hpp"
#include "support/test_files.hpp"

namespace ovrane::test_support {

struct CappedRun {
    int code = -1;  // -1: ended by a signal, or past the time limit
    double peak_mb = 0.0;
    std::string err;
};

// Runs `program` (found on PATH when it has no slash) with `args` in `dir`,
// its address space capped at `cap` bytes (RLIM_INFINITY: none), standard
// output dropped and standard error kept.
inline CappedRun run_capped(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& dir, rlim_t cap,
                            std::chrono::seconds limit = std::chrono::seconds(240)) {
    const std::filesystem::path err_file = dir / "capped-stderr.txt";
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit memory{cap, cap};
        ::setrlimit(RLIMIT_AS, &memory);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        const int null = ::open("/dev/null", O_WRONLY);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || err < 0) ::_exit(126);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    CappedRun run;
    rusage usage{};
    const std::optional<int> status = wait_for_child(pid, limit, &usage);
    if (status && WIFEXITED(*status)) run.code = WEXITSTATUS(*status);
    run.peak_mb = double(usage.ru_maxrss) / 1024.0;
    run.err = slurp(err_file);
    return run;
}

}  // namespace ovrane::test_support
