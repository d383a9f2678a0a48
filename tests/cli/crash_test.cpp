// Crash reports: the report's text, pruning to the ten newest, and the three
// ways a process can crash (a panic, an uncaught exception, a fatal signal),
// each in a child process that really dies.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/version.hpp"
#include "cli/crash.hpp"
#include "foundation/data_dir.hpp"
#include "platform/panic.hpp"
#include "support/child_time.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::cli;
namespace fs = std::filesystem;

// Gives a test an empty logs folder. remove_all also clears a plain file of that name, and its
// error is ignored because the folder may not exist yet; create_directories throws if the folder
// can't be made.
fs::path fresh_logs() {
    fs::path logs = foundation::app_data_dir() / "logs";
    std::error_code ec;
    fs::remove_all(logs, ec);
    fs::create_directories(logs);
    return logs;
}

// The stream is closed before this returns, so a set_mtime that follows isn't undone by a late
// write.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A file that can't be opened reads as an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the file's own modified time (a link's, not its target's).
void set_mtime(const fs::path& path, std::int64_t secs, long nanos = 0) {
    struct timespec times[2] = {{secs, nanos}, {secs, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::set<std::string> crash_names(const fs::path& logs) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(logs))
        if (entry.path().filename().string().starts_with("crash-")) names.insert(entry.path().filename().string());
    return names;
}

// Narrower than crash_names: digits and .txt are required, so crash-notes.md is left out.
std::vector<fs::path> reports(const fs::path& logs) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(logs))
        if (std::regex_match(entry.path().filename().string(), std::regex(R"(crash-\d+\.txt)")))
            found.push_back(entry.path());
    return found;
}

// Eleven old reports with distinct times, and an odd crash file newer than them.
void plant_old_reports(const fs::path& logs) {
    for (int i = 0; i < 11; ++i) {
        fs::path p = logs / ("crash-" + std::to_string(1000 + i) + ".txt");
        write_text(p, "old");
        set_mtime(p, 1000 + i);
    }
    write_text(logs / "crash-notes.md", "notes");
    // Newer than the eleven old reports, so it takes one of the ten places although it isn't a
    // report itself.
    set_mtime(logs / "crash-notes.md", 5000);
    write_text(logs / "service.log", "service");
    // The oldest file of them all: pruning that looked beyond the crash- prefix would delete it
    // first.
    set_mtime(logs / "service.log", 10);
}

// What survives a new report on top of plant_old_reports: the new one, the
// notes and the eight newest old reports.
void expect_pruned_to_ten(const fs::path& logs) {
    // Eleven old reports, the notes and the new report make 13, so the three oldest, 1000 to 1002,
    // have to go.
    std::set<std::string> names = crash_names(logs);
    EXPECT_EQ(names.size(), 10u) << testing::PrintToString(names);
    EXPECT_TRUE(names.count("crash-notes.md"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(names.count("crash-" + std::to_string(1000 + i) + ".txt")) << i;
    for (int i = 3; i < 11; ++i) EXPECT_TRUE(names.count("crash-" + std::to_string(1000 + i) + ".txt")) << i;
    EXPECT_TRUE(fs::exists(logs / "service.log")) << "the service log was touched";
}

// The one report newer than the planted ones.
std::string newest_report(const fs::path& logs) {
    std::vector<fs::path> found = reports(logs);
    // Planted reports are told apart by their content, so a second new report would stay in the
    // list and fail the count.
    std::erase_if(found, [](const fs::path& p) { return read_text(p) == "old"; });
    EXPECT_EQ(found.size(), 1u);
    // EXPECT_EQ doesn't stop the test, and front() on an empty vector is undefined.
    return found.empty() ? std::string() : read_text(found.front());
}

TEST(CrashReport, NamesThatCountAsReports) {
    EXPECT_TRUE(is_crash_report_name("crash-1700000000.txt"));
    EXPECT_TRUE(is_crash_report_name("crash-notes.md"));
    EXPECT_TRUE(is_crash_report_name("crash-"));
    EXPECT_FALSE(is_crash_report_name("crash.txt"));
    EXPECT_FALSE(is_crash_report_name("Crash-1.txt"));
    EXPECT_FALSE(is_crash_report_name("service.log"));
    EXPECT_FALSE(is_crash_report_name("old-crash-1.txt"));
}

TEST(CrashReport, TextFollowsTheTemplate) {
    EXPECT_EQ(crash_report_text(1700000000, "thread 'main' panicked:\nboom", "  0: a\n  1: b"),
              "Ovrane " + std::string(ovrane::foundation::kVersion) + " crash report\ntime: 1700000000\nsystem: linux x86_64\n\nthread 'main' panicked:\nboom\n\n"
              "backtrace:\n  0: a\n  1: b\n");
}

TEST(CrashReport, WritingAReportPrunesToTheTenNewestAndCallsThePreviousHook) {
    fs::path logs = fresh_logs();
    plant_old_reports(logs);
    std::vector<std::string> passed_on;
    auto before = std::chrono::system_clock::now();
    write_crash_report([&](std::string_view message) { passed_on.emplace_back(message); }, "the board fell over");

    EXPECT_EQ(passed_on, std::vector<std::string>{"the board fell over"});
    expect_pruned_to_ten(logs);
    std::string text = newest_report(logs);
    EXPECT_TRUE(text.starts_with("Ovrane " + std::string(ovrane::foundation::kVersion) + " crash report\ntime: ")) << text;
    EXPECT_NE(text.find("\nsystem: linux x86_64\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("panicked:\nthe board fell over\n\nbacktrace:\n  0: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n"));

    // The file is named after the clock, within the second of the call.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
    std::vector<fs::path> found = reports(logs);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const fs::path& p) {
        std::string name = p.filename().string();
        // Skips the six characters of "crash-"; stoll stops at the dot, so crash-1700000000.txt
        // gives 1700000000.
        long long named = std::stoll(name.substr(6));
        return named >= secs && named <= secs + 2 && text == read_text(p);
    }));
}

TEST(CrashReport, PruningSortsByTimeAndJudgesLinksByTheirOwnTime) {
    fs::path logs = fresh_logs();
    fs::path target = logs / "target.txt";
    write_text(target, "x");
    // Far newer than the rest: judged by this time, crash-link would survive.
    set_mtime(target, 9'000'000);
    for (int i = 0; i < 10; ++i) {
        fs::path p = logs / ("crash-" + std::to_string(i));
        write_text(p, "r");
        set_mtime(p, 2000, i * 1000);  // same second, nanoseconds decide
    }
    fs::create_symlink(target, logs / "crash-link");
    set_mtime(logs / "crash-link", 1500);
    fs::create_symlink(logs / "missing", logs / "crash-dangling");
    // Following this link fails, yet it has to count. With it there are twelve entries, so two go:
    // crash-link at 1500 s and crash-0 at 2000 s sharp. At 500 ns past 2000 s it sits between
    // crash-0 and crash-1 and is kept.
    set_mtime(logs / "crash-dangling", 2000, 500);

    auto link = crash_file_entry(fs::directory_entry(logs / "crash-link"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->secs, 1500);

    prune_crash_reports(logs);
    std::set<std::string> names = crash_names(logs);
    EXPECT_FALSE(names.count("crash-link")) << "a link was judged by its target's time";
    EXPECT_FALSE(names.count("crash-0")) << "nanoseconds were not compared";
    EXPECT_TRUE(names.count("crash-dangling"));
    EXPECT_EQ(names.size(), 10u);
    EXPECT_TRUE(fs::exists(target)) << "deleting the link deleted its target";
}

TEST(CrashReport, ALogsFolderThatCannotBeMadeLosesTheReportQuietly) {
    fs::path logs = foundation::app_data_dir() / "logs";
    std::error_code ec;
    fs::remove_all(logs, ec);
    // A plain file takes the folder's name, so the folder can't be created.
    write_text(logs, "a file where the folder should be");
    bool called = false;
    write_crash_report([&](std::string_view) { called = true; }, "nowhere to write");
    // The previous hook must run even when the report can't be stored.
    EXPECT_TRUE(called);
    EXPECT_TRUE(fs::is_regular_file(logs));
    fs::remove(logs);
}

// ---- Real crashes, each in a child that dies --------------------------------

TEST(CrashReportDeathTest, APanicWritesOneReportAndStillPrintsItsMessage) {
    fs::path logs = fresh_logs();
    plant_old_reports(logs);
    // The body runs in a child process, so the hooks and the death stay there, while the report it
    // leaves on disk can be read here afterwards.
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            install_crash_reports();
            platform::panic("the hand lost its pen");
        },
        testing::KilledBySignal(SIGABRT), "panic: the hand lost its pen");
    expect_pruned_to_ten(logs);
    std::string text = newest_report(logs);
    EXPECT_NE(text.find("panicked:\nthe hand lost its pen\n"), std::string::npos) << text;
    // The panic ends in abort, whose signal is handled as well. Reports are named by the second,
    // so a second one could replace the first without changing the count; its text would give it
    // away.
    EXPECT_EQ(text.find("SIGABRT"), std::string::npos) << "the abort after the panic wrote a report of its own";
}

TEST(CrashReportDeathTest, AnUncaughtExceptionOnAnotherThreadIsReported) {
    fs::path logs = fresh_logs();
    // An exception that leaves a thread's function calls std::terminate, so the join never returns
    // and no catch around it could help. The message reaches the report under the same heading as
    // a panic.
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            install_crash_reports();
            std::thread([] { throw std::runtime_error("nobody caught the card"); }).join();
        },
        testing::KilledBySignal(SIGABRT), "nobody caught the card");
    std::vector<fs::path> found = reports(logs);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(read_text(found.front()).find("panicked:\nnobody caught the card\n"), std::string::npos);
}

TEST(CrashReportDeathTest, AFatalSignalIsReportedPrunedAndThenEndsTheProcess) {
    fs::path logs = fresh_logs();
    plant_old_reports(logs);
    // The child must die of SIGSEGV itself: a handler that wrote the report and then exited would
    // fail the predicate. The empty pattern accepts whatever is on stderr.
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            install_crash_reports();
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "");
    expect_pruned_to_ten(logs);
    std::string text = newest_report(logs);
    EXPECT_TRUE(text.starts_with("Ovrane " + std::string(ovrane::foundation::kVersion) + " crash report\ntime: ")) << text;
    EXPECT_NE(text.find("\nsystem: linux x86_64\n\nfatal signal 11 (SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\nbacktrace:\n  0: "), std::string::npos) << text;
    // The closing bracket and newline show that the last line was written in full before the
    // process ended.
    EXPECT_TRUE(text.ends_with("]\n")) << text;
}

TEST(CrashReportDeathTest, AnAbortFromOutsideIsReported) {
    fs::path logs = fresh_logs();
    // Here no panic came first, so the SIGABRT that is kept quiet after a panic has to produce the
    // report.
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            install_crash_reports();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");
    std::vector<fs::path> found = reports(logs);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(read_text(found.front()).find("fatal signal 6 (SIGABRT"), std::string::npos);
}

// Volatile, so the compiler must read it on each call and can't conclude that the recursion has no
// end. Depth counts up from 0 and the stack runs out long before it could reach -1.
volatile int g_never_reached = -1;

[[gnu::noinline]] int recurse_without_end(int depth) {
    if (depth == g_never_reached) return 0;
    // Each frame takes at least 1 KiB, so a stack of 8 MiB lasts for about 8,000 calls at most.
    volatile char block[1024];
    block[0] = static_cast<char>(depth);
    // Reading the block after the call keeps this from being a tail call, which could be turned
    // into a loop that uses no stack.
    return recurse_without_end(depth + 1) + block[0];
}

// With the normal stack used up, a handler running on it would fault again and leave no report, so
// the signal has to be handled on a separate stack.
TEST(CrashReportDeathTest, AStackOverflowIsReportedFromTheAlternateStack) {
    fs::path logs = fresh_logs();
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            install_crash_reports();
            std::exit(recurse_without_end(0));
        },
        testing::KilledBySignal(SIGSEGV), "");
    std::vector<fs::path> found = reports(logs);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(read_text(found.front()).find("fatal signal 11 (SIGSEGV"), std::string::npos);
}

}  // namespace
