// Work asked to stop on its thread: the flag a scope names, and the waits
// on child processes that end the child when the flag is set. Real sh and
// sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/stop_request.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane::platform;
namespace fs = std::filesystem;

TEST(StopRequest, AScopeNamesTheThreadsFlagUntilItEnds) {
    EXPECT_FALSE(stop_can_be_requested());
    EXPECT_FALSE(stop_requested());
    std::atomic<bool> outer{false};
    std::atomic<bool> inner{true};
    {
        const StopScope outer_scope(outer);
        EXPECT_TRUE(stop_can_be_requested());
        EXPECT_FALSE(stop_requested());
        {
            const StopScope inner_scope(inner);
            EXPECT_TRUE(stop_requested());
            // Another thread has no flag of its own.
            bool elsewhere = true;
            std::thread([&] { elsewhere = stop_can_be_requested(); }).join();
            EXPECT_FALSE(elsewhere);
        }
        EXPECT_FALSE(stop_requested());
        outer.store(true);
        EXPECT_TRUE(stop_requested());
    }
    EXPECT_FALSE(stop_can_be_requested());
}

// A shell that writes its process id to `marker`, then sleeps for ten
// minutes as that same process.
Command sleeper(const fs::path& marker) {
    Command command;
    command.program = "/bin/sh";
    command.args = {"-c", "echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\" && exec sleep 600", "sh", marker.string()};
    return command;
}

TEST(StopRequest, WaitsOnAChildEndItWhenTheFlagIsSet) {
    const fs::path dir = ovrane::test_support::scratch_dir("stop-request");
    struct Case {
        const char* name;
        // Runs the sleeper and says how it ended.
        std::function<std::string(const Command&)> wait;
    };
    const std::vector<Case> cases = {
        {"run",
         [](const Command& command) {
             auto ran = run(command);
             return ran ? std::string("ran to its end") : ran.error();
         }},
        {"wait",
         [](const Command& command) {
             auto child = spawn(command);
             if (!child) return child.error();
             auto status = child->wait();
             return status && *status == ExitStatus{Signaled{SIGKILL}} ? std::string("killed") : std::string("other");
         }},
        {"wait_or_kill",
         [](const Command& command) {
             auto child = spawn(command);
             if (!child) return child.error();
             return child->wait_or_kill(std::chrono::minutes(10)) == ExitStatus{TimedOut{}} ? std::string("killed")
                                                                                             : std::string("other");
         }},
    };
    const std::map<std::string, std::string> expected = {
        {"run", std::string(kStoppedText)}, {"wait", "killed"}, {"wait_or_kill", "killed"}};
    for (const Case& c : cases) {
        const fs::path marker = dir / c.name;
        std::atomic<bool> stop{false};
        // Sets the flag once the child is running: its marker is there.
        std::thread stopper([&] {
            while (!fs::exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stop.store(true);
        });
        std::string outcome;
        {
            const StopScope scope(stop);
            outcome = c.wait(sleeper(marker));
        }
        stopper.join();
        EXPECT_EQ(outcome, expected.at(c.name)) << c.name;
        // The child is gone, reaped.
        const auto pid = std::stoi(ovrane::test_support::slurp(marker));
        EXPECT_EQ(::kill(pid, 0), -1) << c.name;
        EXPECT_EQ(errno, ESRCH) << c.name;
    }
}

}  // namespace
