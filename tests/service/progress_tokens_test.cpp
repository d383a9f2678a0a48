// A progress token comes back in every progress notification exactly as the
// client wrote it, numbers the JSON library would hold as doubles included,
// over standard input and output (a real `ovrane --mcp`) and over HTTP (an
// event stream from the service on 127.0.0.1). Real ffmpeg exports.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "service/server.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"
#include "support/processes.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// As written on the wire, and so as they must come back.
const std::vector<std::string> kTokens = {"12345678901234567890123", "-1.50", "1E2", "7", "\"seven\""};

// Pasted together as text because the token must reach the wire untouched: held as a JSON number,
// 12345678901234567890123 would become a double and 1E2 would be written back as 100.0. Doubled
// braces are fmt's escape for single ones. The path does go through the JSON library, which quotes
// and escapes it.
std::string export_call(int id, const fs::path& out, std::string_view token) {
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"export_video",)"
                       R"("arguments":{{"out":{},"quality":360}},"_meta":{{"progressToken":{}}}}}}})",
                       id, json(out.string()).dump(), token);
}

std::string tool_call(int id, const char* name, const json& arguments) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                {"params", {{"name", name}, {"arguments", arguments}}}}
        .dump();
}

const json kShortText{{"text", "Hi"}, {"draw_secs", 0.4}, {"pause_secs", 0.2}};

// The progress notifications among the lines, which must all carry the
// token's text; at least one must come.
void expect_token_in_progress(const std::vector<std::string>& lines, std::string_view token) {
    // Compared as raw text, since parsing the line would lose the very difference under test:
    // -1.50 and -1.5 are the same number once parsed. A string token brings its own quotes, so
    // "seven" is looked for with them.
    const std::string carried = fmt::format("\"progressToken\":{}", token);
    int progress = 0;
    for (const std::string& line : lines) {
        if (line.find("notifications/progress") == std::string::npos) continue;
        ++progress;
        EXPECT_NE(line.find(carried), std::string::npos) << line;
    }
    // Without this count, a server that sent no progress at all would pass, as the loop would have
    // nothing to check.
    EXPECT_GT(progress, 0) << "no progress came for " << token;
}

TEST(ProgressTokens, ComeBackAsWrittenOverStandardInputAndOutput) {
    const fs::path dir = test_support::scratch_dir("progress-tokens-stdio");
    platform::Command command = test_support::stdio_agent_server(dir);
    auto spawned = platform::spawn(command);
    ASSERT_TRUE(spawned) << spawned.error();
    platform::Child child = std::move(*spawned);
    // Bytes read from the server but not yet handed out as lines. It outlives each lines_until
    // call, so half a line, or lines that came in the same read after a reply, wait for the next
    // call.
    std::string unread;
    // The lines up to and including the reply with the id (a small integer);
    // the limit only ends a hang.
    const auto lines_until = [&](int id) {
        std::vector<std::string> lines;
        // The comma closes the number: the search for id 1 would otherwise also stop at 11.
        const std::string reply_id = fmt::format("\"id\":{},", id);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < limit) {
            // Whole lines already held are used up before polling, or the wait could be for output
            // that has been read already.
            for (std::size_t end; (end = unread.find('\n')) != std::string::npos;) {
                lines.push_back(unread.substr(0, end));
                unread.erase(0, end + 1);
                if (lines.back().find(reply_id) != std::string::npos) return lines;
            }
            pollfd readable{child.std_out.get(), POLLIN, 0};
            // Waits a second at most, so that the time limit above is looked at again even when
            // the server stays silent.
            if (::poll(&readable, 1, 1000) <= 0) continue;
            char chunk[4096];
            const auto n = platform::read_some(child.std_out.get(), chunk);
            // A read error or the end of the output means the reply can't come any more, so the
            // wait ends at once as a failure.
            if (!n || *n == 0) break;
            unread.append(chunk, *n);
        }
        ADD_FAILURE() << "no reply with id " << id;
        return lines;
    };
    const auto send = [&](const std::string& line) { ASSERT_TRUE(child.write_stdin(line + "\n")); };

    send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    send(tool_call(2, "create_project", {{"path", (dir / "talk.strovel").string()}}));
    send(tool_call(3, "add_text", kShortText));
    // Takes the replies to the three setup messages off the stream, so the lines gathered for the
    // first export hold nothing older.
    lines_until(3);
    // Raised before each use, so the exports have ids 11 to 15, clear of the setup's 1 to 3.
    int id = 10;
    for (const std::string& token : kTokens) {
        SCOPED_TRACE(token);
        send(export_call(++id, dir / fmt::format("video{}.mp4", id), token));
        const auto lines = lines_until(id);
        ASSERT_FALSE(lines.empty());
        // lines_until stops at the matching reply, so the last line is the export's result and the
        // progress must have come before it.
        EXPECT_NE(lines.back().find("\"isError\":false"), std::string::npos) << lines.back();
        expect_token_in_progress(lines, token);
    }
    EXPECT_EQ(child.wait_or_kill(std::chrono::seconds(30)), platform::ExitStatus{platform::Exited{0}});
}

TEST(ProgressTokens, ComeBackAsWrittenOverHttpEventStreams) {
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;
    const fs::path dir = test_support::scratch_dir("progress-tokens-http");
    const auto post = [&](const std::string& body, const std::string& headers = {}) {
        return test::http_exchange(port, test::http_request("POST", "/mcp", body, headers));
    };
    const auto init = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    ASSERT_EQ(init.status, 200) << init.bytes;
    // Keeps its own line end, because the Accept header is appended straight after it below.
    const std::string session = "Mcp-Session-Id: " + init.headers.at("Mcp-Session-Id") + "\r\n";
    ASSERT_EQ(post(tool_call(2, "create_project", {{"path", (dir / "talk.strovel").string()}}), session).status, 200);
    ASSERT_EQ(post(tool_call(3, "add_text", kShortText), session).status, 200);
    int id = 10;
    for (const std::string& token : kTokens) {
        SCOPED_TRACE(token);
        const auto reply = post(export_call(++id, dir / fmt::format("video{}.mp4", id), token),
                                session + "Accept: application/json, text/event-stream\r\n");
        ASSERT_EQ(reply.status, 200) << reply.bytes;
        // The setup calls don't ask for a stream; here the Accept header does, and the answer must
        // come as one for progress to travel ahead of the result.
        ASSERT_EQ(reply.headers.at("Content-Type"), "text/event-stream");
        std::vector<std::string> events;
        std::string_view rest = reply.body;
        // A blank line ends each event, so the body is cut at every "\n\n" and the two characters
        // are skipped: "a\n\nb\n\n" gives "a" and "b". Text after the last blank line is not
        // counted as an event.
        for (std::size_t end; (end = rest.find("\n\n")) != std::string_view::npos; rest.remove_prefix(end + 2))
            events.emplace_back(rest.substr(0, end));
        ASSERT_FALSE(events.empty()) << reply.body;
        // The result closes the stream, so it must be the last event, after the progress.
        EXPECT_NE(events.back().find("\"isError\":false"), std::string::npos) << events.back();
        expect_token_in_progress(events, token);
    }
}

}  // namespace
}  // namespace ovrane::service
