#pragma once
// Running the real ovrane executable from tests.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.hpp"

namespace ovrane::test {

inline std::filesystem::path ovrane_binary() { return std::filesystem::path(OVRANE_BINARY_DIR) / "ovrane"; }

struct EntryRun {
    int code = -1;  // -1 when the program did not exit normally
    std::string out{};
    std::string err{};
};

// Runs ovrane with the arguments (in `dir` when given), environment edits on
// top of the test's own, and a time limit.
inline EntryRun run_ovrane(std::vector<std::string> args, std::vector<platform::EnvEdit> env = {},
                           std::optional<std::filesystem::path> dir = std::nullopt,
                           std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    platform::Command command;
    command.program = ovrane_binary().string();
    command.args = std::move(args);
    command.env = std::move(env);
    command.working_dir = std::move(dir);
    auto output = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = limit});
    EntryRun run;
    if (!output) {
        ADD_FAILURE() << "couldn't start ovrane: " << output.error();
        return run;
    }
    if (auto* exited = std::get_if<platform::Exited>(&output->status)) run.code = exited->code;
    run.out = std::move(output->out);
    run.err = std::move(output->err);
    return run;
}

// A fresh folder for one test, removed with it.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovrane-entry-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace ovrane::test
