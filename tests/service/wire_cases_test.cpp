// One table of raw JSON-RPC messages, each sent over standard input and output
// (a real `ovrane --mcp`) and over HTTP (the service on 127.0.0.1): every
// request gets exactly one reply, the same on both, byte for byte; responses
// and notifications get none; malformed messages get the error that names
// what is wrong; ids come back as they were written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mcp/mcp_replies_support.hpp"
#include "service/server.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

struct WireCase {
    std::string name;
    // The revision the client settles on first with "initialize" (and then
    // names in its HTTP version header); empty: none named.
    std::string version;
    std::string message;  // one line, one body
    // The reply, exactly; empty for none.
    std::string reply;
    // The HTTP status (202 with an empty body for no reply).
    int status = 200;
    // Over standard input and output, where the two doors differ on purpose.
    std::optional<std::string> stdio_reply{};
};

std::string invalid(std::string_view why, std::string_view id = "null") {
    return fmt::format(R"({{"error":{{"code":-32600,"message":"Invalid Request: {}"}},"id":{},"jsonrpc":"2.0"}})",
                       why, id);
}

std::string invalid_params(std::string_view why, std::string_view id) {
    return fmt::format(R"({{"error":{{"code":-32602,"message":"Invalid params: {}"}},"id":{},"jsonrpc":"2.0"}})",
                       why, id);
}

std::string pong(std::string_view id) { return fmt::format(R"({{"id":{},"jsonrpc":"2.0","result":{{}}}})", id); }

std::string unknown_method(std::string_view method, std::string_view id) {
    return fmt::format(R"({{"error":{{"code":-32601,"message":"Unknown method {}"}},"id":{},"jsonrpc":"2.0"}})", method,
                       id);
}

std::string unknown_tool(std::string_view name, std::string_view id) {
    return fmt::format(
        R"({{"id":{},"jsonrpc":"2.0","result":{{"content":[{{"text":"Unknown tool {}","type":"text"}}],"isError":true}}}})",
        id, name);
}

std::vector<WireCase> wire_cases() {
    const std::string long_text_id = "\"" + std::string(5000, 'i') + "\"";
    const std::string too_long_id = "\"" + std::string(16 * 1024, 'i') + "\"";
    const std::string jsonrpc_wrong = R"(\"jsonrpc\" must be \"2.0\")";
    const std::string id_wrong = R"(\"id\" must be a string or a number)";
    const std::string params_wrong = R"(\"params\" must be an object)";
    return {
        // Every message with an id is a request, also under a notification's name.
        {"notification name with an id", "", R"({"jsonrpc":"2.0","id":1,"method":"notifications/initialized"})",
         unknown_method("notifications/initialized", "1")},
        {"cancellation with an id", "", R"({"jsonrpc":"2.0","id":2,"method":"notifications/cancelled","params":{"requestId":1}})",
         unknown_method("notifications/cancelled", "2")},
        {"notification", "", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "", 202},
        {"invalid notification params", "", R"({"jsonrpc":"2.0","method":"notifications/x","params":[1]})", "", 202},
        // The client's own responses are never answered.
        {"response", "", R"({"jsonrpc":"2.0","id":3,"result":{}})", "", 202},
        {"error response", "", R"({"jsonrpc":"2.0","id":3,"error":{"code":-1,"message":"no"}})", "", 202},
        {"response without jsonrpc", "", R"({"id":"x","result":null})", "", 202},
        // Invalid requests.
        {"jsonrpc missing", "", R"({"id":4,"method":"ping"})", invalid(jsonrpc_wrong, "4")},
        {"jsonrpc 1.0", "", R"({"jsonrpc":"1.0","id":4,"method":"ping"})", invalid(jsonrpc_wrong, "4")},
        {"empty object", "", "{}", invalid(jsonrpc_wrong)},
        {"id null", "", R"({"jsonrpc":"2.0","id":null,"method":"ping"})", invalid(id_wrong)},
        {"id object", "", R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", invalid(id_wrong)},
        {"id true", "", R"({"jsonrpc":"2.0","id":true,"method":"ping"})", invalid(id_wrong)},
        {"id too long", "", R"({"jsonrpc":"2.0","id":)" + too_long_id + R"(,"method":"ping"})",
         invalid(R"(\"id\" is longer than 16384 bytes)")},
        {"params a string", "", R"({"jsonrpc":"2.0","id":5,"method":"ping","params":"x"})", invalid(params_wrong, "5")},
        {"params a number", "", R"({"jsonrpc":"2.0","id":5,"method":"tools/list","params":7})",
         invalid(params_wrong, "5")},
        {"params an array", "", R"({"jsonrpc":"2.0","id":5,"method":"ping","params":[1]})",
         invalid_params(R"(\"params\" must be an object, not an array)", "5")},
        {"arguments not an object", "",
         R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"get_project","arguments":"x"}})",
         invalid_params(R"(\"arguments\" must be an object)", "6")},
        {"method missing", "", R"({"jsonrpc":"2.0","id":7})", invalid(R"(the message has no \"method\")", "7")},
        {"method a number", "", R"({"jsonrpc":"2.0","id":7,"method":5})", invalid(R"(\"method\" must be a string)", "7")},
        {"notification with a number for method", "", R"({"jsonrpc":"2.0","method":5})",
         invalid(R"(\"method\" must be a string)")},
        {"a number", "", "42", invalid("a message is a JSON object")},
        {"null", "", "null", invalid("a message is a JSON object")},
        {"unknown cursor", "", R"({"jsonrpc":"2.0","id":8,"method":"tools/list","params":{"cursor":"abc"}})",
         invalid_params(R"(the cursor \"abc\" is not one this server gave)", "8")},
        // Ids come back as they were written.
        {"integer id beyond 64 bits", "", R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})",
         pong("123456789012345678901234567890")},
        {"id with an exponent", "", R"({"jsonrpc":"2.0","id":1E2,"method":"ping"})", pong("1E2")},
        {"id with a fraction", "", R"({"jsonrpc":"2.0","id":-1.50,"method":"ping"})", pong("-1.50")},
        {"id beyond 64 bits on a tool call", "",
         R"({"jsonrpc":"2.0","id":-98765432109876543210,"method":"tools/call","params":{"name":"nope"}})",
         unknown_tool("nope", "-98765432109876543210")},
        {"long text id", "", R"({"jsonrpc":"2.0","id":)" + long_text_id + R"(,"method":"ping"})", pong(long_text_id)},
        // Batches: in 2025-03-26 (also when no revision was named) each
        // request in them is answered in one array; in the others a batch
        // is one invalid request.
        {"batch of non-objects", "", "[1,2,3]",
         "[" + invalid("a message is a JSON object") + "," + invalid("a message is a JSON object") + "," +
             invalid("a message is a JSON object") + "]"},
        {"batch in 2025-03-26", "2025-03-26",
         R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},)"
         R"({"jsonrpc":"2.0","id":"b","method":"nope"},{"jsonrpc":"2.0","id":9,"result":{}}])",
         "[" + pong("1") + "," + unknown_method("nope", "\"b\"") + "]"},
        {"batch with a tool call", "",
         R"([{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope"}},{"jsonrpc":"2.0","id":2,"method":"ping"}])",
         "[" + unknown_tool("nope", "1") + "," + pong("2") + "]"},
        {"batch of notifications", "2025-03-26", R"([{"jsonrpc":"2.0","method":"notifications/x"}])", "", 202},
        {"batch in 2025-06-18", "2025-06-18", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
         invalid("protocol revision 2025-06-18 has no batches: send one message at a time"), 400},
        {"batch in 2024-11-05", "2024-11-05", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
         invalid("protocol revision 2024-11-05 has no batches: send one message at a time"), 400},
        // Over HTTP an empty array is answered like a batch of notifications.
        {"empty batch", "", "[]", "", 202, invalid("the batch is empty")},
    };
}

std::string initialize_message(std::string_view version) {
    return json{{"jsonrpc", "2.0"}, {"id", "init"}, {"method", "initialize"},
                {"params", {{"protocolVersion", version}, {"capabilities", json::object()},
                            {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}}
        .dump();
}

// The lines `ovrane --mcp` writes for the case's message, after the reply
// to its initialize.
std::vector<std::string> stdio_replies(const WireCase& c, const fs::path& dir) {
    std::string input;
    if (!c.version.empty()) input += initialize_message(c.version) + "\n";
    input += c.message + "\n";
    auto ran = mcp::testing::run_mcp_input(dir, std::move(input));
    if (!ran) return {};
    std::vector<std::string> lines;
    std::istringstream out(ran->out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    if (!c.version.empty()) {
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) {
            EXPECT_EQ(json::parse(lines.front(), nullptr, false)["result"]["protocolVersion"], c.version) << lines.front();
            lines.erase(lines.begin());
        }
    }
    return lines;
}

// A session opened on the service when the case names a revision, and its headers.
std::string http_headers(const WireCase& c, std::uint16_t port) {
    if (c.version.empty()) return {};
    auto init = test::http_exchange(port, test::http_request("POST", "/mcp", initialize_message(c.version)));
    EXPECT_EQ(init.status, 200) << init.bytes;
    return "Mcp-Session-Id: " + init.headers["Mcp-Session-Id"] + "\r\nMCP-Protocol-Version: " + c.version + "\r\n";
}

TEST(WireCases, EveryRequestGetsOneReplyAndNothingElseDoesOverBothDoors) {
    const fs::path dir = test_support::scratch_dir("wire-cases");
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;

    for (const WireCase& c : wire_cases()) {
        SCOPED_TRACE(c.name);
        const std::string stdio_expected = c.stdio_reply.value_or(c.reply);
        const std::vector<std::string> lines = stdio_replies(c, dir);
        if (stdio_expected.empty())
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
            EXPECT_EQ(lines, std::vector<std::string>{stdio_expected});

        const auto reply = test::http_exchange(port, test::http_request("POST", "/mcp", c.message, http_headers(c, port)));
        EXPECT_EQ(reply.status, c.status) << reply.bytes.substr(0, 2000);
        EXPECT_EQ(reply.body, c.reply);
    }
}

// The version header of every request after "initialize": a revision the
// service doesn't speak is refused with the ones it does; none is 2025-03-26.
TEST(WireCases, TheHttpVersionHeaderIsChecked) {
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string batch = "[" + ping + "]";
    auto post = [&](const std::string& body, const std::string& headers) {
        return test::http_exchange(port, test::http_request("POST", "/mcp", body, headers));
    };
    const std::string spoken = "this server speaks 2025-06-18, 2025-03-26 and 2024-11-05.";
    for (const char* version : {"1999-01-01", "garbage", ""}) {
        SCOPED_TRACE(version);
        const auto refused = post(ping, fmt::format("MCP-Protocol-Version: {}\r\n", version));
        EXPECT_EQ(refused.status, 400) << refused.bytes;
        EXPECT_EQ(refused.body,
                  fmt::format(R"({{"error":{{"code":-32600,"message":"Unsupported protocol version \"{}\" in the )"
                              R"(MCP-Protocol-Version header: {}"}},"id":null,"jsonrpc":"2.0"}})",
                              version, spoken));
    }
    // A spoken one is served; without the header a batch is taken, as
    // 2025-03-26 takes them.
    EXPECT_EQ(post(ping, "MCP-Protocol-Version: 2025-06-18\r\n").body, pong("1"));
    EXPECT_EQ(post(batch, "").body, "[" + pong("1") + "]");
    EXPECT_EQ(post(batch, "MCP-Protocol-Version: 2025-06-18\r\n").status, 400);
    // "initialize" names its revision in the message: the header is not looked at.
    const auto opened = post(initialize_message("2025-06-18"), "MCP-Protocol-Version: garbage\r\n");
    EXPECT_EQ(opened.status, 200) << opened.bytes;
    EXPECT_EQ(json::parse(opened.body)["result"]["protocolVersion"], "2025-06-18");
}

}  // namespace
}  // namespace ovrane::service
