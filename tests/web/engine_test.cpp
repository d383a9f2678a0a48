// Starting and stopping the card browser, with shell scripts standing in for
// the browser program and a fake DevTools endpoint standing in for its
// connection; the error-output reader; clearing stray browsers of dead
// processes with the system's ps and kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "foundation/data_dir.hpp"
#include "platform/fd.hpp"
#include "web/browser.hpp"
#include "web/engine.hpp"
#include "web/fake_devtools_peer.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FakeDevToolsPeer;
using testing::FakePeerConnection;
using testing::process_alive;
using testing::process_gone_within;
using testing::read_text;
using testing::ScratchDir;
using testing::write_script;
using testing::write_text;
using namespace std::chrono_literals;

// --- the error-output reader ----------------------------------------------

TEST(BrowserStderr, RecognisesTheAddressAndAMissingLibrary) {
    struct Case {
        std::string line;
        // Empty means that the line says nothing the engine needs, which is the case for ordinary
        // log output.
        std::optional<BrowserStderrLine> result;
    };
    const std::vector<Case> cases = {
        {"DevTools listening on ws://127.0.0.1:40123/devtools/browser/9f2c \t ",
         DevToolsAddress{"ws://127.0.0.1:40123/devtools/browser/9f2c"}},
        {"ws://[::1]:9/x", DevToolsAddress{"ws://[::1]:9/x"}},
        {"a ws://first ws://second", DevToolsAddress{"ws://first ws://second"}},
        {"/opt/chrome/chrome: error while loading shared libraries: libnss3.so: cannot open shared object file",
         MissingLibrary{"libnss3.so"}},
        {"x: error while loading shared libraries:  libgbm.so.1  ", MissingLibrary{"libgbm.so.1"}},
        {"error while loading shared libraries: liba.so error while loading shared libraries: libb.so: x",
         MissingLibrary{"liba.so"}},
        {"[1216/052819.536523:ERROR:dbus/bus.cc:405] Failed to connect to the bus", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_browser_stderr_line(c.line), c.result) << c.line;
}

// Collects lines until a receive yields nothing. The five seconds apply to each line and not to
// the whole, and they keep a reader that never finishes from hanging the test here.
std::vector<BrowserStderrLine> read_all(platform::Receiver<BrowserStderrLine>& receiver) {
    std::vector<BrowserStderrLine> lines;
    for (;;) {
        auto next = receiver.receive_timeout(5s);
        if (!next) break;
        lines.push_back(std::move(*next));
    }
    return lines;
}

// The reader runs on its own thread, as it owns the pipe's read end and blocks on it. Lines that
// say nothing of interest are not sent on, so the receiver sees just the addresses and library
// names in the order they were written.
TEST(BrowserStderr, ReadsLinesAcrossBuffersAndStopsAtTextThatIsNotUtf8) {
    auto pipe = platform::make_pipe();
    ASSERT_TRUE(pipe);
    auto channel = platform::Channel<BrowserStderrLine>::unbounded();
    std::thread reader(read_browser_stderr, std::move(pipe->read), std::move(channel.sender));

    // A line of more than 20000 characters is meant to need several reads, with its address at the
    // very end; it is found only if the pieces are joined before the line is examined.
    std::string long_line(20000, 'x');
    long_line += " ws://127.0.0.1:1/long";
    // The first address is followed by a space and a carriage return, both of which must be
    // trimmed. The last address is a perfectly good one, but it comes after a line that is not
    // UTF-8.
    std::string bytes = "noise\r\nDevTools listening on ws://127.0.0.1:2/devtools/browser/a \r\n" + long_line +
                        "\nlib: error while loading shared libraries: libX.so.6: nope\n"
                        "\xff\xfe not text\nws://127.0.0.1:3/after-bad-line\n";
    ASSERT_TRUE(platform::write_all(pipe->write.get(), bytes));
    // Closing the write end gives the reader its end of file. Without this, a reader that had not
    // stopped at the bad line would block, and so would the join below.
    pipe->write.reset();
    std::vector<BrowserStderrLine> lines = read_all(channel.receiver);
    reader.join();
    // The address after the bad line is missing on purpose: reading ends at that line instead of
    // skipping it.
    EXPECT_EQ(lines, (std::vector<BrowserStderrLine>{DevToolsAddress{"ws://127.0.0.1:2/devtools/browser/a"},
                                                     DevToolsAddress{"ws://127.0.0.1:1/long"},
                                                     MissingLibrary{"libX.so.6"}}));
}

// A browser that dies in the middle of a line leaves text without a line feed, so what is left at
// the end of file has to be examined like any other line.
TEST(BrowserStderr, LastLineWithoutLineFeedCounts) {
    auto pipe = platform::make_pipe();
    ASSERT_TRUE(pipe);
    auto channel = platform::Channel<BrowserStderrLine>::unbounded();
    std::thread reader(read_browser_stderr, std::move(pipe->read), std::move(channel.sender));
    ASSERT_TRUE(platform::write_all(pipe->write.get(), "ws://127.0.0.1:4/end"));
    pipe->write.reset();
    std::vector<BrowserStderrLine> lines = read_all(channel.receiver);
    reader.join();
    EXPECT_EQ(lines, (std::vector<BrowserStderrLine>{DevToolsAddress{"ws://127.0.0.1:4/end"}}));
}

// Nobody listens once the engine has started; the browser must still never
// block on a full pipe.
TEST(BrowserStderr, KeepsDrainingWhenNobodyListens) {
    auto pipe = platform::make_pipe();
    ASSERT_TRUE(pipe);
    auto channel = platform::Channel<BrowserStderrLine>::unbounded();
    std::thread reader(read_browser_stderr, std::move(pipe->read), std::move(channel.sender));
    { auto dropped = std::move(channel.receiver); }
    std::string chunk;
    // Every line holds an address, so every line makes the reader try to send to a receiver that
    // is gone. Lines of plain noise would not test this, as they are not sent at all.
    for (int i = 0; i < 2000; ++i) chunk += "DevTools listening on ws://127.0.0.1:5/devtools/browser/" + std::to_string(i) + "\n";
    // The total is far more than a pipe holds, so these writes can finish only if the reader goes
    // on reading after its sends have failed. A reader that left its loop but kept the pipe open
    // would block this thread for good.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(platform::write_all(pipe->write.get(), chunk));  // ~2 MB
    pipe->write.reset();
    reader.join();
}

// --- run records and profile folders ---------------------------------------

TEST(BrowserRunRecords, WrittenCompactAndReadLeniently) {
    // The fields are given as browser, owner and profile, which is also the order in which they
    // are written.
    EXPECT_EQ(run_record_json({4711, 42, "/data/web/profile-42-1"}),
              R"({"browser":4711,"owner":42,"profile":"/data/web/profile-42-1"})");

    struct Case {
        std::string text;
        bool parses;
        // An empty field means that the record could be read but this value was absent or
        // unusable; that is different from a text that cannot be read at all.
        std::optional<std::uint32_t> browser, owner;
        std::optional<std::string> profile;
    };
    // A plain array is read by position. A value of the wrong type loses just its own field, and
    // fractions such as 7.0 do not count as integers. The owner 4294967298 is 2^32 + 2 and keeps
    // its low 32 bits, giving 2, while -1 is dropped. A key repeated within one object, at any
    // depth shown, makes the whole text unreadable; the same key in two separate objects is fine.
    const std::vector<Case> cases = {
        {R"({"profile":"/p","owner":7,"browser":9,"extra":[1]})", true, 9, 7, "/p"},
        {R"([9,7,"/p"])", true, 9, 7, "/p"},
        {R"({"owner":4294967298,"browser":-1,"profile":5})", true, std::nullopt, 2, std::nullopt},
        {R"({"owner":7.0,"browser":9.5})", true, std::nullopt, std::nullopt, std::nullopt},
        {R"({"owner":"7"})", true, std::nullopt, std::nullopt, std::nullopt},
        {R"({"owner":7,"owner":8})", false, {}, {}, {}},
        {R"({"owner":7,"x":{"a":1,"a":2}})", false, {}, {}, {}},
        {R"({"owner":7,"x":[{"a":1},{"a":2}]})", true, std::nullopt, 7, std::nullopt},
        {"not json", false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto fields = read_run_record(c.text);
        ASSERT_EQ(fields.has_value(), c.parses);
        // A text that was expected to be unreadable has no fields to compare.
        if (!fields) continue;
        EXPECT_EQ(fields->browser, c.browser);
        EXPECT_EQ(fields->owner, c.owner);
        EXPECT_EQ(fields->profile, c.profile);
    }
}

// This check decides which folders may be deleted, so it judges the path as written and accepts
// one form: the area itself followed by profile-, digits, a hyphen and digits.
TEST(BrowserRunRecords, ProfileFoldersAreNamedChildrenOfTheArea) {
    const fs::path area = "/data/Ovrane/web";
    EXPECT_TRUE(is_profile_folder("/data/Ovrane/web/profile-4711-1765862899163352872", area));
    // The rejected paths each break one part of the form: a missing or non-numeric part, another
    // name, a deeper or different parent, a relative path, or a ".." step. The last kind is
    // refused even where it would lead back to a valid folder, as in web/../web/profile-1-2.
    for (const char* other : {"/data/Ovrane/web/profile-4711", "/data/Ovrane/web/profile-a-1",
                              "/data/Ovrane/web/engine", "/data/Ovrane/web/run/profile-1-2",
                              "/data/Ovrane/web/../web/profile-1-2", "/data/Ovrane/profile-1-2", "/",
                              "web/profile-1-2", "/data/Ovrane/web/profile-1-2/..", ""})
        EXPECT_FALSE(is_profile_folder(other, area)) << other;
}

// --- starting and stopping with a fake browser -----------------------------

// Puts a browser into the browser-path cache as if the search had found it,
// and forgets it afterwards.
class FoundBrowserFake {
public:
    // The flag says that the search has been done, so an empty path stands for a search that found
    // nothing and start does not look for a real browser on the machine.
    explicit FoundBrowserFake(std::optional<fs::path> path) {
        FOUND_BROWSER.get().with([&](FoundBrowser& found) { found = FoundBrowser{true, path}; });
    }
    // The cache is shared by the whole process, so a fake left in it would be used by the tests
    // that follow.
    ~FoundBrowserFake() { FOUND_BROWSER.reset(); }
};

// Lists the profile folders now on disk, so that tests can check that a failed start leaves none
// behind. An area that does not exist sets the error code instead of throwing and gives an empty
// list.
std::vector<fs::path> profile_folders() {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(card_engine_profile_area(), error); !error && it != fs::directory_iterator();
         it.increment(error))
        if (it->path().filename().string().starts_with("profile-")) found.push_back(it->path());
    return found;
}

// Answers the five commands that open the card page, then watches for the
// close command: a browser that obeys it exits (the fake browser script
// waits for `stop_file`).
FakeDevToolsPeer::Script card_page_peer(fs::path stop_file, json target_result = {{"targetId", "T-1"}}) {
    // Both values are captured by copy because the script runs on after this function has
    // returned.
    return [stop_file, target_result](FakePeerConnection& peer) {
        const std::vector<json> results = {target_result, {{"sessionId", "S-1"}}, json::object(), json::object(),
                                           json::object()};
        for (const json& result : results) {
            auto command = peer.receive();
            if (!command) return;
            peer.send(json{{"id", (*command)["id"]}, {"result", result}});
            // Comparing addresses singles out the first result. Without a target id the engine
            // gives up on the page, so its next message is the close command; staying in this loop
            // would swallow that message as if it were another page command.
            if (&result == &results.front() && !result.contains("targetId")) break;  // no page: no more commands
        }
        // Runs until the engine disconnects. The object check comes first because value() throws
        // on JSON that is not an object. An empty stop_file makes a browser that hears the close
        // command and does nothing about it.
        while (auto message = peer.receive())
            if (message->is_object() && message->value("method", "") == "Browser.close" && !stop_file.empty())
                write_text(stop_file, "stop");
    };
}

// The paths through which the test and the shell script talk to each other: the script writes its
// arguments and its process id, and the peer creates the stop file that the script waits for.
struct FakeBrowserFiles {
    ScratchDir dir{"fake-browser"};
    fs::path args() const { return dir / "args"; }
    fs::path pid() const { return dir / "pid"; }
    fs::path stop() const { return dir / "stop"; }
};

// The script writes its files in its own time, so the id is awaited first. Waiting for content and
// not just for the file matters, because the shell creates the file before echo has written to it.
pid_t read_pid(const fs::path& file) {
    EXPECT_TRUE(testing::file_filled_within(file, 120s)) << file;
    return static_cast<pid_t>(std::atol(read_text(file).c_str()));
}

// Writes each argument on a line of its own, then the shell's process id. That id stays right when
// the script later uses exec, since exec replaces the program and keeps the process.
std::string fake_browser_prologue(const FakeBrowserFiles& files) {
    return "printf '%s\\n' \"$@\" > '" + files.args().string() + "'\n" + "echo $$ > '" + files.pid().string() + "'\n";
}

// Follows one engine through its whole life: the start with its folder, arguments and run record,
// the five commands that open the page, and a shutdown that the browser obeys and that removes
// what the start made.
TEST(CardEngineStart, LaunchesWithTheFixedCommandLineAndShutsDownCleanly) {
    FakeBrowserFiles files;
    FakeDevToolsPeer peer(card_page_peer(files.stop()));
    // A log line and an empty line come before the address, so the start has to read past lines of
    // no interest. The loop at the end keeps the process alive until the close command has made
    // the peer write the stop file.
    const fs::path browser = write_script(
        files.dir / "fake-browser.sh",
        fake_browser_prologue(files) +
            "echo '[1216/052819.536523:ERROR:dbus/bus.cc:405] Failed to connect to the bus' >&2\n"
            "echo >&2\n"
            "echo 'DevTools listening on " + peer.url() + "  ' >&2\n"
            "while [ ! -e '" + files.stop().string() + "' ]; do sleep 0.05; done\n");
    FoundBrowserFake found(browser);

    auto started = CardEngine::start();
    ASSERT_TRUE(started) << started.error();
    CardEngine engine = std::move(*started);
    const pid_t pid = engine.browser_process.id();
    // The id in the file is the script's own, so the engine holds the browser process itself and
    // not some process in between.
    EXPECT_EQ(read_pid(files.pid()), pid);
    EXPECT_EQ(engine.session_id, "S-1");
    // One id for each of the five commands that open the card page; the close command will
    // therefore be number 6.
    EXPECT_EQ(engine.last_id, 5u);

    // The profile folder: web/profile-PID-NANOS, made before the start.
    const fs::path profile = engine.profile_dir;
    EXPECT_EQ(profile.parent_path(), foundation::app_data_dir() / "web");
    // The name holds this test's process id, since the test is the engine's owner, and a time of
    // 19 digits, which is what nanoseconds since 1970 have at present.
    EXPECT_TRUE(std::regex_match(profile.filename().string(),
                                 std::regex("profile-" + std::to_string(::getpid()) + "-[0-9]{19}")))
        << profile;
    EXPECT_TRUE(fs::is_directory(profile));

    // The browser gets the fixed command line for the profile just made; the
    // DevTools port is picked by the browser (and read from its error output,
    // as above), and it opens on the blank page.
    const std::vector<std::string> expected_args = browser_arguments(profile, ::geteuid() == 0);
    EXPECT_NE(std::find(expected_args.begin(), expected_args.end(), "--remote-debugging-port=0"), expected_args.end());
    EXPECT_NE(std::find(expected_args.begin(), expected_args.end(), "--user-data-dir=" + profile.string()),
              expected_args.end());
    EXPECT_EQ(expected_args.back(), "about:blank");
    // Only the superuser's browser runs without the sandbox, which Chromium
    // refuses to start as root.
    for (bool as_root : {false, true}) {
        // Both settings are tried directly, so the rule is covered whichever user runs the tests.
        const std::vector<std::string> args = browser_arguments(profile, as_root);
        EXPECT_EQ(std::count(args.begin(), args.end(), "--no-sandbox"), as_root ? 1 : 0);
    }
    // One argument per line, the same layout that the script's printf produces.
    std::string expected_text;
    for (const std::string& arg : expected_args) expected_text += arg + "\n";
    // No waiting is needed here: the script writes its arguments before it prints the address, and
    // start has returned only after reading that address.
    EXPECT_EQ(read_text(files.args()), expected_text);

    // The record is named after the browser's process id and ties together browser, owner and
    // profile. It is what lets a later start clear up if this process dies without a shutdown.
    const fs::path record = card_engine_run_dir() / (std::to_string(pid) + ".json");
    EXPECT_EQ(read_text(record), R"({"browser":)" + std::to_string(pid) + R"(,"owner":)" +
                                     std::to_string(::getpid()) + R"(,"profile":")" + profile.string() + R"("})");

    // Shutdown takes the engine over, so the values needed afterwards, such as pid and profile,
    // were copied beforehand.
    CardEngine::shutdown(std::move(engine));
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_FALSE(process_alive(pid));

    peer.join();
    // The five page commands and the close command. The latter has no session id, because it is
    // meant for the browser as a whole and not for the page.
    ASSERT_EQ(peer.received().size(), 6u);
    EXPECT_EQ(peer.received()[5], R"({"id":6,"method":"Browser.close","params":{}})");
}

// A browser that does not react to the close command must not survive the shutdown or hold it up
// without limit; it gets a grace period and is then killed.
TEST(CardEngineStart, ShutdownKillsABrowserThatIgnoresTheCloseCommand) {
    FakeBrowserFiles files;
    FakeDevToolsPeer peer(card_page_peer({}));
    // Through exec the shell becomes the sleep, so the process id in the engine is that of the
    // program that has to be killed.
    const fs::path browser = write_script(files.dir / "fake-stubborn-browser.sh",
                                          fake_browser_prologue(files) + "echo 'DevTools listening on " + peer.url() +
                                              "' >&2\nexec sleep 30\n");
    FoundBrowserFake found(browser);

    auto started = CardEngine::start();
    ASSERT_TRUE(started) << started.error();
    // The id and the folder are read before the engine is moved into shutdown.
    const pid_t pid = started->browser_process.id();
    const fs::path profile = started->profile_dir;

    const auto stopping = std::chrono::steady_clock::now();
    CardEngine::shutdown(std::move(*started));
    const auto took = std::chrono::steady_clock::now() - stopping;
    EXPECT_GE(took, 1400ms);  // the grace period, then the kill
    EXPECT_LT(took, 25s);     // not the script's own 30 seconds
    EXPECT_FALSE(process_alive(pid));
    EXPECT_FALSE(fs::exists(profile));
    EXPECT_FALSE(fs::exists(card_engine_run_dir() / (std::to_string(pid) + ".json")));
}

// With no browser known there is nothing to launch, so the start has to fail before it makes a
// profile folder, and the message tells the user what to install.
TEST(CardEngineStart, NoBrowserFailsAtOnceWithoutMakingAFolder) {
    FoundBrowserFake found(std::nullopt);
    auto started = CardEngine::start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "Cards need a browser engine. Install Chrome, Edge or Chromium, or let Ovrane download its own "
              "(about 110 MB, once).");
    EXPECT_TRUE(profile_folders().empty());
}

TEST(CardEngineStart, MissingSharedLibraryIsNamed) {
    FakeBrowserFiles files;
    // The script prints the line that the system's loader writes when a library is missing and
    // exits with 127. The name in the message must come from that line, and it replaces the
    // general text about an engine that didn't start.
    const fs::path browser = write_script(
        files.dir / "fake-browser-without-nss.sh",
        "echo '/opt/chrome/chrome-headless-shell: error while loading shared libraries: libnss3.so: cannot open "
        "shared object file: No such file or directory' >&2\nexit 127\n");
    FoundBrowserFake found(browser);
    auto started = CardEngine::start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(),
              "The card engine needs libnss3.so, which this computer doesn't have. Installing Chrome or Chromium "
              "from your software centre brings everything it needs.");
    EXPECT_TRUE(profile_folders().empty());
}

TEST(CardEngineStart, NoAddressInTimeKillsTheBrowserAndEverythingItStarted) {
    FakeBrowserFiles files;
    // Like a distribution's wrapper script, this one runs the "browser" as
    // its child instead of replacing itself with it.
    const fs::path inner = files.dir / "inner-pid";
    // The script starts a sleep in the background, records its id from $! and waits. Killing the
    // shell alone would leave that sleep running, which is what the check on the inner id would
    // show.
    const fs::path browser = write_script(files.dir / "fake-silent-browser.sh",
                                          fake_browser_prologue(files) + "echo 'starting up' >&2\nsleep 30 &\necho $! > '" +
                                              inner.string() + "'\nwait\n");
    FoundBrowserFake found(browser);

    const auto begun = std::chrono::steady_clock::now();
    // A short wait keeps the test quick; the script goes on for 30 seconds and never prints an
    // address.
    auto started = CardEngine::start(EngineStartOptions{.address_wait = 400ms});
    const auto took = std::chrono::steady_clock::now() - begun;
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "The card engine didn't start.");
    // The bound lies slightly under the 400 ms wait to allow for small timing differences.
    EXPECT_GE(took, 380ms);
    // The engine's own child must be gone by the time start returns. The inner process is not a
    // child of the test, so it is given time to disappear from the system's process list.
    EXPECT_FALSE(process_alive(read_pid(files.pid())));
    EXPECT_TRUE(process_gone_within(read_pid(inner), 120s));
    EXPECT_TRUE(profile_folders().empty());
}

TEST(CardEngineStart, BrowserThatEndsWithoutAnAddressFailsWithoutWaiting) {
    FakeBrowserFiles files;
    const fs::path browser =
        write_script(files.dir / "fake-crashing-browser.sh", "echo 'Trace/breakpoint trap' >&2\nexit 1\n");
    FoundBrowserFake found(browser);
    const auto begun = std::chrono::steady_clock::now();
    // The wait is set to ten minutes on purpose: if start sat it out, the time check below would
    // fail. The end of the browser's error output has to be enough to give up.
    auto started = CardEngine::start(EngineStartOptions{.address_wait = 600s});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "The card engine didn't start.");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);  // not the whole address wait
    EXPECT_TRUE(profile_folders().empty());
}

// The browser announces an address at which nothing listens. Reading the address is thus not yet a
// success, and a failure at this later step must also kill the browser and remove its folder.
TEST(CardEngineStart, UnreachableAddressIsReported) {
    FakeBrowserFiles files;
    const fs::path browser = write_script(
        files.dir / "fake-browser-bad-port.sh",
        fake_browser_prologue(files) + "echo 'DevTools listening on ws://127.0.0.1:1/devtools/browser/x' >&2\nexec sleep 30\n");
    FoundBrowserFake found(browser);
    auto started = CardEngine::start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with("Couldn't reach the card engine: ")) << started.error();
    // The text must go on after the fixed beginning, so the reason for the failed connection is
    // passed along.
    EXPECT_GT(started.error().size(), std::string("Couldn't reach the card engine: ").size());
    EXPECT_FALSE(process_alive(read_pid(files.pid())));
    EXPECT_TRUE(profile_folders().empty());
}

TEST(CardEngineStart, FailedCardPageShutsTheBrowserDown) {
    FakeBrowserFiles files;
    // The first reply is an empty object without a target id, which makes the opening of the page
    // fail with "No page". The connection works at this point, so the browser can still be asked
    // to close.
    FakeDevToolsPeer peer(card_page_peer(files.stop(), json::object()));
    const fs::path browser = write_script(files.dir / "fake-browser.sh",
                                          fake_browser_prologue(files) + "echo 'DevTools listening on " + peer.url() +
                                              "' >&2\nwhile [ ! -e '" + files.stop().string() +
                                              "' ]; do sleep 0.05; done\n");
    FoundBrowserFake found(browser);
    auto started = CardEngine::start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No page");
    const pid_t pid = read_pid(files.pid());
    EXPECT_FALSE(process_alive(pid));
    EXPECT_TRUE(profile_folders().empty());
    EXPECT_FALSE(fs::exists(card_engine_run_dir() / (std::to_string(pid) + ".json")));
    peer.join();
    // The failed Target.createTarget took id 1 and the close command took id 2; nothing was sent
    // in between.
    ASSERT_EQ(peer.received().size(), 2u);
    EXPECT_EQ(peer.received()[1], R"({"id":2,"method":"Browser.close","params":{}})");
}

TEST(CardEngineStart, ProgramThatCannotRunIsReported) {
    FakeBrowserFiles files;
    const fs::path browser = files.dir / "not-executable";
    // The file is written as plain text and not through write_script, so that the system refuses
    // to run it. The failure then comes from launching the program and not from anything the
    // browser says.
    write_text(browser, "#!/bin/sh\n");
    FoundBrowserFake found(browser);
    auto started = CardEngine::start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with("Couldn't start the card engine: ")) << started.error();
    // Any profile folder still on disk is removed, because other tests expect the list of folders
    // to be empty.
    for (const fs::path& folder : profile_folders()) fs::remove_all(folder);
}

// --- clearing stray browsers of dead processes -----------------------------

pid_t dead_process_id() {
    // Runs a program that ends at once and waits for it. The wait is what frees the id: a child
    // that has ended but has not been waited for still appears as a process, and its owner would
    // seem to be alive.
    platform::Command command;
    command.program = "true";
    auto child = platform::spawn(command);
    EXPECT_TRUE(child);
    (void)child->wait();
    return child->id();
}

// A stand-in for a browser left running by a dead process: a script whose
// command line names the profile and which runs a child of its own.
struct FakeStrayBrowser {
    // The script's shell is held as a child of the test, while the process it starts is known just
    // by its id and has to be checked and cleaned up separately.
    platform::Child process;
    pid_t inner = 0;
};

// Returns once both processes are running, so that the clearing cannot run before there is a child
// to kill.
FakeStrayBrowser start_fake_stray(const ScratchDir& dir, const std::string& name, const std::string& profile) {
    const fs::path inner_file = dir / (name + ".inner");
    const fs::path script =
        write_script(dir / (name + ".sh"), "sleep 30 &\necho $! > '" + inner_file.string() + "'\nwait\n");
    platform::Command command;
    command.program = "/bin/sh";
    // The shell ignores the second argument as far as the script goes, but it appears in the
    // process's command line, where the clearing looks for the profile before it kills anything.
    command.args = {script.string(), "--user-data-dir=" + profile};
    command.std_in = platform::StdioNull{};
    auto child = platform::spawn(command);
    EXPECT_TRUE(child) << (child ? "" : child.error());
    FakeStrayBrowser stray{std::move(*child), 0};
    stray.inner = read_pid(inner_file);
    return stray;
}

// A living process whose command line names no profile. It stands for a program that was given the
// process id of a browser long gone.
platform::Child start_unrelated_process() {
    platform::Command command;
    command.program = "sleep";
    command.args = {"30"};
    auto child = platform::spawn(command);
    EXPECT_TRUE(child);
    return std::move(*child);
}

// The name fits the form that the clearing accepts as a profile folder. The nested file makes sure
// that the folder is not empty, so removing it has to include its contents.
fs::path make_profile(const std::string& suffix) {
    fs::path profile = card_engine_profile_area() / ("profile-1-" + suffix);
    write_text(profile / "Default" / "Preferences", "{}");
    return profile;
}

fs::path write_record(const std::string& name, const std::string& text) {
    fs::path file = card_engine_run_dir() / name;
    write_text(file, text);
    return file;
}

std::string record_text(std::uint32_t browser, std::uint32_t owner, const std::string& profile) {
    return run_record_json({browser, owner, profile});
}

// Every kind of record is put in place before one single clearing, so the test also shows that a
// record that is kept or cannot be read does not stop the others from being handled.
TEST(StaleBrowsers, OnlyRecordsOfDeadOwnersAreCleared) {
    ScratchDir dir("stale");
    const pid_t dead = dead_process_id();
    const std::uint32_t me = static_cast<std::uint32_t>(::getpid());

    // Owner alive: untouched, even though the profile and browser are real.
    const fs::path alive_profile = make_profile("100");
    FakeStrayBrowser alive_browser = start_fake_stray(dir, "alive", alive_profile.string());
    // The owner is this test process, which is certainly alive. The browser and folder would
    // qualify for clearing in every other respect, so the living owner is all that protects them.
    const fs::path alive_record =
        write_record("alive.json", record_text(alive_browser.process.id(), me, alive_profile.string()));

    // Owner gone, browser names its profile: killed with its child, cleared.
    const fs::path stray_profile = make_profile("200");
    FakeStrayBrowser stray = start_fake_stray(dir, "stray", stray_profile.string());
    // The difference from the record before it is the owner, which is now dead.
    const fs::path stray_record = write_record("stray.json", record_text(stray.process.id(), dead, stray_profile.string()));

    // Owner gone, the browser id now belongs to an unrelated process.
    const fs::path reused_profile = make_profile("300");
    platform::Child unrelated = start_unrelated_process();
    // The id in the record belongs to a living process, but that process does not name the
    // profile, so it must be spared while the folder and the record still go.
    const fs::path reused_record = write_record("reused.json", record_text(unrelated.id(), dead, reused_profile.string()));

    // Owner gone, no browser id: the folder and the record go.
    const fs::path lone_profile = make_profile("400");
    // A browser id of 0 stands for none.
    const fs::path lone_record = write_record("lone.json", record_text(0, dead, lone_profile.string()));

    // Owner gone, no profile: only the record goes.
    const fs::path empty_record = write_record("empty.json", record_text(unrelated.id(), dead, ""));
    // The browser and the profile are both absent here, while the record before it has an empty
    // profile and the id of a living process that must not be touched.
    const fs::path missing_record = write_record("missing.json", R"({"owner":)" + std::to_string(dead) + "}");

    // No usable owner: left in place.
    std::vector<fs::path> kept;
    const std::string p = make_profile("500").string();
    // These texts have no owner that can be relied on: not JSON, negative, a fraction, zero,
    // absent, or given twice. The last one names a dead process both times, but the repeated key
    // makes the whole record unreadable. Most of them name a real profile folder, which must stay
    // as well.
    for (const std::string& text :
         {std::string("not json"), R"({"owner":-5,"browser":0,"profile":")" + p + "\"}",
          R"({"owner":1.5,"browser":0,"profile":")" + p + "\"}", R"({"owner":0,"browser":0,"profile":")" + p + "\"}",
          R"({"browser":0,"profile":")" + p + "\"}",
          R"({"owner":)" + std::to_string(dead) + R"(,"owner":)" + std::to_string(dead) + "}"})
        kept.push_back(write_record("kept-" + std::to_string(kept.size()) + ".json", text));

    clear_stale_browsers(card_engine_run_dir(), card_engine_profile_area());

    EXPECT_TRUE(fs::exists(alive_record));
    EXPECT_TRUE(fs::exists(alive_profile));
    EXPECT_TRUE(process_alive(alive_browser.process.id()));

    EXPECT_FALSE(fs::exists(stray_record));
    EXPECT_FALSE(fs::exists(stray_profile));
    // The stray is a child of this test, so it has to be waited for here; after the kill it would
    // otherwise remain as an ended process that nobody has collected.
    EXPECT_TRUE(stray.process.wait_for(120s).has_value());
    EXPECT_TRUE(process_gone_within(stray.inner, 120s));

    EXPECT_FALSE(fs::exists(reused_record));
    EXPECT_FALSE(fs::exists(reused_profile));
    // The unrelated process was named in two cleared records, once with a profile and once
    // without, and survives both.
    EXPECT_TRUE(process_alive(unrelated.id()));

    EXPECT_FALSE(fs::exists(lone_record));
    EXPECT_FALSE(fs::exists(lone_profile));
    EXPECT_FALSE(fs::exists(empty_record));
    EXPECT_FALSE(fs::exists(missing_record));
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << read_text(file);
    // Several of the kept records name this folder, so it would be gone if any of them had been
    // acted on.
    EXPECT_TRUE(fs::exists(p));

    // The processes that were meant to survive are ended by hand, the shell first and then its own
    // child, since ending the shell does not end the sleep it started.
    alive_browser.process.kill();
    ::kill(alive_browser.inner, SIGKILL);
    unrelated.kill();
    fs::remove_all(card_engine_run_dir());
    fs::remove_all(p);
    fs::remove_all(alive_profile);
}

// A record can say anything: only the engine's own profile folders are ever
// removed, and a browser is killed only for one of them.
TEST(StaleBrowsers, RecordsNamingOtherFoldersTouchNothingButThemselves) {
    ScratchDir dir("stale-outside");
    const pid_t dead = dead_process_id();

    const fs::path precious = dir / "precious";
    write_text(precious / "work.txt", "keep me");
    // The process does name the folder in its command line, so that check alone would allow the
    // kill. It is spared because the folder is not one of the engine's profiles.
    FakeStrayBrowser holder = start_fake_stray(dir, "holder", precious.string());
    const fs::path outside_record = write_record("outside.json", record_text(holder.process.id(), dead, precious.string()));

    // This folder lies directly in the profile area but is not named like a profile, so being in
    // the right place is not enough.
    const fs::path engine_folder = card_engine_profile_area() / "engine";
    write_text(engine_folder / "chrome-headless-shell", "");
    const fs::path engine_record = write_record("engine.json", record_text(0, dead, engine_folder.string()));

    // Joining paths leaves the ".." in place, so the text contains a valid profile name while the
    // path leads to the engine folder. A check that stopped at the profile name would delete the
    // wrong folder.
    const fs::path sneaky = card_engine_profile_area() / "profile-1-600" / ".." / "engine";
    const fs::path sneaky_record = write_record("sneaky.json", record_text(0, dead, sneaky.string()));

    // The root folder is the worst case for a deletion. A slash also occurs in the holder's
    // command line, so a plain search for the profile text would find it there.
    const fs::path root_record = write_record("root.json", record_text(holder.process.id(), dead, "/"));

    clear_stale_browsers(card_engine_run_dir(), card_engine_profile_area());

    EXPECT_EQ(read_text(precious / "work.txt"), "keep me");
    EXPECT_TRUE(process_alive(holder.process.id()));
    EXPECT_TRUE(fs::exists(engine_folder / "chrome-headless-shell"));
    // The owner is dead in all four cases, so the records themselves are removed even though
    // nothing they name may be touched.
    for (const fs::path& record : {outside_record, engine_record, sneaky_record, root_record})
        EXPECT_FALSE(fs::exists(record)) << record;

    holder.process.kill();
    ::kill(holder.inner, SIGKILL);
    fs::remove_all(engine_folder);
    fs::remove_all(card_engine_run_dir());
}

// Clearing belongs to start itself and must not depend on the start succeeding, or strays would
// pile up on a machine whose browser does not work.
TEST(StaleBrowsers, StartClearsThemFirst) {
    FakeBrowserFiles files;
    const pid_t dead = dead_process_id();
    const fs::path stale_profile = make_profile("700");
    // With no browser id in the record, the clearing has just the folder and the record to remove.
    const fs::path stale_record = write_record("700.json", record_text(0, dead, stale_profile.string()));
    // A path is set, so start gets past the check for a missing browser and fails when it tries to
    // launch the file.
    FoundBrowserFake found(files.dir / "no-such-browser");  // the start itself fails later
    auto started = CardEngine::start();
    ASSERT_FALSE(started);
    EXPECT_FALSE(fs::exists(stale_record));
    EXPECT_FALSE(fs::exists(stale_profile));
    // Removes any profile folder the failed start may have left, so that the next test finds none.
    for (const fs::path& folder : profile_folders()) fs::remove_all(folder);
}

}  // namespace
}  // namespace ovrane::web
