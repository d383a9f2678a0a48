// The MCP server on standard input and output: one reply line per request,
// and the agent's streams kept away from every child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/mcp_mode.hpp"
#include "entry_support.hpp"
#include "platform/process.hpp"
#include "support/child_time.hpp"

namespace {

using namespace ovrane;

// Drives the protocol server in two ways: the real program is fed a whole conversation on its
// input and its replies are compared, and a forked process claims the protocol streams itself and
// then starts a child. Replies to tool calls can come at any place among the others, so they are
// taken out by id before the rest are compared in order. If the program can't be run, the failure
// is recorded and an empty output returned, so the caller's own checks fail too.
platform::Output run_mcp(std::string input) {
    platform::Command command;
    command.program = test::ovrane_binary().string();
    command.args = {"--mcp"};
    auto output = platform::run(command, platform::RunOptions{.input = std::move(input),
                                                              .timeout = std::chrono::seconds(120)});
    EXPECT_TRUE(output) << output.error();
    return output ? std::move(*output) : platform::Output{};
}

// The lines of the output, each without its line feed.
std::vector<std::string> reply_lines(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = out.find('\n', start);
        // A last line without a line feed still counts as a line, so callers that need the line
        // feed check for it themselves.
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Removes the one reply with the numeric id from the lines and answers it.
std::string take_tool_reply(std::vector<std::string>& lines, int id) {
    // Relies on "id" being the first key of a result. The comma keeps id 2 from matching 20. An
    // error reply starts with "error" and is not found.
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
    // This text differs from any reply, so the caller's comparison fails and shows why; the lines
    // stay as they were.
    if (found == lines.end()) return "(no reply)";
    // Copied before the erase, which makes the iterator invalid.
    std::string reply = *found;
    lines.erase(found);
    return reply;
}

TEST(McpMode, OneCompactReplyLinePerRequest) {
    // Eight lines go in and five replies come out: the empty line, the one of blanks and the
    // notification get none. The last request has no line feed and must still be answered.
    platform::Output output = run_mcp(
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n"
        "\n"
        "   \t \r\n"
        "{\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"nope\"}}\n"
        "[" + std::string(600, '[') + "\n"
        "{\"jsonrpc\":\"2.0\",\"id\":\"last\",\"method\":\"ping\"}");
    EXPECT_EQ(output.status, platform::ExitStatus(platform::Exited{0}));
    EXPECT_EQ(output.err, "");
    std::vector<std::string> lines;
    // Split here and not with reply_lines, which would let a missing final line feed pass.
    for (std::size_t start = 0; start < output.out.size();) {
        std::size_t end = output.out.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "every reply ends with a line feed";
        lines.push_back(output.out.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << output.out;
    // A tool call is answered when it ends; the messages after it are
    // answered meanwhile, in their order.
    const std::string tool_reply = take_tool_reply(lines, 2);
    EXPECT_EQ(tool_reply,
              R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool nope","type":"text"}],"isError":true}})");
    ASSERT_EQ(lines.size(), 4u) << output.out;
    EXPECT_EQ(lines[0], R"({"id":1,"jsonrpc":"2.0","result":{}})");
    EXPECT_TRUE(lines[1].starts_with(R"({"error":{"code":-32700,"message":"Parse error: )")) << lines[1];
    // The id is null because a line that doesn't parse has no id to give back.
    EXPECT_TRUE(lines[1].ends_with(R"("},"id":null,"jsonrpc":"2.0"})")) << lines[1];
    // This answers the 601 opening brackets that are never closed: deep nesting must end in a
    // parse error, with the server still there for the next request.
    EXPECT_TRUE(lines[2].starts_with(R"({"error":{"code":-32700,"message":"Parse error: )")) << lines[2];
    EXPECT_EQ(lines[3], R"({"id":"last","jsonrpc":"2.0","result":{}})");
}

TEST(McpMode, ALineThatIsNotUtf8OrHalfAnEmojiGetsItsOwnAnswer) {
    // The byte ff can't occur in UTF-8, so its whole line is refused. The half emoji is written as
    // an escape, so its line is sound UTF-8 and is read; the lone half comes back as U+FFFD, the
    // bytes ef bf bd.
    platform::Output output = run_mcp(
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"
        "\"\xff\"\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"x\\ud83d\"}}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}\n");
    EXPECT_EQ(output.status, platform::ExitStatus(platform::Exited{0}));
    std::vector<std::string> lines = reply_lines(output.out);
    EXPECT_EQ(take_tool_reply(lines, 2),
              "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"Unknown tool x\xef\xbf\xbd\","
              "\"type\":\"text\"}],\"isError\":true}}");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}",
                         "{\"error\":{\"code\":-32700,\"message\":\"Parse error: the line is not UTF-8 text\"},\"id\":null,"
                         "\"jsonrpc\":\"2.0\"}",
                         "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{}}",
                     }))
        << output.out;
    EXPECT_TRUE(output.out.ends_with("\n"));
}

// Reads until end of file, giving up only when a hang would be the cause.
std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        // A timeout and a failed poll both end here, and the added words make the caller's
        // comparison fail. The 60 seconds start afresh with each chunk.
        if (::poll(&waiting, 1, 60000) <= 0) return text + "(stopped waiting)";
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return text;
        text.append(chunk, static_cast<std::size_t>(n));
    }
}

TEST(McpMode, AChildWithInheritedStreamsReadsEndOfFileAndWritesBesideTheReplies) {
    // The fork plays the server and this process the agent. The agent's end of the input stays
    // open until the server has ended, so a child reading that pipe would print the secret and
    // then wait, never meeting an end of file.
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    // Something the agent sent that no child may read.
    ASSERT_EQ(::write(in[1], "secret\n", 7), 7);

    pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        test_support::limit_child_time();
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // With the originals closed, 0, 1 and 2 are this process's only ends of the pipes, and the
        // shell started below can't inherit another.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        // Must come before the spawn: the child inherits whatever then stands at 0, 1 and 2.
        auto streams = cli::claim_protocol_streams();
        // Each step that can fail has its own exit code, 3 to 6, which tells them apart in the
        // parent. _exit leaves without running the exit handlers the fork copied from the test
        // program.
        if (!streams) ::_exit(3);
        // Every stream inherited, as a helper program started by a tool
        // would have them.
        platform::Command child;
        child.program = "sh";
        child.args = {"-c", "cat; echo child-out; echo child-err >&2"};
        auto started = platform::spawn(child);
        if (!started) ::_exit(4);
        auto ended = started->wait();
        if (!ended || !platform::succeeded(*ended)) ::_exit(5);
        if (!platform::write_all(streams->out.get(), "reply\n")) ::_exit(6);
        ::_exit(0);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Ends only when no process holds the write end, which is why the parent closed its own copies
    // first. Reading one pipe after the other can't block the server, as the few bytes written fit
    // in a pipe.
    std::string replies = read_all(out[0]);
    std::string errors = read_all(err[0]);
    const std::optional<int> ended = test_support::wait_for_child(server);
    // Without a status, -1 stands in; it doesn't count as a normal exit, so the check below fails.
    const int status = ended.value_or(-1);
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(replies, "reply\n");
    // The child's ordinary output lands in the error stream, ahead of its error line, and the
    // secret appears in neither.
    EXPECT_EQ(errors, "child-out\nchild-err\n");
}

}  // namespace
