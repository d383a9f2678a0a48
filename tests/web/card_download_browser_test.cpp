// Downloading the headless shell. There is no internet here: a fake curl,
// first on the search path, serves a version list and a fixture zip and logs
// how it was called. Unpacking uses the system's real tar and unzip. One test
// also runs the installed browser, to see it closed when the new engine comes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "web/browser.hpp"
#include "web/card_download.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"
#include "web/engine.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::web {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScopedEnv;
using testing::write_script;
using testing::write_text;
using namespace std::chrono_literals;

const fs::path kFixtures = fs::path(OVRANE_FIXTURES) / "web";
const std::string kArchiveUrl = "https://downloads.example/stable/linux64/chrome-headless-shell-linux64.zip";

// The other entries are decoys: another channel, another product and another platform, each with
// its own address. Choosing the wrong one shows in the logged curl call. url_json goes in as raw
// JSON, so the caller brings the quotes, and 42 gives a URL that is not text.
std::string version_list(const std::string& platform, const std::string& url_json) {
    return R"({"timestamp":"2024-05-01T12:00:00Z","channels":{"Beta":{"downloads":{"chrome-headless-shell":[)"
           R"({"platform":"linux64","url":"https://downloads.example/beta.zip"}]}},)"
           R"("Stable":{"channel":"Stable","version":"124.0.6367.91","downloads":{"chrome":[)"
           R"({"platform":"linux64","url":"https://downloads.example/chrome.zip"}],"chrome-headless-shell":[)"
           R"({"platform":"mac-arm64","url":"https://downloads.example/mac-arm64.zip"},)"
           R"({"platform":")" +
           platform + R"(","url":)" + url_json + R"(}]}}}})";
}

// How the fake curl answers.
struct FakeCurl {
    std::string list{};                  // printed for the version list
    // Without one, the text partial stays at the -o path, which is no valid zip.
    std::optional<fs::path> archive{};  // copied to the -o path
    // Exit status of the archive call. The file is copied first even when this is not 0, so a
    // failed fetch leaves something to clear away.
    int archive_status = 0;
    bool vanish_after_list = false;      // removes itself once the list is served
};

// Puts the fake curl's folder ahead of the system's and clears what outlasts a test: the
// remembered browser, the card states, the engine folder and the call log. The fake's folder is
// not emptied, so a test that downloads calls install_fake_curl first to set its own answers.
class CardDownload : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::getenv("HOME");
        bin_ = home_ / "fake-bin";
        log_ = home_ / "curl-log";
        fs::create_directories(bin_);
        // The system folders stay on the path for the real tar and unzip.
        path_.emplace("PATH", bin_.string() + ":/usr/bin:/bin");
        // Removed, or an override would come before the downloaded engine in the search.
        browser_.emplace("OVRANE_BROWSER", std::nullopt);
        FOUND_BROWSER.reset();
        CARD_STORE.with([](CardStore& store) { store = CardStore{}; });
        std::error_code ignored;
        fs::remove_all(card_engine_dir(), ignored);
        fs::remove(log_, ignored);
    }
    void TearDown() override {
        // Runs while path_ and browser_ still hold: the fixture's members go only after TearDown.
        close_card_engine();
        FOUND_BROWSER.reset();
    }

    // Writes a shell script that tells the two kinds of call apart by the list's file name among
    // the arguments; any other call is taken as an archive fetch. cat, cp and rm are given by full
    // path because one case leaves only this script's folder on the search path.
    void install_fake_curl(const FakeCurl& fake) {
        write_text(home_ / "list.json", fake.list);
        std::string body = "# Fake curl for the download tests: logs its arguments, serves fixtures.\n"
                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_.string() + "'; done\n"
                           "echo '--' >> '" + log_.string() + "'\n"
                           "case \"$*\" in\n"
                           "*last-known-good-versions-with-downloads.json*)\n"
                           "  /bin/cat '" + (home_ / "list.json").string() + "'\n";
        // $0 is the script itself, so the next call finds no curl in this folder.
        if (fake.vanish_after_list) body += "  /bin/rm -f -- \"$0\"\n";
        // Finds the path after -o and writes partial there before anything else, so even an
        // archive call that fails leaves a file.
        body += "  exit 0;;\n"
                "esac\n"
                "out=''\n"
                "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then out=$2; shift; fi; shift; done\n"
                "printf 'partial' > \"$out\"\n";
        if (fake.archive) body += "/bin/cp '" + fake.archive->string() + "' \"$out\"\n";
        body += "exit " + std::to_string(fake.archive_status) + "\n";
        write_script(bin_ / "curl", body);
    }

    // Each call's arguments.
    std::vector<std::vector<std::string>> curl_calls() const {
        // Starts with one empty call and opens another at each --, so an empty one is left at the
        // end and dropped: the lines a, b, -- give {a, b} and {}, then just {a, b}.
        std::vector<std::vector<std::string>> calls(1);
        std::string text = read_text(log_);
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            if (line == "--")
                calls.emplace_back();
            else
                calls.back().push_back(line);
        }
        calls.pop_back();
        return calls;
    }

    fs::path home_, bin_, log_;
    std::optional<ScopedEnv> path_, browser_;
};

TEST_F(CardDownload, InstallsTheHeadlessShellAndMakesTheProcessUseIt) {
    install_fake_curl({version_list("linux64", "\"" + kArchiveUrl + "\""), kFixtures / "card-engine.zip"});
    // The failed card should be forgotten so that it is tried with the new engine, while the ready
    // one keeps its state.
    set_card_state("web:0000000000000001", Failed{"Cards need a browser engine."});
    set_card_state("web:0000000000000002", Ready{Baked{}});
    // A browser already running for cards is closed, so the next render
    // starts the new one.
    std::optional<pid_t> running;
    if (find_browser()) {
        auto started = CardEngine::start();
        ASSERT_TRUE(started) << started.error();
        // Read before the engine is moved into the shared slot, and needed later to see the
        // process end.
        running = started->browser_process.id();
        CARD_ENGINE.with([&](std::optional<CardEngine>& slot) { slot.emplace(std::move(*started)); });
    }

    auto label = download_card_engine();
    ASSERT_TRUE(label) << label.error();
    EXPECT_EQ(*label, "Ovrane's card engine");

    const fs::path shell = card_engine_dir() / "chrome-headless-shell-linux64" / "chrome-headless-shell";
    struct stat info {};
    ASSERT_EQ(::stat(shell.c_str(), &info), 0);
    // The mask takes in the set-id and sticky bits as well, so the mode has to be 0755 and nothing
    // more.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_FALSE(fs::exists(card_engine_dir() / "download.zip"));
    EXPECT_TRUE(fs::exists(card_engine_dir() / "chrome-headless-shell-linux64" / "LICENSE.headless_shell"));
    // find_browser was already asked above, so this passes only if the download made it forget
    // that answer.
    EXPECT_EQ(find_browser(), shell);

    const std::string zip = (card_engine_dir() / "download.zip").string();
    // Exactly two calls, the list first. -f turns an HTTP error into a failing exit status, and
    // =https rules out other protocols; the archive gets half an hour (1800 s) where the list gets
    // 30 s.
    const std::vector<std::vector<std::string>> expected = {
        {"-sfL", "--connect-timeout", "10", "--proto", "=https", "--max-time", "30",
         std::string(kCardEngineVersionList)},
        {"-sfL", "--connect-timeout", "10", "--proto", "=https", "--max-time", "1800", "-o", zip, kArchiveUrl},
    };
    EXPECT_EQ(curl_calls(), expected);

    EXPECT_EQ(card_state("web:0000000000000001"), std::nullopt);
    EXPECT_EQ(card_state("web:0000000000000002"), CardState(Ready{Baked{}}));
    EXPECT_FALSE(CARD_ENGINE.with([](std::optional<CardEngine>& slot) { return slot.has_value(); }).value());
    if (running) {
        EXPECT_TRUE(testing::process_gone_within(*running, 120s));
    }

    // Once present, nothing is downloaded again.
    fs::remove(log_);
    auto again = download_card_engine();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, "Ovrane's card engine");
    // The log was deleted just before, so any new call would have brought it back.
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(CardDownload, APresentCopyIsUsedWithoutDownloading) {
    install_fake_curl({version_list("linux64", "\"" + kArchiveUrl + "\""), kFixtures / "card-engine.zip"});
    // Two folders deep and under other folder names, the program is still found.
    write_script(card_engine_dir() / "deep" / "er" / "chrome-headless-shell", "exit 0\n");
    set_card_state("web:0000000000000003", Failed{"No frame"});
    FOUND_BROWSER.get().with([](FoundBrowser& found) { found.searched = true; });  // "nothing found" remembered

    auto label = download_card_engine();
    ASSERT_TRUE(label) << label.error();
    EXPECT_EQ(*label, "Ovrane's card engine");
    EXPECT_FALSE(fs::exists(log_));
    EXPECT_EQ(card_state("web:0000000000000003"), std::nullopt);
}

TEST_F(CardDownload, FailuresSayWhatWentWrongAndChangeNothingElse) {
    struct Case {
        std::string name;
        FakeCurl fake;
        std::string message;  // exact, or the start of it when it ends with ": "
        // False where the failure comes before the archive fetch, since the folder is made only
        // then.
        bool engine_dir_made;
        std::string path_override{};
    };
    const std::string good_list = version_list("linux64", "\"" + kArchiveUrl + "\"");
    // curl exits with 22 for an HTTP error under -f and with 7 when it cannot connect, and each
    // has its own message; 23 gets the general one. A URL is taken only when it is text and an
    // https address, so the http address, the number and the text starting with dashes all count
    // as no download.
    const std::vector<Case> cases = {
        {"no curl", {}, "curl isn't available: ", false, "/nonexistent-folder"},
        {"no answer", {""}, "Couldn't reach the card engine download. Check the internet connection.", false},
        {"not json", {"<html>offline</html>"},
         "Couldn't reach the card engine download. Check the internet connection.", false},
        {"other platform only", {version_list("mac-x64", "\"" + kArchiveUrl + "\"")},
         "No card engine download for this computer.", false},
        {"url not text", {version_list("linux64", "42")}, "No card engine download for this computer.", false},
        {"url not https", {version_list("linux64", "\"http://downloads.example/shell.zip\"")},
         "No card engine download for this computer.", false},
        {"url an option", {version_list("linux64", "\"--config=/etc/passwd\"")},
         "No card engine download for this computer.", false},
        {"list not the expected shape", {R"({"channels":{"Stable":[]}})"},
         "No card engine download for this computer.", false},
        {"archive not on its server", {good_list, kFixtures / "card-engine.zip", 22},
         "The card engine download wasn't found on its server.", true},
        {"archive server out of reach", {good_list, kFixtures / "card-engine.zip", 7},
         "Couldn't reach the card engine download. Check the internet connection and try again.", true},
        {"archive fetch fails", {good_list, kFixtures / "card-engine.zip", 23},
         "The card engine download failed. Check the internet connection and try again.", true},
        // The search path holds nothing but the fake, which is gone after the list.
        {"curl gone for the archive", {good_list, std::nullopt, 0, true}, "No such file or directory (os error 2)",
         true, "fake-bin only"},
        {"not an archive", {good_list}, "Couldn't unpack the card engine.", true},
        {"no shell inside", {good_list, kFixtures / "card-engine-without-shell.zip"},
         "The download didn't contain the card engine.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(card_engine_dir(), ignored);
        install_fake_curl(c.fake);
        std::optional<ScopedEnv> path;
        if (c.path_override == "fake-bin only")
            path.emplace("PATH", bin_.string());
        else if (!c.path_override.empty())
            path.emplace("PATH", c.path_override);
        set_card_state("web:0000000000000004", Failed{"No picture"});
        // A made-up answer: a reset or a new search would replace it, which the last check would
        // notice.
        FOUND_BROWSER.get().with([](FoundBrowser& found) {
            found.searched = true;
            found.path = "/somewhere/chromium";
        });

        auto result = download_card_engine();
        ASSERT_FALSE(result) << *result;
        // The rest is the system's own error text, so only the start and the error-number form are
        // checked.
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(result.error().starts_with(c.message)) << result.error();
            EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
        } else {
            EXPECT_EQ(result.error(), c.message);
        }
        // A failure leaves the archive nowhere, and the states as they were.
        EXPECT_FALSE(fs::exists(card_engine_dir() / "download.zip"));
        EXPECT_EQ(fs::exists(card_engine_dir()), c.engine_dir_made);
        EXPECT_EQ(card_state("web:0000000000000004"), CardState(Failed{"No picture"}));
        EXPECT_EQ(FOUND_BROWSER.get().with([](FoundBrowser& found) { return found.path; }).value(),
                  fs::path("/somewhere/chromium"));
    }
}

TEST_F(CardDownload, AnEngineFolderThatCannotBeMadeIsReported) {
    install_fake_curl({version_list("linux64", "\"" + kArchiveUrl + "\""), kFixtures / "card-engine.zip"});
    // A plain file in the way makes creating the folder fail; the next SetUp removes it.
    write_text(card_engine_dir(), "a file where the folder belongs");
    auto result = download_card_engine();
    ASSERT_FALSE(result) << *result;
    EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
    // Only the list was asked for: the folder is made before the archive fetch, so its failure
    // ends the download.
    EXPECT_EQ(curl_calls().size(), 1u);
}

}  // namespace
}  // namespace ovrane::web
