// A client that writes all its requests and closes the server's input at
// once, as `printf ... | ovrane --mcp` does: the end of the input says no
// more requests come, not that the ones sent are void. Each is answered
// with its real result, in turn; only a call still running some seconds
// later is stopped, and the process ends soon after.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <poll.h>

#include "cli/mcp_mode.hpp"
#include "mcp/mcp_replies_support.hpp"
#include "model/project.hpp"
#include "model/project_file.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "platform/stop_request.hpp"
#include "support/processes.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp::testing {
namespace {

using Clock = std::chrono::steady_clock;

platform::Command piped_server(const fs::path& dir, const fs::path& project) {
    platform::Command command = test_support::stdio_agent_server(dir);
    command.args.push_back(project.string());
    return command;
}

std::string lines_of(const std::vector<json>& requests) {
    std::string input;
    for (const json& request : requests) input += request.dump() + "\n";
    return input;
}

// Every line of the output, each checked to be one JSON-RPC message.
std::vector<json> messages_in(const std::string& out) {
    std::vector<json> messages;
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        json message = json::parse(out.substr(start, end - start), nullptr, false);
        EXPECT_TRUE(message.is_object()) << "not a message: " << out.substr(start, std::min<std::size_t>(200, end - start));
        if (message.is_object()) messages.push_back(std::move(message));
        start = end + 1;
    }
    return messages;
}

// The replies among the messages, in the order they came.
std::vector<json> replies_in(const std::vector<json>& messages) {
    std::vector<json> replies;
    for (const json& message : messages)
        if (message.contains("id")) replies.push_back(message);
    return replies;
}

std::string answer_text(const json& reply) { return reply["result"]["content"][0].value("text", std::string()); }

void write_project(const fs::path& path, const model::Project& project) {
    test_support::spit(path, model::write_project_pretty(project));
}

// A shell pipe's client: edits, a setting, an error and a reading, sent at
// once and the input closed with them. Each answers what it did; the edits
// are in the file; the error is the tool's own.
TEST(PipedInput, RequestsSentAndClosedAtOnceAreEachAnsweredWithTheirResultInTurn) {
    const fs::path dir = test_support::scratch_dir("piped-closed-at-once");
    const fs::path project = dir / "p.strovel";
    write_project(project, model::default_project());
    const std::string input = lines_of({
        initialize_request(1),
        tool_request(2, "add_text", {{"text", "Piped words"}}),
        tool_request(3, "set_scene", {{"title", "Piped talk"}}),
        tool_request(4, "update_element", {{"index", 7}, {"text", "Nowhere"}}),
        tool_request(5, "add_text", {{"text", "Second words"}}),
        tool_request(6, "get_project", json::object()),
    });
    auto ran = platform::run(piped_server(dir, project), {.input = input, .timeout = std::chrono::minutes(2)});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->status, platform::ExitStatus{platform::Exited{0}}) << ran->err;

    const std::vector<json> replies = replies_in(messages_in(ran->out));
    std::vector<int> ids;
    for (const json& reply : replies) ids.push_back(reply.value("id", -1));
    ASSERT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6})) << ran->out;
    for (const int tool : {1, 2, 4})
        EXPECT_EQ(replies[tool]["result"]["isError"], false) << replies[tool].dump();
    EXPECT_EQ(replies[3]["result"]["isError"], true) << replies[3].dump();
    EXPECT_EQ(answer_text(replies[3]), "No item at index 7.");
    const json described = json::parse(answer_text(replies[5]), nullptr, false);
    ASSERT_TRUE(described.is_object()) << replies[5].dump();
    EXPECT_EQ(described["title"], "Piped talk");
    ASSERT_EQ(described["items"].size(), 2u) << described.dump();

    auto saved = load_project_file(project.string());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->title, "Piped talk");
    ASSERT_EQ(saved->elements.size(), 2u);
    const auto* first = std::get_if<model::TextKind>(&saved->elements[0].kind);
    const auto* second = std::get_if<model::TextKind>(&saved->elements[1].kind);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text, "Piped words");
    EXPECT_EQ(second->text, "Second words");
}

// A change to a project of many items and a reading of it, whose answer is
// megabytes long and takes a while to build, sent and closed at once: the
// change is made and saved, and the reading answered whole.
TEST(PipedInput, AChangeAndAReadingOfALargeProjectSentAndClosedAtOnceAreMadeAndAnsweredWhole) {
    const fs::path dir = test_support::scratch_dir("piped-large-project");
    const fs::path project = dir / "large.strovel";
    constexpr std::size_t kItems = 5000;
    model::Project large = model::default_project();
    for (std::size_t i = 0; i < kItems; ++i) {
        model::Element element;
        element.id = i + 1;
        element.pos = {static_cast<float>(i % 100) * 400.0f, static_cast<float>(i / 100) * 200.0f};
        element.kind = model::TextKind{fmt::format("Words number {}", i), 56.0f, "Clean"};
        large.elements.push_back(std::move(element));
    }
    large.next_id = kItems + 1;
    write_project(project, large);

    const std::string input = lines_of({initialize_request(1), tool_request(2, "add_text", {{"text", "Last words"}}),
                                        tool_request(3, "get_project", json::object())});
    auto ran = platform::run(piped_server(dir, project), {.input = input, .timeout = std::chrono::minutes(2)});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->status, platform::ExitStatus{platform::Exited{0}}) << ran->err;
    const std::vector<json> replies = replies_in(messages_in(ran->out));
    ASSERT_EQ(replies.size(), 3u) << ran->out.substr(0, 500);
    EXPECT_EQ(replies[1]["id"], 2);
    EXPECT_EQ(replies[1]["result"]["isError"], false) << replies[1].dump();
    EXPECT_EQ(replies[2]["id"], 3);
    EXPECT_EQ(replies[2]["result"]["isError"], false);
    const json described = json::parse(answer_text(replies[2]), nullptr, false);
    ASSERT_TRUE(described.is_object()) << answer_text(replies[2]).substr(0, 500);
    ASSERT_EQ(described["items"].size(), kItems + 1);
    EXPECT_NE(described["items"][kItems - 1].dump().find(fmt::format("Words number {}", kItems - 1)), std::string::npos);
    EXPECT_NE(described["items"].back().dump().find("Last words"), std::string::npos);
    auto saved = load_project_file(project.string());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->elements.size(), kItems + 1);
}

// An export sent and the input closed with it: it runs on for a while, is
// then stopped as a cancel stops it (it answers "Cancelled.", leaves no
// video and no temporary file), and the process ends within five seconds of
// the end of its input. The calls before it answer as they did.
TEST(PipedInput, AnExportSentAndClosedAtOnceIsStoppedAfterTheGraceWithNothingWritten) {
    const fs::path dir = test_support::scratch_dir("piped-export");
    const fs::path temp = test_support::scratch_dir("piped-export-temp");
    const fs::path project = dir / "long.strovel";
    write_project(project, model::default_project());
    platform::Command command = piped_server(dir, project);
    command.set_env("TMPDIR", temp.string());
    auto spawned = platform::spawn(command);
    ASSERT_TRUE(spawned) << spawned.error();
    platform::Child& child = *spawned;

    // Two minutes of video: far from done when the grace is over.
    json export_call = tool_request(3, "export_video", {{"out", (dir / "talk.mp4").string()}, {"quality", 360}});
    export_call["params"]["_meta"] = {{"progressToken", "export"}};
    ASSERT_TRUE(child.write_stdin(lines_of({
        initialize_request(1),
        tool_request(2, "add_text", {{"text", "Hold"}, {"draw_secs", 0.4}, {"pause_secs", 120}}),
        export_call,
    })));
    child.close_stdin();
    const auto closed_at = Clock::now();

    // Read to the end of the output, noting when the export's answer came.
    std::string out;
    std::optional<Clock::time_point> export_answered;
    const auto hang = closed_at + std::chrono::minutes(2);
    while (child.std_out && Clock::now() < hang) {
        pollfd readable{child.std_out.get(), POLLIN, 0};
        if (::poll(&readable, 1, 1000) <= 0) continue;
        char chunk[65536];
        const auto n = platform::read_some(child.std_out.get(), chunk);
        if (!n || *n == 0) break;
        out.append(chunk, *n);
        if (!export_answered && out.find(R"({"id":3,)") != std::string::npos) export_answered = Clock::now();
    }
    const auto status = child.wait_for(std::chrono::minutes(1));
    ASSERT_TRUE(status) << "the server runs on after its input closed";
    const auto ended_after = Clock::now() - closed_at;
    EXPECT_EQ(*status, platform::ExitStatus{platform::Exited{0}});
    EXPECT_LT(ended_after, platform::kStopWaitLimit);

    const std::vector<json> replies = replies_in(messages_in(out));
    ASSERT_EQ(replies.size(), 3u) << out;
    EXPECT_EQ(replies[1]["id"], 2);
    EXPECT_EQ(replies[1]["result"]["isError"], false) << replies[1].dump();
    EXPECT_EQ(replies[2]["id"], 3);
    EXPECT_EQ(answer_text(replies[2]), "Cancelled.") << replies[2].dump();
    ASSERT_TRUE(export_answered);
    // Stopped only once the grace was over, not as the input closed.
    EXPECT_GE(*export_answered - closed_at, cli::kEndOfInputGrace);

    auto saved = load_project_file(project.string());
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->elements.size(), 1u);
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{project});
    EXPECT_EQ(test_support::files_in(temp), std::vector<fs::path>{});
}

// The terminal door reads its text from a pipe closed at once: the call is
// answered and its change saved.
TEST(PipedInput, AToolCallWhoseTextIsPipedAndClosedIsAnsweredAndSaved) {
    const fs::path dir = test_support::scratch_dir("piped-tool");
    const fs::path project = dir / "p.strovel";
    write_project(project, model::default_project());
    for (const char* word : {"tool", "call"}) {
        platform::Command command;
        command.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
        command.args = {word, "add_text", "text=@-", project.string()};
        command.working_dir = dir;
        auto ran = platform::run(command, {.input = std::string("Piped into ") + word,
                                           .timeout = std::chrono::minutes(2)});
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_EQ(ran->status, platform::ExitStatus{platform::Exited{0}}) << ran->err;
        EXPECT_FALSE(ran->out.empty()) << word;
    }
    auto saved = load_project_file(project.string());
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->elements.size(), 2u);
    EXPECT_EQ(std::get<model::TextKind>(saved->elements[0].kind).text, "Piped into tool");
    EXPECT_EQ(std::get<model::TextKind>(saved->elements[1].kind).text, "Piped into call");
}

}  // namespace
}  // namespace ovrane::mcp::testing
