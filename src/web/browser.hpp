// Finding the Chromium-family browser that renders cards, once per process
// (until reset), and naming it for status texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/guarded.hpp"

namespace ovrane::web {

// The program's own browser folder, web/engine in the data folder (not
// created here). A downloaded headless shell is unpacked into it.
std::filesystem::path card_engine_dir();

// web/run in the data folder, where running browsers leave their run records
// (not created here).
std::filesystem::path card_engine_run_dir();

// The browser for cards: OVRANE_BROWSER, the downloaded headless shell, the
// newest Playwright headless shell, then an installed browser. Searched once;
// later calls (also after nothing was found) answer the remembered result
// until FOUND_BROWSER.reset().
std::optional<std::filesystem::path> find_browser();

// A short display name of the browser that find_browser gives.
std::optional<std::string> card_engine_label();

// Where the search looks. current_browser_places() describes this process;
// tests describe folders of their own.
struct BrowserPlaces {
    // The value of OVRANE_BROWSER, when set.
    std::optional<std::string> override_browser{};
    // card_engine_dir().
    std::filesystem::path engine_dir{};
    // The Playwright cache folder, when it can be known.
    std::optional<std::filesystem::path> playwright_cache{};
    // Installed browsers in the order they are tried. On macOS the
    // application bundles' programs; elsewhere each known program name in
    // each folder of the search path.
    std::vector<std::filesystem::path> installed{};
    // Installed candidates must also be executable (a search-path lookup).
    bool installed_must_be_executable = false;
};

BrowserPlaces current_browser_places();

// The whole search without the cache.
std::optional<std::filesystem::path> find_browser_in(const BrowserPlaces& places);

// Advances a listing of the Playwright cache to its next entry whose name
// begins with "chromium_headless_shell" and answers that entry's path, or
// nothing at the end of the listing (or on an error, left in `error`).
std::optional<std::filesystem::path> next_playwright_shell_dir(std::filesystem::directory_iterator& listing,
                                                               std::error_code& error);

// The label for a browser path: "Ovrane's card engine" for one inside
// `engine_dir`, else by words in the lower-cased path.
std::string card_engine_label_for(const std::filesystem::path& browser, const std::filesystem::path& engine_dir);

// The state of the browser search.
struct FoundBrowser {
    bool searched = false;
    std::optional<std::filesystem::path> path{};
};

// The process-wide browser-path cache, created on first use and never
// destroyed. Locked only around the search; never held while taking
// CARD_ENGINE.
struct FoundBrowserSlot {
    platform::Guarded<FoundBrowser>& get() const;
    // Back to "not searched": the next find_browser searches again.
    void reset() const;
};
inline constexpr FoundBrowserSlot FOUND_BROWSER{};

}  // namespace ovrane::web
