// The headless browser behind the card engine: starting it with its network
// shut off, reading its DevTools address from its error output, shutting it
// down, and clearing browsers that a dead process of the program left
// behind. The process-wide slot CARD_ENGINE holds the one running engine.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <sys/types.h>

#include "platform/channel.hpp"
#include "platform/fd.hpp"
#include "platform/guarded.hpp"
#include "platform/process.hpp"
#include "web/devtools.hpp"

namespace ovrane::web {

// What the reader of the browser's error output reports: the DevTools
// address, or the name of a shared library the browser could not load.
struct DevToolsAddress {
    std::string url{};
    bool operator==(const DevToolsAddress&) const = default;
};
struct MissingLibrary {
    std::string name{};
    bool operator==(const MissingLibrary&) const = default;
};
using BrowserStderrLine = std::variant<DevToolsAddress, MissingLibrary>;

// The body of the reader thread: reads the browser's error output line by
// line until it ends (or a line is not UTF-8) and sends what it recognises.
// Keeps reading when nobody listens any more, so the browser never blocks on
// a full pipe.
void read_browser_stderr(platform::Fd pipe, platform::Sender<BrowserStderrLine> results);

// What one error-output line says, if anything the engine needs.
std::optional<BrowserStderrLine> parse_browser_stderr_line(std::string_view line);

// The record a running browser leaves in web/run/BPID.json, so that a later
// process can end it if its owner died.
struct BrowserRunRecord {
    std::uint32_t browser = 0;
    std::uint32_t owner = 0;
    std::string profile{};
    bool operator==(const BrowserRunRecord&) const = default;
};

// {"browser":..,"owner":..,"profile":..} in compact JSON.
std::string run_record_json(const BrowserRunRecord& record);

// A run record as read back, each field only when usable: the ids when they
// are non-negative integers (their low 32 bits), the profile when it is
// text. An object with its keys in any order or an array of the values in
// the order above; other keys are ignored. Nothing when the text is not JSON
// or repeats a key.
struct RunRecordFields {
    std::optional<std::uint32_t> browser{};
    std::optional<std::uint32_t> owner{};
    std::optional<std::string> profile{};
};
std::optional<RunRecordFields> read_run_record(std::string_view text);

// The browser's command line after the program name, in its fixed order.
// `as_root` adds "--no-sandbox", without which Chromium refuses to run as
// the superuser.
std::vector<std::string> browser_arguments(const std::filesystem::path& profile_dir, bool as_root);

// The folder where profile folders live (web in the data folder), and
// whether a path is one of them ("profile-PID-NANOS" directly inside it).
std::filesystem::path card_engine_profile_area();
bool is_profile_folder(const std::filesystem::path& path, const std::filesystem::path& area);

// Ends browsers whose owning process is gone and removes their profile
// folders and run records. A record whose owner still runs is never touched;
// a browser is killed only when its command line names the recorded profile,
// and only profile folders inside `area` are removed or looked for. Never
// fails.
void clear_stale_browsers(const std::filesystem::path& run_dir, const std::filesystem::path& area);

// Ends a child whose start failed, removes its profile folder and answers
// the failure with `message`.
std::unexpected<std::string> kill_browser(const std::filesystem::path& profile_dir, platform::Child& child,
                                          std::string message);

// The process ids below `root` in the process tree (children first found,
// then theirs). A browser started through a wrapper script runs as the
// script's child; ending only the script would leave it running.
std::vector<pid_t> descendant_processes(pid_t root);

// The engine slot: one lock around the optional running engine, created on
// first use and never destroyed. Holders may start, use, take out or shut
// down the engine. It may be held while FOUND_BROWSER is taken, never the
// reverse.
struct CardEngineSlot {
    platform::Guarded<std::optional<CardEngine>>& get() const;
    template <class F>
    auto with(F&& f) const {
        return get().with(std::forward<F>(f));
    }
    template <class F>
    auto try_with(F&& f) const {
        return get().try_with(std::forward<F>(f));
    }
};
inline constexpr CardEngineSlot CARD_ENGINE{};

}  // namespace ovrane::web
