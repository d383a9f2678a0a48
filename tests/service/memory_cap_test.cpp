// A project larger than the memory a door may take, through the real program
// over standard input and output and over HTTP: the call there is no memory
// for is a tool error naming the project's size, the door stays up and
// answers the next call, and the file is as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "service_support.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;
using nlohmann::json;

// Enough that the description is far beyond the room the cap leaves, which
// it takes only once (its answer is written once, as it is sent).
constexpr std::size_t kItems = 60000;

// A project of many small texts: a few megabytes of file whose description
// takes far more than that.
std::string many_items_project() {
    json project = json::parse(test_support::slurp(fs::path(OVRANE_FIXTURES) / "cli" / "tall_star.strovel"));
    json elements = json::array();
    for (std::size_t i = 0; i < kItems; ++i)
        elements.push_back({{"id", i + 1},
                            {"kind", {{"Text", {{"text", "Words number " + std::to_string(i)}, {"size", 56}, {"font", "Clean"}}}}},
                            {"pos", {static_cast<int>(i % 50) * 30, static_cast<int>(i / 50) * 30}},
                            {"scale", 1.0},
                            {"color", {20, 20, 20}},
                            {"reveal", "Draw"},
                            {"draw_secs", 0.1},
                            {"pause_secs", 0.0},
                            {"move_secs", 0.0}});
    project["elements"] = std::move(elements);
    project["next_id"] = kItems + 1;
    return project.dump();
}

// The address space the process maps now.
std::optional<std::uint64_t> mapped_bytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    return std::nullopt;
}

// Caps the running process's address space a little above what it maps now:
// far too little for the description, plenty for the rest.
bool cap_address_space(int pid) {
    const auto mapped = mapped_bytes(pid);
    if (!mapped) return false;
    struct rlimit limit {};
    if (::prlimit(pid, RLIMIT_AS, nullptr, &limit) != 0) return false;
    limit.rlim_cur = *mapped + (std::uint64_t(32) << 20);
    return ::prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

json tool_call(int id, const char* tool, json arguments = json::object()) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}};
}

// One line of the server's output; the limit only ends a hang.
std::string read_reply_line(int fd, std::string& pending) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (pending.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0) continue;
        char chunk[65536];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(got));
    }
    const auto at = pending.find('\n');
    if (at == std::string::npos) return std::exchange(pending, {});
    std::string line = pending.substr(0, at);
    pending.erase(0, at + 1);
    return line;
}

std::string answer_text(const json& reply) { return reply["result"]["content"][0].value("text", ""); }

const std::string kTooLarge = "This project is too large to draw: it holds " + std::to_string(kItems) + " items in ";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers map more address space than any cap allows"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

TEST(MemoryCap, TheStdioServerAnswersAProjectTooLargeToDescribeAndStaysUp) {
    SKIP_UNDER_SANITIZERS();
    const fs::path dir = test_support::scratch_dir("memory-cap-stdio");
    const fs::path file = dir / "crowded.strovel";
    test_support::spit(file, many_items_project());
    const std::string bytes = test_support::slurp(file);

    platform::Command command{.program = test::ovrane_binary().string(), .args = {"--mcp", file.string()},
                              .working_dir = dir};
    command.std_in = platform::StdioPipe{};
    command.std_out = platform::StdioPipe{};
    command.std_err = platform::StdioNull{};
    command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
    auto child = platform::spawn(command);
    ASSERT_TRUE(child) << child.error();
    std::string pending;
    std::string last_line;  // the reply as it came, for a failure to show
    auto ask = [&](const json& message) {
        const std::string line = message.dump() + "\n";
        EXPECT_TRUE(platform::write_all(child->std_in.get(), line));
        last_line = read_reply_line(child->std_out.get(), pending);
        return json::parse(last_line, nullptr, false);
    };
    const json first = ask(tool_call(1, "list_cards"));
    ASSERT_TRUE(first.is_object()) << "no reply";
    ASSERT_EQ(first["result"]["isError"], false) << first.dump().substr(0, 300);
    ASSERT_TRUE(cap_address_space(child->id()));

    // Described, then drawn: each too large, each followed by a call that
    // is answered.
    const json calls[] = {tool_call(2, "get_project"),
                          tool_call(4, "render_frame", {{"out", (dir / "still.png").string()}})};
    for (const json& call : calls) {
        SCOPED_TRACE(call.dump());
        const json refused = ask(call);
        ASSERT_TRUE(refused.is_object()) << "not a reply (" << last_line.size() << " bytes): " << last_line.substr(0, 300);
        EXPECT_EQ(refused["id"], call["id"]);
        EXPECT_EQ(refused["result"]["isError"], true) << refused.dump().substr(0, 300);
        EXPECT_TRUE(answer_text(refused).starts_with(kTooLarge)) << answer_text(refused).substr(0, 300);
        EXPECT_TRUE(answer_text(refused).ends_with(" MB.")) << answer_text(refused).substr(0, 300);

        const json after = ask(tool_call(call["id"].get<int>() + 1, "list_cards"));
        ASSERT_TRUE(after.is_object()) << "not a reply (" << last_line.size() << " bytes): " << last_line.substr(0, 300);
        EXPECT_EQ(after["id"], call["id"].get<int>() + 1);
        EXPECT_EQ(after["result"]["isError"], false) << after.dump().substr(0, 300);
        EXPECT_EQ(test_support::slurp(file), bytes);
    }
    EXPECT_FALSE(fs::exists(dir / "still.png"));

    child->std_in.reset();  // end of input ends the server
    const auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, platform::ExitStatus{platform::Exited{0}});
}

TEST(MemoryCap, TheServiceAnswersAProjectTooLargeToDescribeAndStaysUp) {
    SKIP_UNDER_SANITIZERS();
    const fs::path dir = test_support::scratch_dir("memory-cap-http");
    const fs::path file = dir / "crowded.strovel";
    test_support::spit(file, many_items_project());
    const std::string bytes = test_support::slurp(file);
    auto served = test::serve(dir);
    ASSERT_TRUE(served);
    const std::uint16_t port = served->at.port;
    auto post = [&](const json& message) {
        const auto reply = test::http_exchange(port, test::http_request("POST", "/mcp", message.dump()));
        EXPECT_EQ(reply.status, 200) << reply.bytes.substr(0, 300);
        return json::parse(reply.body, nullptr, false);
    };
    const json opened = post(tool_call(1, "open_project", {{"path", file.string()}}));
    ASSERT_EQ(opened["result"]["isError"], false) << opened.dump().substr(0, 300);
    ASSERT_TRUE(cap_address_space(served->process.child.id()));

    const json described = post(tool_call(2, "get_project"));
    EXPECT_EQ(described["result"]["isError"], true) << described.dump().substr(0, 300);
    EXPECT_TRUE(answer_text(described).starts_with(kTooLarge)) << answer_text(described).substr(0, 300);

    const json after = post(tool_call(3, "list_cards"));
    EXPECT_EQ(after["result"]["isError"], false) << after.dump().substr(0, 300);
    EXPECT_EQ(test::http_exchange(port, test::http_request("GET", "/health")).status, 200);
    EXPECT_EQ(test_support::slurp(file), bytes);
    test::shut_down(*served);
}

// Memory running out while the service takes in a body or parses it, well
// inside the bound on held bytes: the request is answered 503 with a JSON
// error, never an abort, and the service goes on answering.
TEST(MemoryCap, TheServiceAnswersRequestsItHasNoMemoryForAndStaysUp) {
    SKIP_UNDER_SANITIZERS();
    auto served = test::serve(test_support::scratch_dir("memory-cap-bodies"));
    ASSERT_TRUE(served);
    const std::uint16_t port = served->at.port;
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping")";
    ASSERT_EQ(test::http_exchange(port, test::http_request("POST", "/mcp", ping + "}")).status, 200);
    ASSERT_TRUE(cap_address_space(served->process.child.id()));

    // Its body is more than the room the cap leaves; the second's fits, and
    // parsing its string, several times its size, doesn't; nor does a batch
    // of empty objects a worker parses to see whether it runs tools.
    const std::string too_long = ping + "}" + std::string(std::size_t(48) << 20, ' ');
    const std::string long_string = ping + R"(,"params":{"pad":")" + std::string(std::size_t(12) << 20, 'x') + "\"}}";
    std::string objects = "[{}";
    while (objects.size() < (std::size_t(1) << 20) - 10) objects += ",{}";
    objects += "]";
    for (const std::string* body : {&too_long, &long_string, static_cast<const std::string*>(&objects)}) {
        const auto refused = test::http_exchange(port, test::http_request("POST", "/mcp", *body));
        EXPECT_EQ(refused.status, 503) << refused.bytes.substr(0, 300);
        EXPECT_EQ(refused.body, R"({"error":"The service has no room for this request now. Try again."})");
        EXPECT_EQ(test::http_exchange(port, test::http_request("GET", "/health")).status, 200);
    }
    test::shut_down(*served);
}

}  // namespace
