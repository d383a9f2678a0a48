#pragma once
// Crash reports: a panic, an uncaught exception or a fatal signal leaves a
// plain-text report ("crash-" unix seconds ".txt") in the logs folder before
// the process goes on to end as it would without it. The ten newest reports
// are kept.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/panic.hpp"

namespace ovrane::cli {

inline constexpr std::size_t kCrashReportsKept = 10;

// A crash report's modified time and full path.
struct CrashFileEntry {
    std::int64_t secs = 0;
    std::uint32_t nanos = 0;
    std::filesystem::path path{};
    bool operator==(const CrashFileEntry&) const = default;
};

// True when the name begins with "crash-", whatever follows.
bool is_crash_report_name(std::string_view name);

// The entry's own modified time (a symbolic link is not followed), or
// nothing when it cannot be read or lies before 1970.
std::optional<CrashFileEntry> crash_file_entry(const std::filesystem::directory_entry& entry);

// The crash reports of a listing, in listing order; entries that cannot be
// read are skipped, and a listing that fails part way ends there.
std::vector<CrashFileEntry> list_crash_files(std::filesystem::directory_iterator listing);

// Deletes every crash report in the folder but the ten newest (equal times
// keep their listing order). Failures are ignored.
void prune_crash_reports(const std::filesystem::path& folder);

// The report's text for the given unix seconds, panic description and
// backtrace.
std::string crash_report_text(std::uint64_t unix_secs, std::string_view description, std::string_view backtrace);

// The backtrace of the calling thread, one numbered frame per line.
std::string capture_backtrace();

// Writes the report of a panic with this message into the logs folder,
// prunes old reports and then calls the previous hook with the message.
// Nothing here stops the panic: every file error is ignored.
void write_crash_report(const platform::PanicHook& previous, std::string_view message);

// The panic hook that writes reports; it owns the hook it replaces.
platform::PanicHook crash_hook(platform::PanicHook previous);

// Installs crash reports for the whole process: the panic hook (chained to the
// one installed before), uncaught exceptions routed to panic, and a handler
// on an alternate stack for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT that
// writes a report and then lets the signal end the process as it would have.
// Called once, from the main thread, before any other thread is started.
void install_crash_reports();

}  // namespace ovrane::cli
