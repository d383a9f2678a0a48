// Work asked to stop on its thread: the flag a scope names, and the waits
// on child processes that end the child, and what it started, when the flag
// is set. Real sh and sleep.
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
#include "support/processes.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane::platform;
namespace fs = std::filesystem;
using ovrane::test_support::eventually;
using ovrane::test_support::process_running;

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

// A shell that runs `setup`, leaves a grandchild at work, as installers and
// model workers do, with its id in MARKER.grandchild; then writes its own
// process id to `marker` and runs `rest`.
Command shell_with_grandchild(const fs::path& marker, const std::string& setup, const std::string& rest) {
    Command command;
    command.program = "/bin/sh";
    command.args = {"-c",
                    setup + "sleep 600 & echo $! > \"$1.grandchild\"; echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"; " +
                        rest,
                    "sh", marker.string()};
    return command;
}

// Kills the process whose id the file holds, if it holds one.
void kill_named_in(const fs::path& pid_file) {
    const std::string text = ovrane::test_support::slurp(pid_file);
    if (!text.empty() && text.find_first_not_of("0123456789\n") == std::string::npos) ::kill(std::stoi(text), SIGKILL);
}

// Runs `wait` on the command under a stop flag that is set once the command's
// marker is there, and says how it ended. A marker that never comes is a
// failure, and the flag is set all the same; a wait the flag doesn't end is
// a failure too, and the child and grandchild are killed, so the test never
// waits for the sleeper's ten minutes.
template <typename Wait>
auto stopped_midway(const Command& command, const fs::path& marker, Wait wait) {
    std::atomic<bool> stop{false};
    std::atomic<bool> marked{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> ended_by_the_flag{true};
    std::thread stopper([&] {
        marked.store(eventually([&] { return fs::exists(marker); }));
        stop.store(true);
        if (eventually([&] { return ended.load(); })) return;
        ended_by_the_flag.store(false);
        kill_named_in(marker);
        kill_named_in(marker.string() + ".grandchild");
    });
    const StopScope scope(stop);
    auto outcome = wait(command);
    ended.store(true);
    stopper.join();
    EXPECT_TRUE(marked.load()) << "the child never wrote " << marker;
    EXPECT_TRUE(ended_by_the_flag.load()) << "the wait went on after the flag was set";
    return outcome;
}

// The process whose id the file holds no longer runs.
void expect_gone(const fs::path& pid_file, const std::string& what) {
    const auto pid = std::stoi(ovrane::test_support::slurp(pid_file));
    EXPECT_TRUE(eventually([&] { return !process_running(pid); })) << what;
}

TEST(StopRequest, WaitsOnAChildEndItAndWhatItStartedWhenTheFlagIsSet) {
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
             return status && *status == ExitStatus{Signaled{SIGTERM}} ? std::string("ended") : std::string("other");
         }},
        {"wait_or_kill",
         [](const Command& command) {
             auto child = spawn(command);
             if (!child) return child.error();
             return child->wait_or_kill(std::chrono::minutes(10)) == ExitStatus{TimedOut{}} ? std::string("ended")
                                                                                             : std::string("other");
         }},
    };
    const std::map<std::string, std::string> expected = {
        {"run", std::string(kStoppedText)}, {"wait", "ended"}, {"wait_or_kill", "ended"}};
    for (const Case& c : cases) {
        const fs::path marker = dir / c.name;
        for (const ChildLifetime lifetime : {ChildLifetime::Independent, ChildLifetime::EndsWithThisProcess}) {
            fs::remove(marker);
            Command command = shell_with_grandchild(marker, "", "exec sleep 600");
            command.lifetime = lifetime;
            const std::string what =
                std::string(c.name) + (lifetime == ChildLifetime::Independent ? "" : ", ending with us");
            EXPECT_EQ(stopped_midway(command, marker, c.wait), expected.at(c.name)) << what;
            if (!fs::exists(marker)) continue;
            // The child is gone, reaped.
            const auto pid = std::stoi(ovrane::test_support::slurp(marker));
            EXPECT_EQ(::kill(pid, 0), -1) << what;
            EXPECT_EQ(errno, ESRCH) << what;
            expect_gone(fs::path(marker.string() + ".grandchild"), what + ": its grandchild");
        }
    }
}

// Ending asks first (SIGTERM to the child's whole group), so a child can
// tidy up; whatever ignores that is killed once the grace is over.
TEST(StopRequest, AnEndedChildMayTidyUpAndWhatIgnoresTheRequestIsKilled) {
    const fs::path dir = ovrane::test_support::scratch_dir("stop-request-grace");
    const auto wait = [](const Command& command) {
        auto child = spawn(command);
        EXPECT_TRUE(child) << child.error();
        auto status = child->wait();
        return status ? *status : ExitStatus{Exited{-1}};
    };

    const fs::path tidy = dir / "tidy";
    EXPECT_EQ(stopped_midway(shell_with_grandchild(tidy, "trap 'echo tidied > \"$1.tidied\"; exit 3' TERM; ", "wait"),
                             tidy, wait),
              ExitStatus{Exited{3}});
    EXPECT_EQ(ovrane::test_support::slurp(dir / "tidy.tidied"), "tidied\n");
    expect_gone(dir / "tidy.grandchild", "the tidy child's grandchild");

    // The grandchild inherits the ignored signal: both are killed.
    const fs::path deaf = dir / "deaf";
    EXPECT_EQ(stopped_midway(shell_with_grandchild(deaf, "trap '' TERM; ", "wait"), deaf, wait),
              ExitStatus{Signaled{SIGKILL}});
    expect_gone(dir / "deaf.grandchild", "the deaf child's grandchild");
}

}  // namespace
