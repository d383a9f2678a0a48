#pragma once
// A logging stand-in for zenity, put first on PATH: zenity waits for a
// person, so dialog tests answer for one. Every call appends its arguments
// (one per line, then a line "--") to the log; the answer is the next line
// of the answers file: a path is printed as the choice, "CANCEL" exits 1 as
// a cancelled dialog does. With no answer left the dialog is cancelled.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/test_files.hpp"

namespace ovrane::test {

struct ZenityStandIn {
    std::filesystem::path dir;
    std::filesystem::path log;
    std::filesystem::path answers;
    test_support::PathGuard path_guard;

    explicit ZenityStandIn(const std::filesystem::path& folder)
        : dir(folder), log(folder / "zenity.log"), answers(folder / "zenity.answers"),
          path_guard(folder.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")) {
        std::filesystem::create_directories(dir);
        const std::filesystem::path script = dir / "zenity";
        test_support::spit(script,
                           "#!/bin/sh\n"
                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n"
                           "echo -- >> '" + log.string() + "'\n"
                           "n=$(grep -c -- '^--$' '" + log.string() + "')\n"
                           "answer=$(sed -n \"${n}p\" '" + answers.string() + "' 2>/dev/null)\n"
                           "if [ -z \"$answer\" ] || [ \"$answer\" = CANCEL ]; then exit 1; fi\n"
                           "printf '%s\\n' \"$answer\"\n");
        ::chmod(script.c_str(), 0755);
        test_support::spit(answers, "");
    }

    // Queues the answers of the next calls, in order.
    void answer(const std::vector<std::string>& lines) {
        std::ofstream out(answers, std::ios::app);
        for (const std::string& line : lines) out << line << "\n";
    }

    // The arguments of every call so far.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out(1);
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line == "--")
                out.emplace_back();
            else
                out.back().push_back(line);
        }
        out.pop_back();
        return out;
    }
};

}  // namespace ovrane::test
