// Answering JSON-RPC messages: ids, methods, notifications and tool results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "mcp/catalogue.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/json_text.hpp"
#include "mcp/session.hpp"

namespace {

using namespace ovrane::mcp;
using nlohmann::json;

// The reply written compact, or "(none)".
std::string reply_text(std::string_view message) {
    // Each call gets a session of its own, so no row of a table depends on a message before it. No
    // handshake comes first either: ping and tools/list are answered here without an earlier
    // initialize.
    McpSession session = new_mcp_session(std::nullopt);
    // The text must be valid JSON: json::parse throws on broken text, which would end the test
    // before the handler is reached.
    auto reply = handle_rpc_message(session, json::parse(message));
    // The marker is not JSON text, so a silent handler can't be mistaken for any reply it could
    // write.
    return reply ? write_json_compact(*reply) : "(none)";
}

// Whether a message is answered hangs on the "id" member. Without one it is a notification and
// stays unanswered, even when its method is unknown; an "id" that is present but null is an
// invalid request and does get an error. A message with a "result" and no "method" is silent too,
// as it is itself a response.
TEST(RpcMessages, RepliesTable) {
    struct Case {
        std::string_view message;
        // Compared character by character, so the members stand in sorted order: "error" before
        // "id", "jsonrpc" and "result".
        std::string_view reply;
    };
    // Some rows fix the order of the checks. The one with an array as id and "1.0" as version
    // breaks two rules, and the id is the one reported, with null in the reply as that id can't be
    // echoed. Method names match whole and by case, so "Ping" is unknown. A tool that doesn't
    // exist is no protocol error: it comes back as a result with isError set, and a call without
    // params counts as a tool with an empty name.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"Invalid Request: \"id\" must be a string or a number"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":"a","method":"ping","params":[1]})",
         R"({"error":{"code":-32602,"message":"Invalid params: \"params\" must be an object, not an array"},"id":"a","jsonrpc":"2.0"})"},
        {R"({"id":[1,{"x":2}],"method":"ping","jsonrpc":"1.0"})",
         R"({"error":{"code":-32600,"message":"Invalid Request: \"id\" must be a string or a number"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":1,"method":"ping","jsonrpc":"1.0"})",
         R"({"error":{"code":-32600,"message":"Invalid Request: \"jsonrpc\" must be \"2.0\""},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"ping"})", "(none)"},
        {R"({"jsonrpc":"2.0","method":"initialize"})", "(none)"},
        {R"({"jsonrpc":"2.0","method":"nope"})", "(none)"},
        {R"({"jsonrpc":"2.0","id":1,"method":"notifications/initialized"})",
         R"({"error":{"code":-32601,"message":"Unknown method notifications/initialized"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "(none)"},
        {R"({"jsonrpc":"2.0","id":1,"method":"notifications/"})",
         R"({"error":{"code":-32601,"message":"Unknown method notifications/"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"notifications/"})", "(none)"},
        {R"({"jsonrpc":"2.0","id":1,"method":"notification/x"})",
         R"({"error":{"code":-32601,"message":"Unknown method notification/x"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1,"method":"Ping"})",
         R"({"error":{"code":-32601,"message":"Unknown method Ping"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1})",
         R"({"error":{"code":-32600,"message":"Invalid Request: the message has no \"method\""},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1,"method":5})",
         R"({"error":{"code":-32600,"message":"Invalid Request: \"method\" must be a string"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1,"result":{}})", "(none)"},
        // Batches are split by the transports.
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
         R"({"error":{"code":-32600,"message":"Invalid Request: a message is a JSON object"},"id":null,"jsonrpc":"2.0"})"},
        {"42", R"({"error":{"code":-32600,"message":"Invalid Request: a message is a JSON object"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})",
         R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool ","type":"text"}],"isError":true}})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"Add_text","arguments":{}}})",
         R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool Add_text","type":"text"}],"isError":true}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(reply_text(c.message), c.reply) << c.message;
}

// The version is matched exactly: a known date with one trailing space gets the fallback, just as
// an empty string does.
TEST(RpcMessages, InitializeAnswersTheClientsVersionWhenSpokenAndTheServer) {
    auto result_of = [](std::string_view message) {
        // The lambda returns by value, so the result is copied out before the parsed reply it
        // belongs to is destroyed. An error reply would give null here and fail the comparisons
        // that follow.
        return json::parse(reply_text(message))["result"];
    };
    EXPECT_EQ(result_of(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})")["protocolVersion"],
              "2024-11-05");
    // A second known version shows that the answer follows the request and isn't one fixed older
    // date.
    EXPECT_EQ(result_of(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})")["protocolVersion"],
              "2025-03-26");
    // A version the server doesn't speak is answered with its newest.
    for (std::string_view asked : {"2099-01-01", "", "2024-11-05 "})
        EXPECT_EQ(result_of(fmt::format(R"({{"jsonrpc":"2.0","id":1,"method":"initialize","params":{{"protocolVersion":"{}"}}}})", asked))
                      ["protocolVersion"],
                  "2025-06-18")
            << asked;
    // A version of the wrong type isn't refused as invalid params; it gets the newest version, as
    // do missing params below.
    EXPECT_EQ(result_of(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":5}})")["protocolVersion"],
              "2025-06-18");
    json result = result_of(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    EXPECT_EQ(result["protocolVersion"], "2025-06-18");
    EXPECT_EQ(write_json_compact(result["capabilities"]), R"({"tools":{"listChanged":false}})");
    // The server's version is part of the expected text, so raising it means changing this line
    // too.
    EXPECT_EQ(write_json_compact(result["serverInfo"]), R"({"name":"ovrane","title":"Ovrane","version":"0.0.45"})");
    EXPECT_EQ(result["instructions"],
              "Ovrane makes cinematic whiteboard animations and presentations. Aim for broadcast quality: call "
              "cinematic_guide first. Workflow: create_project, write the narration script, build shots with "
              "add_slide / add_text / add_drawing / add_image, and add_card for anything structured (charts, numbers, "
              "tables, comparisons, steps, timelines, checklists, quotes, code, equations, name titles, end cards; "
              "call list_cards once) or add_html for your own HTML and CSS (keep one idea per item, up to ~8 words), "
              "add_narration per scene (voices flow over the following items; the animation never stops for them), "
              "make_music, then auto_direct for a cinematic polish and review_production to fix what remains. Look "
              "at preview_card and render_frame pictures before export_video; use background:true for long exports "
              "and check job_status. Coordinates: the first frame spans x -960..960, y -540..540.");
    // The four members checked above are the whole result; a fifth one fails here.
    EXPECT_EQ(result.size(), 4u);
}

TEST(RpcMessages, ToolsListIsTheCatalogueAndEveryListedToolIsKnown) {
    json reply = json::parse(reply_text(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"));
    const json& tools = reply["result"]["tools"];
    // Arrays compare element by element, so the order of the tools counts as well as their
    // content.
    EXPECT_EQ(tools, build_tool_catalogue());
    // Adding or removing a tool means changing this count.
    ASSERT_EQ(tools.size(), 41u);
    std::vector<std::string> names;
    for (const json& tool : tools) names.push_back(tool["name"]);
    std::vector<std::string_view> known = tool_names();
    // Copied into strings so that both lists have the same type and can be compared directly,
    // order included.
    std::vector<std::string> dispatched(known.begin(), known.end());
    EXPECT_EQ(names, dispatched);
}

TEST(RpcMessages, ToolResultTexts) {
    // A text answer goes out as it is; any other answer indented with sorted
    // keys; an error as its text with the error flag.
    EXPECT_EQ(write_json_compact(tool_call_result(json("plain \"text\""))),
              R"({"content":[{"text":"plain \"text\"","type":"text"}],"isError":false})");
    // The number is the float 0.6 widened to double; it must come out with all its digits, not
    // rounded to 0.6. The keys are given as z, a and are expected as a, z.
    json object{{"z", 1}, {"a", json::array({0.6000000238418579})}};
    EXPECT_EQ(tool_call_result(object)["content"][0]["text"], "{\n  \"a\": [\n    0.6000000238418579\n  ],\n  \"z\": 1\n}");
    json failed = tool_call_result(std::unexpected(std::string("index is required")));
    EXPECT_EQ(failed["content"][0]["text"], "index is required");
    EXPECT_EQ(failed["isError"], true);
}

// The reply a transport sends for a tool call is written in one pass, yet it
// is the very text of the reply object: its id as it was read (a raw number
// too), every character the text answer or the indented answer holds
// escaped as the library escapes it (quotes, backslashes, line breaks, other
// control characters, non-ASCII, invalid UTF-8), and the error flag.
TEST(RpcMessages, AToolReplyIsWrittenAsTheReplyObject) {
    // The zero byte is added as a single char because a literal converted to std::string ends at
    // its first zero, which would drop the rest.
    const std::string control_characters = std::string("bell \a nul ") + '\0' + " esc \x1b del \x7f";
    // \xc3 opens a two-byte sequence that the space after it breaks, and \xff occurs nowhere in
    // UTF-8. The library's dump throws on such bytes by default, so both writers have to handle
    // them, and in the same way.
    const std::string invalid_utf8 = "half \xc3 of a letter \xff";
    const ToolOutcome outcomes[] = {
        json("plain \"text\" with \\ and\nlines\ttabbed\r\f\b"),
        json(control_characters),
        json(invalid_utf8),
        json::object(),
        json::array(),
        json{{"z", 1},
             {"a", json::array({0.6000000238418579, nullptr, true, -3})},
             {"text", "Gr\u00fc\u00dfe \u05e9\u05dc\u05d5\u05dd \U0001F600 \"quoted\" \\ back\nslash"},
             {"nested", {{"deeper", {{"control", control_characters}, {"broken", invalid_utf8}}}}}},
        std::unexpected(std::string("index is required")),
        std::unexpected("No item at \"7\"\n" + control_characters),
    };
    // Read as a double, 1.50 would be written back as 1.5, so an id with a trailing zero shows
    // whether its digits are kept.
    const auto raw_id = parse_rpc_message(R"({"id":1.50,"method":"x"})");
    ASSERT_TRUE(raw_id);
    // Null is tried here although a request with a null id is refused, since the writer takes
    // whatever id it is handed.
    const json ids[] = {7, "seven \"7\"", nullptr, (*raw_id)["id"]};
    for (const json& id : ids) {
        for (const ToolOutcome& outcome : outcomes) {
            const json reply{{"jsonrpc", "2.0"}, {"id", id}, {"result", tool_call_result(outcome)}};
            // Four ids with eight outcomes give 32 comparisons, so each kind of id meets text,
            // structured and error answers.
            EXPECT_EQ(write_tool_reply(id, outcome), write_json_compact(reply)) << write_json_compact(reply);
        }
    }
}

}  // namespace
