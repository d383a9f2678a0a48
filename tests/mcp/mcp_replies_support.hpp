#pragma once
// Runs `ovrane --mcp` over a list of JSON-RPC messages as raw lines and checks
// that its output holds nothing but replies.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>

#include "mcp/mcp_tools_support.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"

namespace ovrane::mcp::testing {

inline json tool_request(int id, const char* name, json arguments) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
}

inline json initialize_request(int id) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "initialize"},
                {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()},
                            {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}};
}

// What `ovrane --mcp`, run in `dir` on the input, wrote; nothing when it
// could not be run or failed.
inline std::optional<platform::Output> run_mcp_input(const fs::path& dir, std::string input) {
    platform::Command server;
    server.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
    server.args = {"--mcp"};
    server.working_dir = dir;
    auto ran = platform::run(server, {.input = std::move(input), .timeout = std::chrono::minutes(10)});
    EXPECT_TRUE(ran) << ran.error();
    if (!ran) return std::nullopt;
    EXPECT_TRUE(ran->success()) << ran->err;
    return std::move(*ran);
}

// The id of the call that marks the end of a client's requests: calls run
// one after another, so once it is answered every call before it has been.
inline constexpr std::string_view kLastCallId = "end-of-requests";

// What `ovrane --mcp` (on the project, when given), run in `dir`, wrote for
// a client that sends the input, reads until every call in it has answered and only then closes the
// server's input (a call still running some seconds after that is stopped).
// The marking call's reply is left out; nothing when the server could not
// be run, hung or failed.
// The same for a server command made by the caller (its own environment,
// say).
inline std::optional<platform::Output> run_mcp_answered_by(platform::Command server, std::string input) {
    server.std_in = platform::StdioPipe{};
    server.std_out = platform::StdioPipe{};
    server.std_err = platform::StdioPipe{};
    auto child = platform::spawn(server);
    EXPECT_TRUE(child) << child.error();
    if (!child) return std::nullopt;
    const json last{{"jsonrpc", "2.0"}, {"id", kLastCallId}, {"method", "tools/call"},
                    {"params", {{"name", kLastCallId}}}};
    EXPECT_TRUE(child->write_stdin(input + last.dump() + "\n"));
    const std::string last_reply_start = "{\"id\":\"" + std::string(kLastCallId) + "\"";
    platform::Output output;
    bool input_open = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (child->std_out || child->std_err) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "the server did not end: " << output.out;
            child->end();
            return std::nullopt;
        }
        pollfd streams[2] = {{child->std_out ? child->std_out.get() : -1, POLLIN, 0},
                             {child->std_err ? child->std_err.get() : -1, POLLIN, 0}};
        if (::poll(streams, 2, 1000) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].revents == 0) continue;
            platform::Fd& stream = i == 0 ? child->std_out : child->std_err;
            char chunk[65536];
            const auto n = platform::read_some(stream.get(), chunk);
            if (!n || *n == 0) {
                stream.reset();
                continue;
            }
            (i == 0 ? output.out : output.err).append(chunk, *n);
        }
        if (!input_open) continue;
        if (const std::size_t at = output.out.find(last_reply_start); at != std::string::npos) {
            if (const std::size_t end = output.out.find('\n', at); end != std::string::npos) {
                output.out.erase(at, end + 1 - at);
                child->close_stdin();
                input_open = false;
            }
        }
    }
    const auto status = child->wait_for(std::chrono::seconds(30));
    EXPECT_TRUE(status) << "the server did not end once its input had";
    if (!status) {
        child->end();
        return std::nullopt;
    }
    output.status = *status;
    EXPECT_FALSE(input_open) << "the server ended before it answered: " << output.err;
    EXPECT_TRUE(output.success()) << output.err;
    return output;
}

inline std::optional<platform::Output> run_mcp_answered(const fs::path& dir, std::string input,
                                                        std::optional<std::string> project = std::nullopt) {
    platform::Command server;
    server.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
    server.args = {"--mcp"};
    if (project) server.args.push_back(*project);
    server.working_dir = dir;
    return run_mcp_answered_by(std::move(server), std::move(input));
}

// The replies by id, after checking that every output line is one; empty
// when the server could not be run.
inline std::map<int, json> run_mcp_lines(const fs::path& dir, const std::vector<json>& requests) {
    std::string input;
    for (const json& request : requests) input += request.dump() + "\n";
    auto ran = run_mcp_answered(dir, std::move(input));
    if (!ran) return {};

    std::map<int, json> replies;
    std::istringstream lines(ran->out);
    std::string line;
    while (std::getline(lines, line)) {
        const json reply = json::parse(line, nullptr, false);
        EXPECT_FALSE(reply.is_discarded()) << "not JSON on the reply stream: " << line;
        if (reply.is_discarded()) continue;
        EXPECT_EQ(reply["jsonrpc"], "2.0") << line;
        EXPECT_TRUE(reply.contains("result")) << line;
        EXPECT_TRUE(reply.contains("id") && reply["id"].is_number_integer()) << line;
        if (reply.contains("id") && reply["id"].is_number_integer()) replies[reply["id"].get<int>()] = reply;
    }
    return replies;
}

}  // namespace ovrane::mcp::testing
