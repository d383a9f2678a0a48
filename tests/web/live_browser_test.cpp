// The card engine with the real headless browser installed on this machine:
// started with the network shut off, driven over DevTools, shut down without
// leaving anything behind. Skipped where no browser is installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "web/browser.hpp"
#include "web/engine.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::process_alive;
using testing::read_text;
using namespace std::chrono_literals;

// Processes whose command line mentions `text`.
int processes_mentioning(const std::string& text) {
    // Entries of /proc that are not processes have no cmdline file inside them; the stream then
    // fails to open, reads as empty and matches nothing. Arguments are separated by NUL bytes in
    // cmdline, so the text has to lie within a single argument to be found.
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator it("/proc", error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::ifstream in(it->path() / "cmdline", std::ios::binary);
        std::string command_line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (command_line.find(text) != std::string::npos) ++count;
    }
    return count;
}

std::string base64_prefix_decoded(const std::string& text, std::size_t chars) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    // Each character adds six bits, and a byte is emitted as soon as eight are waiting. 36
    // characters give 216 bits, which is 27 bytes.
    for (std::size_t i = 0; i < std::min(chars, text.size()); ++i) {
        std::size_t value = alphabet.find(text[i]);
        // Padding or any other character outside the alphabet ends the decoding, and what was
        // decoded so far is returned.
        if (value == std::string::npos) break;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // For "iV" the values are 34 and 21, so bits is 34 * 64 + 21 = 2197 with 12 bits
            // waiting; shifting out the 4 left over gives 137, or 0x89. Older bits stay above
            // these and are masked off.
            out.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return out;
}

// The caller must make sure that bytes reaches at least to at + 3. The cast to uint8_t comes first
// because a plain char may be signed, and 0x80 would otherwise spread ones over the higher bytes.
// The bytes 00 00 02 80 give 2 * 256 + 128 = 640.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

class LiveBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before and after each test, so that a browser planted by one test, as
        // FullChromiumServesToo does, is not carried into the next. A skip here also keeps the
        // test body from running.
        FOUND_BROWSER.reset();
        if (!find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
    }
    void TearDown() override { FOUND_BROWSER.reset(); }
};

// Returns void because the ASSERT macros need it; a failed one leaves only this function, not the
// calling test.
void start_evaluate_and_shut_down() {
    auto started = CardEngine::start();
    ASSERT_TRUE(started) << started.error();
    CardEngine engine = std::move(*started);
    // The pid and both paths are copied out now, since the engine is moved into shutdown below
    // while the checks for leftovers still need them.
    const pid_t pid = engine.browser_process.id();
    const fs::path profile = engine.profile_dir;
    const fs::path record = card_engine_run_dir() / (std::to_string(pid) + ".json");

    auto two = engine.evaluate("1+1", false);
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(*two, 2);
    EXPECT_TRUE(fs::is_directory(profile));
    auto fields = read_run_record(read_text(record));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->browser, static_cast<std::uint32_t>(pid));
    EXPECT_EQ(fields->owner, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(fields->profile, profile.string());
    // The process list shows the profile in the browser's command line,
    // which is how a later start recognises a stray browser.
    EXPECT_GE(processes_mentioning(profile.string()), 1);

    CardEngine::shutdown(std::move(engine));
    // The profile, the record and the main process must be gone as soon as shutdown returns; only
    // the remaining processes get time to finish.
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(process_alive(pid));
    // Nothing of that browser runs on: not its helpers, and not a real
    // browser behind a wrapper script.
    // (The bound only guards against a hang.)
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (processes_mentioning(profile.string()) > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    // Scanned once more after the loop, so running out of time shows up as a failure with the
    // number still running.
    EXPECT_EQ(processes_mentioning(profile.string()), 0);
}

TEST_F(LiveBrowser, StartsEvaluatesAndShutsDownWithoutLeftovers) {
    // Dereferencing is fine here because SetUp skips the test when no browser is found. The trace
    // adds the path to any failure inside the shared helper.
    SCOPED_TRACE(find_browser()->string());
    start_evaluate_and_shut_down();
}

// Debian's full browser as well as its headless shell, where installed.
TEST_F(LiveBrowser, FullChromiumServesToo) {
    const fs::path chromium = "/usr/bin/chromium";
    if (!fs::exists(chromium)) GTEST_SKIP() << "no " << chromium;
    // Replaces whatever SetUp's search found, so the start below is meant to use this path;
    // TearDown drops it again.
    FOUND_BROWSER.get().with([&](FoundBrowser& found) { found = FoundBrowser{true, chromium}; });
    start_evaluate_and_shut_down();
}

// One engine serves all the steps, and their order matters: the metrics and the document set first
// are what the later width, viewport and screenshot checks measure.
TEST_F(LiveBrowser, MeetsTheContractMethodByMethod) {
    auto started = CardEngine::start();
    ASSERT_TRUE(started) << started.error();
    CardEngine engine = std::move(*started);
    EXPECT_FALSE(engine.session_id.empty());

    auto navigated = engine.call("Page.navigate", {{"url", "about:blank"}}, true);
    ASSERT_TRUE(navigated) << navigated.error();
    auto metrics = engine.call("Emulation.setDeviceMetricsOverride", device_metrics_params(320, 200, 2.0f), true);
    ASSERT_TRUE(metrics) << metrics.error();

    auto tree = engine.call("Page.getFrameTree", json::object(), true);
    ASSERT_TRUE(tree) << tree.error();
    // A missing key gives null rather than an error, which the is_string check below catches
    // before the id is used to set the document.
    const json frame_id = (*tree)["frameTree"]["frame"]["id"];
    ASSERT_TRUE(frame_id.is_string()) << tree->dump();

    // The margin is zeroed and the box has a fixed size, so the measurements don't depend on
    // default styles. The script's cardReady shows that scripts in the set document have run.
    const std::string html =
        "<!doctype html><html><head><style>html,body{margin:0;background:transparent}"
        "#box{width:100px;height:50px;background:#e33}</style></head>"
        "<body><div id=box></div><script>window.cardReady = 'yes';</script></body></html>";
    auto content = engine.call("Page.setDocumentContent", {{"frameId", frame_id}, {"html", html}}, true);
    ASSERT_TRUE(content) << content.error();

    auto width = engine.evaluate("document.getElementById('box').getBoundingClientRect().width", false);
    ASSERT_TRUE(width) << width.error();
    // Measured in CSS pixels, so the scale of 2 does not double it.
    EXPECT_EQ(*width, 100);
    auto viewport = engine.evaluate("[innerWidth, innerHeight, devicePixelRatio, cardReady]", false);
    ASSERT_TRUE(viewport) << viewport.error();
    EXPECT_EQ(*viewport, json({320, 200, 2, "yes"}));

    // A request of the page is paused, reported and refused by the client.
    std::uint64_t before = engine.last_id;
    // The promise resolves whether the image loads or fails, so a refused request gives a value to
    // compare instead of leaving the command waiting.
    auto picture = engine.evaluate(
        "new Promise(done => { const i = new Image(); i.onload = () => done('loaded');"
        " i.onerror = () => done('refused'); i.src = 'http://example.com/picture.png'; })",
        true);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(*picture, "refused");
    EXPECT_GE(engine.last_id - before, 2u);  // the command and at least one Fetch.failRequest

    // A dialog is accepted while the command waits.
    before = engine.last_id;
    auto after_alert = engine.evaluate("alert('hello'); 6 * 7", false);
    ASSERT_TRUE(after_alert) << after_alert.error();
    EXPECT_EQ(*after_alert, 42);
    // Exactly two ids are used: one for the evaluate and one for accepting the dialog. Only then
    // does alert return and the script go on to 6 * 7.
    EXPECT_EQ(engine.last_id - before, 2u);

    auto undefined_value = engine.evaluate("undefined", false);
    ASSERT_TRUE(undefined_value) << undefined_value.error();
    // An undefined result counts as success and arrives as null, unlike the throw below, which
    // comes back as an error.
    EXPECT_TRUE(undefined_value->is_null());
    auto thrown = engine.evaluate("throw new Error('boom')", false);
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().fault, DevToolsFault::CardScript);
    EXPECT_TRUE(thrown.error().message.starts_with("The card's script failed: Error: boom")) << thrown.error();

    auto shot = engine.call("Page.captureScreenshot", {{"format", "png"}, {"optimizeForSpeed", true}}, true);
    ASSERT_TRUE(shot) << shot.error();
    ASSERT_TRUE((*shot)["data"].is_string());
    // 36 characters decode to 27 bytes, enough for the PNG's 8-byte signature, the 4-byte length
    // and 4-byte type of its first chunk, then the width at offset 16 and the height at 20, which
    // ends at byte 24.
    const std::string head = base64_prefix_decoded((*shot)["data"].get<std::string>(), 36);
    ASSERT_GE(head.size(), 26u);
    EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(big_endian(head, 16), 640u);  // 320 at scale 2
    EXPECT_EQ(big_endian(head, 20), 400u);

    // A script that never ends is stopped at the command's deadline.
    engine.call_timeout = 1500ms;
    auto endless = engine.evaluate("for (;;) {}", false);
    ASSERT_FALSE(endless);
    // The fault is the same as for a thrown error, so the message is what tells the two apart.
    EXPECT_EQ(endless.error(), (DevToolsError{DevToolsFault::CardScript, std::string(kScriptTooLongMessage)}));

    // The connection outlives the time-out: the browser itself still answers.
    engine.call_timeout = kDevToolsCallTimeout;
    auto version = engine.call("Browser.getVersion", json::object(), false);
    ASSERT_TRUE(version) << version.error();
    EXPECT_TRUE((*version)["product"].is_string());

    const pid_t pid = engine.browser_process.id();
    CardEngine::shutdown(std::move(engine));
    EXPECT_FALSE(process_alive(pid));
}

}  // namespace
}  // namespace ovrane::web
