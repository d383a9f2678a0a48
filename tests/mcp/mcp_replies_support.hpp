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
#include <vector>

#include "mcp/mcp_tools_support.hpp"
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

// The replies by id, after checking that every output line is one; empty
// when the server could not be run.
inline std::map<int, json> run_mcp_lines(const fs::path& dir, const std::vector<json>& requests) {
    std::string input;
    for (const json& request : requests) input += request.dump() + "\n";
    auto ran = run_mcp_input(dir, std::move(input));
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
