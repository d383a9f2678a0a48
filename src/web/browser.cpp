/*
 * Works out which browser program draws the cards and what to call it. current_browser_places
 * turns the environment into a list of places, find_browser_in tries them in a fixed order, and
 * find_browser runs that search under the FOUND_BROWSER lock and keeps the answer, including
 * "nothing found". Places are gathered without checking that they exist; the file tests come in
 * the search. The label is derived from the found path alone, so the browser is not started to
 * learn its name.
 */
#include "web/browser.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include "foundation/data_dir.hpp"
#include "foundation/tree_search.hpp"
#include "foundation/unicode.hpp"

namespace ovrane::web {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShellProgram = "chrome-headless-shell";
constexpr std::string_view kPlaywrightPrefix = "chromium_headless_shell";

#ifdef __APPLE__
constexpr std::array<std::string_view, 4> kApplicationPrograms = {
    "Google Chrome.app/Contents/MacOS/Google Chrome",
    "Chromium.app/Contents/MacOS/Chromium",
    "Microsoft Edge.app/Contents/MacOS/Microsoft Edge",
    "Brave Browser.app/Contents/MacOS/Brave Browser",
};
#else
// Earlier names win over later ones, wherever on the search path they are found.
constexpr std::array<std::string_view, 7> kInstalledPrograms = {
    "chromium-headless-shell", "chromium",       "chromium-browser", "google-chrome",
    "google-chrome-stable",    "microsoft-edge", "brave-browser",
};
#endif

// A variable that is set but empty counts as unset, so callers don't build paths from an empty
// folder.
std::optional<fs::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> home_folder() { return env_path("HOME"); }

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool is_existing_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);  // follows links
}

bool is_program(const fs::path& path, bool must_be_executable) {
    if (!is_existing_file(path)) return false;
    return !must_be_executable || ::access(path.c_str(), X_OK) == 0;
}

// True when `path` lies inside `base` (or is it), comparing whole components.
bool path_starts_with(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty()) continue;  // a trailing separator
        // Comparing components rather than characters keeps "/data/engine2" out of "/data/engine":
        // the last components differ although the text begins alike.
        if (p == path.end() || *p != *b) return false;
    }
    return true;
}

fs::path web_dir() { return foundation::app_data_dir() / "web"; }

}  // namespace

fs::path card_engine_dir() { return web_dir() / "engine"; }

fs::path card_engine_run_dir() { return web_dir() / "run"; }

BrowserPlaces current_browser_places() {
    BrowserPlaces places;
    // Kept even when empty; find_browser_in passes an empty value over.
    if (const char* value = std::getenv("OVRANE_BROWSER")) places.override_browser = std::string(value);
    places.engine_dir = card_engine_dir();
    std::optional<fs::path> home = home_folder();
#ifdef __APPLE__
    if (home) places.playwright_cache = *home / "Library" / "Caches" / "ms-playwright";
    for (std::string_view program : kApplicationPrograms) places.installed.push_back(fs::path("/Applications") / program);
    if (home)
        for (std::string_view program : kApplicationPrograms)
            places.installed.push_back(*home / "Applications" / program);
#else
    // A relative XDG_CACHE_HOME is ignored, and the folder under HOME is used as if the variable
    // were unset.
    if (auto cache = env_path("XDG_CACHE_HOME"); cache && cache->is_absolute())
        places.playwright_cache = *cache / "ms-playwright";
    else if (home)
        places.playwright_cache = *home / ".cache" / "ms-playwright";
    // The search path as a shell would walk it, except that empty and
    // relative entries (the current folder) are passed over: the program
    // found is started later from wherever this process happens to be.
    std::vector<fs::path> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (true) {
            // With no colon left, substr(0, npos) takes the whole rest. "/usr/bin::/opt/bin"
            // yields "/usr/bin", an empty entry that is dropped, and "/opt/bin".
            std::size_t colon = rest.find(':');
            fs::path folder(std::string(rest.substr(0, colon)));
            if (folder.is_absolute()) folders.push_back(folder);
            // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and
            // repeat the last folder forever.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // Names form the outer loop, so a preferred name in the last folder comes before a less
    // preferred one in the first. Ten folders give 70 candidates.
    for (std::string_view program : kInstalledPrograms)
        for (const fs::path& folder : folders) places.installed.push_back(folder / program);
    places.installed_must_be_executable = true;
#endif
    return places;
}

std::optional<fs::path> next_playwright_shell_dir(fs::directory_iterator& listing, std::error_code& error) {
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) return std::nullopt;
        fs::path entry = listing->path();
        if (entry.filename().native().starts_with(kPlaywrightPrefix)) {
            // Step past the match before returning it, or the next call would answer the same
            // entry again. The path was copied out above, so moving the listing doesn't affect it.
            listing.increment(error);
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> find_browser_in(const BrowserPlaces& places) {
    // An override that names no regular file is not an error; the search goes on with the other
    // places.
    if (places.override_browser && !places.override_browser->empty()) {
        fs::path chosen(*places.override_browser);
        if (is_existing_file(chosen)) {
            // Absolute, so that starting it never searches the path for a
            // program of the same name.
            std::error_code ec;
            fs::path absolute = fs::absolute(chosen, ec);
            return ec ? chosen : absolute;
        }
    }

    if (auto shell = foundation::find_file_in_tree(places.engine_dir, kShellProgram)) return shell;

    if (places.playwright_cache) {
        std::error_code error;
        fs::directory_iterator listing(*places.playwright_cache, error);
        if (!error) {
            // A directory listing comes in no particular order, so the matches are collected and
            // sorted first. If the listing breaks off, those gathered so far are still tried.
            std::vector<fs::path> candidates;
            while (auto entry = next_playwright_shell_dir(listing, error)) candidates.push_back(std::move(*entry));
            std::sort(candidates.begin(), candidates.end(),
                      [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
            // Walked from the last name back; a folder without the shell program in it gives way
            // to the one before.
            for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
                if (auto shell = foundation::find_file_in_tree(*it, kShellProgram)) return shell;
        }
    }

    for (const fs::path& candidate : places.installed)
        if (is_program(candidate, places.installed_must_be_executable)) return candidate;
    return std::nullopt;
}

platform::Guarded<FoundBrowser>& FoundBrowserSlot::get() const {
    // The static pointer is set once even when threads race here, and since the object isn't
    // deleted, threads still running at exit can use it.
    static auto* slot = new platform::Guarded<FoundBrowser>();
    return *slot;
}

void FoundBrowserSlot::reset() const {
    get().with([](FoundBrowser& found) { found = FoundBrowser{}; });
}

std::optional<fs::path> find_browser() {
    // The search runs inside the lock, so callers arriving together wait for one search and share
    // its answer. The separate searched flag is what lets an empty path mean "looked and found
    // nothing".
    auto answer = FOUND_BROWSER.get().with([](FoundBrowser& found) {
        if (!found.searched) {
            found.path = find_browser_in(current_browser_places());
            found.searched = true;
        }
        return found.path;
    });
    // A broken lock answers nothing, without searching.
    return answer ? *answer : std::nullopt;
}

std::string card_engine_label_for(const fs::path& browser, const fs::path& engine_dir) {
    if (path_starts_with(browser, engine_dir)) return "Ovrane's card engine";
    std::string lower = foundation::to_lower_full(browser.string());
    // The order of these tests matters. A path through "chromium_headless_shell" holds both
    // "headless" and "chromium" and must get the first label. Folder names count as well, since
    // the whole path is looked at.
    if (lower.find("headless") != std::string::npos) return "Chrome headless shell";
    if (lower.find("edge") != std::string::npos) return "Microsoft Edge";
    if (lower.find("brave") != std::string::npos) return "Brave";
    if (lower.find("chromium") != std::string::npos) return "Chromium";
    return "Google Chrome";
}

std::optional<std::string> card_engine_label() {
    std::optional<fs::path> browser = find_browser();
    if (!browser) return std::nullopt;
    return card_engine_label_for(*browser, card_engine_dir());
}

}  // namespace ovrane::web
