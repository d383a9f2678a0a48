// Finding the card browser and naming it.
#include <gtest/gtest.h>

#include <filesystem>

#include "web/browser.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::web {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::write_script;
using testing::write_text;

// An override naming a missing path or a folder is passed over, and the search goes on to the
// installed list; the engine folder is never made, so nothing comes before that list.
TEST(FindBrowser, OverrideMustNameAnExistingFile) {
    ScratchDir dir("override");
    BrowserPlaces places;
    places.engine_dir = dir / "engine";
    const fs::path fallback = write_script(dir / "installed" / "chromium", "");
    places.installed = {fallback};

    places.override_browser = (dir / "missing").string();
    EXPECT_EQ(find_browser_in(places), fallback);
    fs::create_directories(dir / "a-folder");
    places.override_browser = (dir / "a-folder").string();
    EXPECT_EQ(find_browser_in(places), fallback);

    // Any regular file, even one that is no browser, and through a link.
    write_text(dir / "notes.txt", "not a browser");
    fs::create_symlink(dir / "notes.txt", dir / "link-to-notes");
    places.override_browser = (dir / "link-to-notes").string();
    // The link itself is returned, not the file it points at.
    EXPECT_EQ(find_browser_in(places), dir / "link-to-notes");
}

// All three places hold a program at once, so the result shows their order.
TEST(FindBrowser, OwnEngineComesBeforePlaywrightAndInstalledBrowsers) {
    ScratchDir dir("engine-first");
    BrowserPlaces places;
    places.engine_dir = dir / "engine";
    places.playwright_cache = dir / "ms-playwright";
    const fs::path own = write_script(dir / "engine" / "chrome-headless-shell-linux64" / "chrome-headless-shell", "");
    write_script(dir / "ms-playwright" / "chromium_headless_shell-1169" / "chrome-linux" / "chrome-headless-shell", "");
    places.installed = {write_script(dir / "bin" / "chromium", "")};
    EXPECT_EQ(find_browser_in(places), own);
}

TEST(FindBrowser, PlaywrightFoldersAreTriedFromTheLastNameDown) {
    ScratchDir dir("playwright");
    BrowserPlaces places;
    places.engine_dir = dir / "engine";  // missing: nothing there
    places.playwright_cache = dir / "ms-playwright";
    const fs::path cache = dir / "ms-playwright";
    write_script(cache / "chromium_headless_shell-1148" / "chrome-linux" / "chrome-headless-shell", "");
    const fs::path newest =
        write_script(cache / "chromium_headless_shell-1169" / "chrome-linux" / "chrome-headless-shell", "");
    write_script(cache / "chromium-1200" / "chrome-linux" / "chrome-headless-shell", "");  // no candidate
    EXPECT_EQ(find_browser_in(places), newest);

    // Compared as text, "-999" sorts after "-1169" and is tried first.
    const fs::path text_last =
        write_script(cache / "chromium_headless_shell-999" / "chrome-headless-shell", "");
    // This program lies directly in its folder, without chrome-linux between, so the depth may
    // differ from folder to folder.
    EXPECT_EQ(find_browser_in(places), text_last);

    // A candidate without the program is passed over.
    fs::remove(text_last);
    EXPECT_EQ(find_browser_in(places), newest);
}

// Entries are picked by the start of their name alone: a plain file is yielded as well, so a
// caller must still look for the program inside.
TEST(FindBrowser, NextPlaywrightShellDirYieldsOnlyHeadlessShellEntries) {
    ScratchDir dir("listing");
    for (const char* name : {"chromium_headless_shell-1", "chromium-2", "ffmpeg-3", "chromium_headless_shell"})
        fs::create_directories(dir / name);
    write_text(dir / "chromium_headless_shell.txt", "");
    std::error_code error;
    fs::directory_iterator listing(dir.path(), error);
    std::vector<std::string> names;
    while (auto entry = next_playwright_shell_dir(listing, error)) names.push_back(entry->filename().string());
    // A directory listing comes in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"chromium_headless_shell", "chromium_headless_shell-1",
                                               "chromium_headless_shell.txt"}));
}

TEST(FindBrowser, InstalledBrowsersInOrderFirstFoundWins) {
    ScratchDir dir("installed");
    BrowserPlaces places;
    places.engine_dir = dir / "engine";
    const fs::path system_edge = write_script(dir / "system" / "Microsoft Edge", "");
    const fs::path home_chrome = write_script(dir / "home" / "Google Chrome", "");
    // The first path is never written; the second wins although the third exists too.
    places.installed = {dir / "system" / "Google Chrome", system_edge, home_chrome};
    EXPECT_EQ(find_browser_in(places), system_edge);

    places.installed = {dir / "nothing-here"};
    EXPECT_EQ(find_browser_in(places), std::nullopt);
}

#ifndef __APPLE__
// On Linux the installed browsers are program names looked up on the search
// path: the name order comes first, then the order of the folders.
TEST(FindBrowser, SearchPathGivesTheFirstKnownProgramName) {
    ScratchDir dir("search-path");
    write_script(dir / "first" / "chromium", "");
    const fs::path shell = write_script(dir / "second" / "chromium-headless-shell", "");
    write_text(dir / "first" / "chromium-headless-shell", "");  // not executable: no program
    write_script(dir / "cwd" / "chromium-headless-shell", "");
    {
        // The path starts with a relative folder and an empty entry, which by custom means the
        // working folder. Neither may give a candidate, which the check for absolute paths below
        // shows.
        std::string path = "relative/dir::" + (dir / "first").string() + ":" + (dir / "second").string();
        ScopedEnv env("PATH", path);
        BrowserPlaces places = current_browser_places();
        EXPECT_TRUE(places.installed_must_be_executable);
        for (const fs::path& candidate : places.installed) EXPECT_TRUE(candidate.is_absolute()) << candidate;
        // chromium-headless-shell is tried in every folder before chromium, so the one in the
        // second folder beats chromium in the first. The first folder's own copy lacks the execute
        // bit and is skipped.
        EXPECT_EQ(find_browser_in(places), shell);
    }
    {
        ScopedEnv env("PATH", (dir / "first").string());
        // With the second folder gone from the path, only the file without the execute bit bears
        // the shell's name, so chromium is next.
        EXPECT_EQ(find_browser_in(current_browser_places()), dir / "first" / "chromium");
    }
}

TEST(FindBrowser, PlaywrightCacheFollowsTheCacheFolder) {
    ScopedEnv cache("XDG_CACHE_HOME", "/somewhere/cache");
    EXPECT_EQ(current_browser_places().playwright_cache, fs::path("/somewhere/cache/ms-playwright"));
    // Passing nullopt removes the variable; the cache folder is then .cache under HOME.
    ScopedEnv no_cache("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(current_browser_places().playwright_cache, fs::path("/home/someone/.cache/ms-playwright"));
}
#endif

TEST(FindBrowser, SearchesOnceUntilReset) {
    ScratchDir dir("cached");
    ScopedEnv path("PATH", "");  // no installed browsers
    ScopedEnv override_browser("OVRANE_BROWSER", (dir / "browser").string());
    // FOUND_BROWSER outlives a test, so an answer left by an earlier one has to go first.
    FOUND_BROWSER.reset();

    EXPECT_EQ(find_browser(), std::nullopt);
    EXPECT_EQ(card_engine_label(), std::nullopt);
    const fs::path browser = write_script(dir / "browser", "");
    EXPECT_EQ(find_browser(), std::nullopt);  // remembered: not searched again

    FOUND_BROWSER.reset();
    EXPECT_EQ(find_browser(), browser);
    fs::remove(browser);
    // A found path is remembered too, even when its file is gone; the final reset keeps it from
    // the tests that follow.
    EXPECT_EQ(find_browser(), browser);
    FOUND_BROWSER.reset();
}

TEST(CardEngineLabel, NamesTheBrowserByItsPath) {
    const fs::path engine = "/data/Ovrane/web/engine";
    struct Case {
        const char* path;
        const char* label;
    };
    // The engine folder is matched by whole path parts, so engine-old is outside it. After that
    // the full path is searched without regard to case, folders included: headless wins over
    // chrome, and so does edge, which is why EdgeCases turns Google Chrome into Microsoft Edge. A
    // path with no known name, such as /opt/browser, is labelled Google Chrome.
    const Case cases[] = {
        {"/data/Ovrane/web/engine/chrome-linux64/chrome", "Ovrane's card engine"},
        {"/data/Ovrane/web/engine", "Ovrane's card engine"},
        {"/data/Ovrane/web/engine-old/brave", "Brave"},
        {"/usr/bin/chromium-headless-shell", "Chrome headless shell"},
        {"/opt/HeadLess/chrome", "Chrome headless shell"},
        {"/home/me/EdgeCases/Google Chrome", "Microsoft Edge"},
        {"/usr/bin/microsoft-edge", "Microsoft Edge"},
        {"/usr/bin/brave-browser", "Brave"},
        {"/usr/bin/Chromium", "Chromium"},
        {"/usr/bin/google-chrome-stable", "Google Chrome"},
        {"/opt/browser", "Google Chrome"},
    };
    for (const Case& c : cases) EXPECT_EQ(card_engine_label_for(c.path, engine), c.label) << c.path;
}

TEST(CardEngineLabel, UsesTheFoundBrowser) {
    ScratchDir dir("label");
    // Written to the process's own engine folder, not a scratch one, so the test has to remove it
    // itself. Any file name below that folder earns the label.
    const fs::path own = write_script(card_engine_dir() / "x" / "anything", "");
    ScopedEnv override_browser("OVRANE_BROWSER", own.string());
    FOUND_BROWSER.reset();
    EXPECT_EQ(card_engine_label(), "Ovrane's card engine");
    // Forgotten before the file is deleted, so no later test gets its path.
    FOUND_BROWSER.reset();
    fs::remove_all(card_engine_dir());
}

}  // namespace
}  // namespace ovrane::web
