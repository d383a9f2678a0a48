// The "Connect an AI agent" window: its texts, the copy buttons, and the
// service row against real loopback sockets (a stand-in health server) and a
// fake systemctl (systemd's user manager does not run here).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/tasks.hpp"
#include "app/editor_harness.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "support/test_files.hpp"
#include "windows/connect_window.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

// Compares the whole JSON block, so indentation, key order and the lack of a final newline are all
// fixed here. The port goes only into the always-on command and the program path only into the
// other two texts.
TEST(ConnectTexts, BlockAndCommandsForAPath) {
    const auto texts = windows::connect_texts("/opt/Ovrane/bin/ovrane", 47631);
    EXPECT_EQ(texts.config_block,
              "{\n"
              "  \"mcpServers\": {\n"
              "    \"ovrane\": {\n"
              "      \"command\": \"/opt/Ovrane/bin/ovrane\",\n"
              "      \"args\": [\"--mcp\"]\n"
              "    }\n"
              "  }\n"
              "}");
    EXPECT_EQ(texts.local_command, "claude mcp add ovrane -- \"/opt/Ovrane/bin/ovrane\" --mcp");
    EXPECT_EQ(texts.always_on_command, "claude mcp add --transport http ovrane http://127.0.0.1:47631/mcp");

    // A bare program name gets the same double quotes as a full path, and a second port shows that
    // the number in the URL comes from the argument.
    const auto fallback = windows::connect_texts("ovrane", 5000);
    EXPECT_NE(fallback.config_block.find("\"command\": \"ovrane\",\n"), std::string::npos);
    EXPECT_EQ(fallback.local_command, "claude mcp add ovrane -- \"ovrane\" --mcp");
    EXPECT_EQ(fallback.always_on_command, "claude mcp add --transport http ovrane http://127.0.0.1:5000/mcp");
}

// Each case pairs a path with the shell word expected for it. Double quotes are kept while nothing
// inside them is special to a shell, as with a space; a dollar sign, backtick, double quote,
// single quote or backslash switches the word to single quotes.
TEST(ConnectTexts, PathsAShellWouldReadOtherwiseAreSingleQuoted) {
    struct Case {
        const char* path;
        const char* word;
    };
    // A single quote cannot be escaped inside single quotes, so the word closes them, adds an
    // escaped quote and opens them again: /tmp/it's/ovrane becomes '/tmp/it' then \' then
    // 's/ovrane'.
    for (const Case& c : {
             Case{"/home/me/my apps/ovrane", "\"/home/me/my apps/ovrane\""},
             Case{"/home/$USER/ovrane", "'/home/$USER/ovrane'"},
             Case{"/tmp/`id`/ovrane", "'/tmp/`id`/ovrane'"},
             Case{"/tmp/say \"hi\"/ovrane", "'/tmp/say \"hi\"/ovrane'"},
             Case{"/tmp/it's/ovrane", "'/tmp/it'\\''s/ovrane'"},
             Case{"/tmp/back\\slash/ovrane", "'/tmp/back\\slash/ovrane'"},
         }) {
        EXPECT_EQ(windows::shell_quoted_path(c.path), c.word) << c.path;
        // A POSIX shell reads the word back as the path itself.
        platform::Command sh;
        sh.program = "/bin/sh";
        // The word is pasted into the script text rather than passed as an argument, so that sh
        // itself has to parse the quoting. printf %s adds no newline, which lets the output be
        // compared with the path exactly.
        sh.args = {"-c", std::string("printf %s ") + c.word};
        const auto echoed = platform::run(sh);
        ASSERT_TRUE(echoed && echoed->success()) << c.path;
        EXPECT_EQ(echoed->out, c.path);
        const auto texts = windows::connect_texts(c.path, 1);
        // The full command must carry the very word that sh has just read back correctly.
        EXPECT_EQ(texts.local_command, std::string("claude mcp add ovrane -- ") + c.word + " --mcp");
    }
    // The settings block stays valid JSON whatever the path holds.
    EXPECT_NE(windows::connect_texts("/tmp/say \"hi\"/ovrane", 1).config_block.find(
                  "\"command\": \"/tmp/say \\\"hi\\\"/ovrane\","),
              std::string::npos);
}

// A loopback server on a free port: answers the health route as a running
// service of this program, or accepts and holds the connection unanswered
// until released.
class FakeHealthServer {
public:
    enum class Mode { Healthy, Silent };
    // Binds to port 0, which lets the kernel choose a free port, and reads the number back. The
    // socket already listens when the constructor returns, so a client may connect before serve()
    // has reached its first accept.
    explicit FakeHealthServer(Mode mode) : mode_(mode) {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener_.get(), 8);
        // getsockname reads this as the size of the buffer and overwrites it with the size of the
        // address, so it has to be set beforehand.
        socklen_t size = sizeof address;
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // Started last, in the body, when the port is known and the members declared after
        // thread_, which serve() uses, have been constructed.
        thread_ = std::thread([this] { serve(); });
    }
    // release() has to come before the join: a Silent connection waits on changed_ without a time
    // limit, and setting stop_ alone would not wake it. An idle serve() notices stop_ after at
    // most one 50 ms poll.
    ~FakeHealthServer() {
        release();
        stop_ = true;
        thread_.join();
    }
    // Waits until a connection has been accepted (a generous limit ends a hang).
    bool wait_for_connection() {
        std::unique_lock lock(mutex_);
        // Tests a count instead of waiting for a fresh signal, so a connection accepted before
        // this call satisfies it at once.
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return accepted_ > 0; });
    }
    // Closes the held connections unanswered.
    void release() {
        std::lock_guard lock(mutex_);
        // Never set back to false, so a Silent server also drops later connections straight away
        // instead of holding them.
        released_ = true;
        changed_.notify_all();
    }
    std::uint16_t port = 0;

private:
    // Handles one connection at a time on the server's own thread. The poll is kept short so that
    // stop_ is looked at again even when nobody connects.
    void serve() {
        while (!stop_) {
            pollfd p{listener_.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            platform::Fd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection) continue;
            {
                // The count changes under the mutex, so that wait_for_connection() cannot check
                // it, miss the change and then sleep through the signal.
                std::lock_guard lock(mutex_);
                ++accepted_;
            }
            changed_.notify_all();
            if (mode_ == Mode::Silent) {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return released_; });
                continue;
            }
            std::string request;
            char chunk[1024];
            // A request may arrive in pieces, so the search for the blank line that ends the HTTP
            // headers covers everything received so far. If the client closes or the read fails,
            // the loop ends and the reply is still attempted.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(connection.get(), chunk, sizeof chunk, 0);
                if (n <= 0) break;
                request.append(chunk, std::size_t(n));
            }
            const std::string body = R"({"app":"Ovrane","pid":1,"uptime_secs":5,"sessions":0,"jobs_running":0})";
            // Content-Length is taken from the body itself, so the JSON can be edited freely.
            // MSG_NOSIGNAL on the send keeps a client that has already gone from ending the test
            // process with SIGPIPE.
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            (void)::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
    Mode mode_;
    platform::Fd listener_;
    std::thread thread_;
    // Atomic because the destructor writes it while serve() reads it without the mutex; accepted_
    // and released_ are guarded by mutex_ instead.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    int accepted_ = 0;
    bool released_ = false;
};

// An editor with the connect window open, plus a counter of repaint requests. The callback raises
// the counter from whatever thread asks, and frames_while() sleeps on it between frames instead of
// drawing without pause.
struct ConnectWindow : ::testing::Test {
    test::EditorUnderTest editor;
    app::EditorApp& a = *editor.app;
    std::mutex mutex;
    std::condition_variable repainted;
    int repaints = 0;

    void SetUp() override {
        a.windows.connect = true;
        // Background threads ask for a repaint after they answer.
        editor.harness.ui.paint->set_repaint_callback([this] {
            std::lock_guard lock(mutex);
            ++repaints;
            repainted.notify_all();
        });
    }
    void TearDown() override {
        // No probe thread may outlive the test's port setting.
        frames_while([&] { return bool(a.service_probe); });
        // Cleared only after the loop above, which is woken through it. The callback uses mutex
        // and repainted, and these are destroyed before editor because they are declared after it.
        editor.harness.ui.paint->set_repaint_callback({});
    }
    // Frames, each after a repaint request (or a second), while `busy` holds;
    // a generous limit ends a hang.
    template <class F>
    void frames_while(F busy) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            int seen;
            {
                std::lock_guard lock(mutex);
                // Read before the frame is drawn: a request that arrives during the frame then
                // already differs from `seen`, and the wait below returns at once instead of
                // losing up to a second.
                seen = repaints;
            }
            editor.frame();
            if (!busy()) return;
            std::unique_lock lock(mutex);
            repainted.wait_for(lock, std::chrono::seconds(1), [&] { return repaints != seen; });
        }
    }
    // frames_while() returns nothing when its limit runs out, so the label is looked up once more
    // to tell success from a timeout. At least one frame is drawn even if the label is already
    // there.
    bool frames_until(std::string_view label) {
        frames_while([&] { return !shows(label); });
        return shows(label);
    }
    bool shows(std::string_view label) const { return editor.harness.find(label) != nullptr; }
};

// A port that nothing listens on: bound, its number learnt, closed.
std::uint16_t unused_port() {
    FakeHealthServer gone(FakeHealthServer::Mode::Healthy);
    // The number is copied out before the destructor closes the listener, so by the time the
    // caller has it the server is gone.
    return gone.port;
}

TEST_F(ConnectWindow, RunningServiceShowsTheAlwaysOnCommandToCopy) {
    FakeHealthServer server(FakeHealthServer::Mode::Healthy);
    // Set before the test draws its frames, since drawing the window is what starts the probe of
    // this port.
    test_support::EnvGuard port("OVRANE_PORT", std::to_string(server.port));
    ASSERT_TRUE(frames_until("● Running"));
    EXPECT_TRUE(shows("Turn off"));
    EXPECT_FALSE(shows("Keep running for agents"));
    const std::string command = "claude mcp add --transport http ovrane http://127.0.0.1:" +
                                std::to_string(server.port) + "/mcp";
    EXPECT_TRUE(shows(command));
    ASSERT_TRUE(editor.click("📋 Copy the always-on command"));
    EXPECT_EQ(editor.harness.ui.viewport.clipboard, command);
    EXPECT_EQ(a.status, "Copied");
}

TEST_F(ConnectWindow, StoppedServiceOffersToKeepRunningAndNoCommand) {
    test_support::EnvGuard port("OVRANE_PORT", std::to_string(unused_port()));
    ASSERT_TRUE(frames_until("Keep running for agents"));
    EXPECT_FALSE(shows("● Running"));
    EXPECT_FALSE(shows("📋 Copy the always-on command"));
    // The copy buttons put their texts on the clipboard.
    ASSERT_TRUE(editor.click("📋 Copy command"));
    ASSERT_TRUE(editor.harness.ui.viewport.clipboard);
    // The copied command must also be readable in the window. Checking it this way, and by its two
    // ends below, avoids fixing the program's path, which depends on where the test runs.
    EXPECT_TRUE(shows(*editor.harness.ui.viewport.clipboard));
    EXPECT_TRUE(editor.harness.ui.viewport.clipboard->starts_with("claude mcp add ovrane -- "));
    EXPECT_TRUE(editor.harness.ui.viewport.clipboard->ends_with(" --mcp"));
    ASSERT_TRUE(editor.click("📋 Copy settings"));
    EXPECT_TRUE(editor.harness.ui.viewport.clipboard->starts_with("{\n  \"mcpServers\": {"));
    EXPECT_EQ(a.status, "Copied");
}

TEST_F(ConnectWindow, PortThatNeverAnswersDoesNotHoldUpFrames) {
    FakeHealthServer server(FakeHealthServer::Mode::Silent);
    test_support::EnvGuard port("OVRANE_PORT", std::to_string(server.port));
    editor.frame();
    // Proves that the probe has reached the server and is now waiting for a reply; without this
    // the next frames might be drawn before it had connected.
    ASSERT_TRUE(server.wait_for_connection());
    // The probe is stuck on the silent port, yet frames go on with the row
    // waiting.
    editor.frame();
    editor.frame();
    EXPECT_TRUE(shows("spinner"));
    EXPECT_FALSE(shows("Keep running for agents"));
    EXPECT_FALSE(shows("● Running"));
    // The connection closes without a reply, which the row has to treat as a stopped service.
    server.release();
    EXPECT_TRUE(frames_until("Keep running for agents"));
}

TEST_F(ConnectWindow, TipNamesTheProjectFileOrAsksToSaveFirst) {
    test_support::EnvGuard port("OVRANE_PORT", std::to_string(unused_port()));
    ASSERT_TRUE(frames_until("Keep running for agents"));
    EXPECT_TRUE(shows("Tip: save your animation first, then ask the agent to open that file; this window follows "
                      "its changes live."));
    // Only the path is set; the next frame has to build the new tip from it.
    a.project_path = fs::path("/home/me/talk.strovel");
    editor.frame();
    EXPECT_TRUE(shows("Tip: ask the agent to open /home/me/talk.strovel. This window follows its changes live."));
}

TEST_F(ConnectWindow, StartingTheServiceShowsOnlyTheSpinnerUntilItsMessage) {
    const fs::path dir = test_support::scratch_dir("fake systemctl bin");
    // systemd's user manager does not run here: a fake systemctl waits until
    // the test lets it go, logs its arguments and refuses to start anything.
    const fs::path go = dir / "go";
    // The paths are single-quoted inside the script because the folder's name contains spaces.
    // Arguments go to the log and nothing is printed, so the caller sees just exit status 1.
    test_support::spit(dir / "systemctl", "#!/bin/sh\nwhile [ ! -e '" + go.string() +
                                              "' ]; do sleep 0.05; done\necho \"$@\" >> '" + (dir / "log").string() +
                                              "'\nexit 1\n");
    fs::permissions(dir / "systemctl", fs::perms::owner_all);
    // The fake's folder comes first so that it is found before a real systemctl; the old PATH
    // stays behind it because the script needs sleep.
    test_support::PathGuard path(dir.string() + ":" + std::string(std::getenv("PATH")));
    test_support::EnvGuard port("OVRANE_PORT", std::to_string(unused_port()));
    ASSERT_TRUE(frames_until("Keep running for agents"));
    ASSERT_TRUE(editor.click("Keep running for agents"));
    // The task is listed as soon as the click returns, while the script is still waiting for the
    // go file.
    EXPECT_EQ(a.tasks, (std::vector<app::TaskEntry>{{"Starting the service…", "service"}}));
    editor.frame();
    EXPECT_TRUE(shows("spinner"));
    EXPECT_FALSE(shows("Keep running for agents"));
    EXPECT_FALSE(shows("Turn off"));
    // Creating the file ends the script's loop, so the spinner checks above cannot race with the
    // answer.
    test_support::spit(go, "");
    frames_while([&] { return app::task_listed(a, "service"); });
    // The script failed with no output of its own, so the message falls back to saying that no
    // reason was given.
    EXPECT_EQ(a.status, "systemd wouldn't load the service: systemctl failed without saying why");
    // Searched rather than compared whole, because the script appends a line for each call it
    // receives.
    EXPECT_NE(test_support::slurp(dir / "log").find("enable --now"), std::string::npos);
    EXPECT_TRUE(frames_until("Keep running for agents"));
}

}  // namespace
