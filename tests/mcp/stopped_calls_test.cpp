// A tool call stopped while it works (cancelled by the client, or the server
// ending): the programs it runs are ended, it answers "Cancelled.", and it
// neither changes the project nor leaves files. Real espeak-ng.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

#include "mcp/call_control.hpp"
#include "mcp/mcp_replies_support.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "platform/stop_request.hpp"
#include "support/processes.hpp"
#include "voice/media.hpp"

namespace ovrane::mcp::testing {
namespace {

class StoppedCalls : public SessionTest {};

json narration_call(int id) {
    return json{{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "tools/call"},
                {"params",
                 {{"name", "add_narration"},
                  {"arguments", {{"index", 0}, {"text", "Hello there"}, {"model", "system"}, {"offset", 1.5}}}}}};
}

TEST_F(StoppedCalls, ANarrationStoppedMidwayChangesNothingAndLeavesNoFiles) {
    ok(call_tool(session, "add_text", json{{"text", "Hi"}}));
    const model::Project before = session.project;
    const std::string saved = file_bytes();

    auto stopped = std::make_shared<CallControl>();
    stopped->stop();
    const auto written = handle_tool_message(session, narration_call(1), stopped, nullptr);
    ASSERT_TRUE(written);
    const std::optional<json> reply = json::parse(*written);
    EXPECT_EQ((*reply)["result"]["isError"], true) << reply->dump();
    EXPECT_EQ((*reply)["result"]["content"][0]["text"], "Cancelled.");
    // The offset it set before speaking went with it.
    EXPECT_TRUE(model::projects_equal(session.project, before));
    EXPECT_EQ(file_bytes(), saved);
    // Nor a folder for the clip it never made.
    const fs::path media = voice::project_media_path(file);
    EXPECT_FALSE(fs::exists(media)) << media;

    // The same call, not stopped, speaks: the stop was what ended it.
    const auto spoken_text = handle_tool_message(session, narration_call(2), std::make_shared<CallControl>(), nullptr);
    ASSERT_TRUE(spoken_text);
    const std::optional<json> spoken = json::parse(*spoken_text);
    EXPECT_EQ((*spoken)["result"]["isError"], false) << spoken->dump();
    ASSERT_TRUE(session.project.elements[0].narration);
    EXPECT_EQ(test_support::files_in(media).size(), 1u);
}

// A render_frame cancelled right after it was asked for, or before (the
// cancellation is kept for the call it names), over standard input and
// output: it gets no answer and its picture never appears, not even later;
// the call after it is answered.
TEST(StoppedCallsOverStdio, ARenderFrameCancelledAtOnceOrBeforehandAnswersNothingAndWritesNothing) {
    for (const bool cancel_first : {false, true}) {
        SCOPED_TRACE(cancel_first ? "cancelled before the call" : "cancelled after the call");
        const fs::path dir = test_support::scratch_dir(cancel_first ? "stopped-render-frame-early" : "stopped-render-frame");
        const fs::path project = dir / "talk.strovel";
        const fs::path still = dir / "still.png";
        const json cancel{{"jsonrpc", "2.0"},
                          {"method", "notifications/cancelled"},
                          {"params", {{"requestId", 5}, {"reason", "changed my mind"}}}};
        std::vector<json> lines{initialize_request(1), tool_request(2, "create_project", {{"path", project.string()}}),
                                tool_request(3, "add_text", {{"text", "Hello"}}),
                                tool_request(4, "add_drawing", {{"name", "Star"}})};
        const json render = tool_request(5, "render_frame", {{"out", still.string()}});
        if (cancel_first) lines.insert(lines.end(), {cancel, render});
        else lines.insert(lines.end(), {render, cancel});
        lines.push_back(tool_request(6, "get_status", json::object()));
        const auto replies = run_mcp_lines(dir, lines);
        for (int id : {2, 3, 4, 6}) {
            ASSERT_EQ(replies.count(id), 1u) << id;
            EXPECT_EQ(replies.at(id)["result"]["isError"], false) << replies.at(id).dump();
        }
        // The server has ended: whatever the call would have written is there now.
        EXPECT_EQ(replies.count(5), 0u) << replies.at(5).dump();
        EXPECT_FALSE(fs::exists(still));
        EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{project});
    }
}

// `ovrane --mcp` with the test at both ends of its streams.
struct LiveServer {
    platform::Child child;
    std::string unread{};

    void send(const json& message) { ASSERT_TRUE(child.write_stdin(message.dump() + "\n")); }

    // The next message with the id on the reply stream, read as it comes
    // (the others are passed over); nothing when the stream ends first. The
    // limit only ends a hang.
    std::optional<json> next_with_id(int id) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            for (std::size_t end; (end = unread.find('\n')) != std::string::npos;) {
                json message = json::parse(unread.substr(0, end), nullptr, false);
                unread.erase(0, end + 1);
                if (message.is_object() && message.value("id", json()) == id) return message;
            }
            if (std::chrono::steady_clock::now() > limit) return std::nullopt;
            pollfd readable{child.std_out.get(), POLLIN, 0};
            if (::poll(&readable, 1, 1000) <= 0) continue;
            char chunk[4096];
            const auto n = platform::read_some(child.std_out.get(), chunk);
            if (!n || *n == 0) return std::nullopt;
            unread.append(chunk, *n);
        }
    }
};

// The next "notifications/progress" on the reply stream; nothing when the
// stream ends first or the limit (which only ends a hang) passes.
std::optional<json> next_progress(LiveServer& server) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        for (std::size_t end; (end = server.unread.find('\n')) != std::string::npos;) {
            json message = json::parse(server.unread.substr(0, end), nullptr, false);
            server.unread.erase(0, end + 1);
            if (message.is_object() && message.value("method", json()) == "notifications/progress") return message;
        }
        if (std::chrono::steady_clock::now() > limit) return std::nullopt;
        pollfd readable{server.child.std_out.get(), POLLIN, 0};
        if (::poll(&readable, 1, 1000) <= 0) continue;
        char chunk[4096];
        const auto n = platform::read_some(server.child.std_out.get(), chunk);
        if (!n || *n == 0) return std::nullopt;
        server.unread.append(chunk, *n);
    }
}

bool holds_part_file(const fs::path& dir) {
    return std::ranges::any_of(test_support::files_in(dir), [](const fs::path& file) {
        return file.filename().string().find(".part") != std::string::npos;
    });
}

// A second call under the id of an export still running is refused, so the
// first stays within reach: SIGTERM still stops it, and no video appears.
TEST(StoppedCallsOverStdio, ACallUnderTheIdOfARunningOneIsRefusedAndTheFirstStillStops) {
    const fs::path dir = test_support::scratch_dir("stopped-same-id");
    platform::Command command = test_support::stdio_agent_server(dir);
    auto spawned = platform::spawn(command);
    ASSERT_TRUE(spawned) << spawned.error();
    LiveServer server{std::move(*spawned)};

    server.send(initialize_request(1));
    server.send(tool_request(2, "create_project", {{"path", (dir / "long.strovel").string()}}));
    // Two minutes of video: far from done when it is stopped.
    server.send(tool_request(3, "add_text", {{"text", "Hold"}, {"draw_secs", 0.4}, {"pause_secs", 120}}));
    const auto added = server.next_with_id(3);
    ASSERT_TRUE(added);
    ASSERT_EQ((*added)["result"]["isError"], false) << added->dump();
    server.send(tool_request(5, "export_video", {{"out", (dir / "first.mp4").string()}, {"quality", 360}}));
    ASSERT_TRUE(test_support::eventually([&] { return holds_part_file(dir); }));

    server.send(tool_request(5, "export_video", {{"out", (dir / "second.mp4").string()}, {"quality", 360}}));
    const auto refused = server.next_with_id(5);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"]["code"], -32600) << refused->dump();
    EXPECT_NE((*refused).dump().find("The request id 5 belongs to a call still running"), std::string::npos);

    server.child.kill(SIGTERM);
    const auto stopped = server.next_with_id(5);
    ASSERT_TRUE(stopped);
    EXPECT_EQ((*stopped)["result"]["content"][0]["text"], "Cancelled.") << stopped->dump();
    const auto status = server.child.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, platform::ExitStatus{platform::Signaled{SIGTERM}});
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{dir / "long.strovel"});
}

// A client that closes the server's input while an export runs sends no
// more: once the export has run on a while it stops as a cancel stops it,
// the process ends within the wait for a stopped call, and neither the video
// nor any temporary file of it is left, in the project's folder or the
// temporary one.
TEST(StoppedCallsOverStdio, ClosingTheInputMidExportStopsItAndEndsTheServerWithoutAVideo) {
    const fs::path dir = test_support::scratch_dir("stopped-input-closed");
    const fs::path temp = test_support::scratch_dir("stopped-input-closed-temp");
    const fs::path project = dir / "long.strovel";
    platform::Command command;
    command.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
    command.args = {"--mcp", project.string()};
    command.working_dir = dir;
    command.set_env("TMPDIR", temp.string());
    command.std_in = platform::StdioPipe{};
    command.std_out = platform::StdioPipe{};
    auto spawned = platform::spawn(command);
    ASSERT_TRUE(spawned) << spawned.error();
    LiveServer server{std::move(*spawned)};

    server.send(initialize_request(1));
    // Two minutes of video: far from done when the input closes.
    server.send(tool_request(2, "add_text", {{"text", "Hold"}, {"draw_secs", 0.4}, {"pause_secs", 120}}));
    const auto added = server.next_with_id(2);
    ASSERT_TRUE(added);
    ASSERT_EQ((*added)["result"]["isError"], false) << added->dump();
    json export_call = tool_request(3, "export_video", {{"out", (dir / "talk.mp4").string()}, {"quality", 360}});
    export_call["params"]["_meta"] = {{"progressToken", "export"}};
    server.send(export_call);
    ASSERT_TRUE(next_progress(server));

    const auto closed_at = std::chrono::steady_clock::now();
    server.child.close_stdin();
    const auto status = server.child.wait_for(platform::kStopWaitLimit + std::chrono::seconds(5));
    ASSERT_TRUE(status) << "the server runs on after its input closed";
    EXPECT_LT(std::chrono::steady_clock::now() - closed_at, platform::kStopWaitLimit);
    EXPECT_EQ(*status, platform::ExitStatus{platform::Exited{0}});
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{project});
    EXPECT_EQ(test_support::files_in(temp), std::vector<fs::path>{});
}

}  // namespace
}  // namespace ovrane::mcp::testing
