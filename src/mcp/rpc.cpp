// Answering one JSON-RPC message of the Model Context Protocol.
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "foundation/version.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/json_text.hpp"
#include "mcp/session.hpp"
#include "mcp/wire.hpp"

namespace ovrane::mcp {

namespace {

using nlohmann::json;

// Adjacent literals join with nothing between them, so each piece but the last ends in its own
// space. The tool names are plain text here, so renaming a tool means changing them too.
constexpr std::string_view kInstructions =
    "Ovrane makes cinematic whiteboard animations and presentations. Aim for broadcast quality: call "
    "cinematic_guide first. Workflow: create_project, write the narration script, build shots with add_slide / "
    "add_text / add_drawing / add_image, and add_card for anything structured (charts, numbers, tables, "
    "comparisons, steps, timelines, checklists, quotes, code, equations, name titles, end cards; call list_cards "
    "once) or add_html for your own HTML and CSS (keep one idea per item, up to ~8 words), add_narration per scene "
    "(voices flow over the following items; the animation never stops for them), make_music, then auto_direct for "
    "a cinematic polish and review_production to fix what remains. Look at preview_card and render_frame pictures "
    "before export_video; use background:true for long exports and check job_status. Coordinates: the first frame "
    "spans x -960..960, y -540..540.";

json initialize_result(const json& params) {
    // A client asking for a version this server does not speak is answered
    // with the newest one it does, and may then decide to disconnect.
    json version = json(kProtocolVersions.front());
    // A missing or non-string protocolVersion keeps the default; get<std::string>() would throw on
    // another type.
    if (params.is_object())
        if (auto asked = params.find("protocolVersion"); asked != params.end() && asked->is_string())
            if (speaks_protocol_version(asked->get<std::string>())) version = *asked;
    return json{
        {"protocolVersion", version},
        {"capabilities", {{"tools", {{"listChanged", false}}}}},
        {"serverInfo",
         {{"name", foundation::kCommandName}, {"title", foundation::kProgramName}, {"version", foundation::kVersion}}},
        {"instructions", kInstructions},
    };
}

}  // namespace

// A failed tool still gives a JSON-RPC result, marked by isError with the error text as its
// content, not a JSON-RPC error. write_tool_reply writes the same shape directly as text, so the
// two must change together.
json tool_call_result(const ToolOutcome& outcome) {
    std::string text;
    if (!outcome)
        text = outcome.error();
    else if (outcome->is_string())
        text = outcome->get<std::string>();
    else
        text = write_json_indented(*outcome);
    return json{
        {"content", json::array({json{{"type", "text"}, {"text", std::move(text)}}})},
        {"isError", !outcome.has_value()},
    };
}

namespace {

struct Request {
    // Empty when the message has no id; an id of null still counts as present and holds a JSON
    // null.
    std::optional<json> id;
    std::string method;
    json params = json::object();
};

// Wrong shapes don't fail here: a message that isn't an object gives no id and an empty method, as
// does a method that isn't a string for the method alone. params is copied whatever its type, so
// readers must test is_object() first.
Request read_request(const json& message) {
    Request request;
    if (message.is_object()) {
        if (auto found = message.find("id"); found != message.end()) request.id = *found;
        if (auto found = message.find("method"); found != message.end() && found->is_string()) request.method = *found;
        if (auto found = message.find("params"); found != message.end()) request.params = *found;
    }
    return request;
}

// Moves the id out of the request, so a request can be answered only once. An error wins over the
// result, because a JSON-RPC reply carries one or the other.
std::optional<json> reply_to(Request& request, json result, std::optional<json> error) {
    if (!request.id) return std::nullopt;
    json reply{{"jsonrpc", "2.0"}, {"id", std::move(*request.id)}};
    if (error)
        reply["error"] = std::move(*error);
    else
        reply["result"] = std::move(result);
    return reply;
}

}  // namespace

// Must agree with the RunTool case of next_message_step: handle_rpc_message relies on this test to
// choose between the two handlers.
bool runs_tool(const json& message) {
    const CheckedMessage checked = check_message(message);
    return checked.method == "tools/call" && !checked.refusal &&
           (checked.kind == CheckedMessage::Kind::Request || checked.kind == CheckedMessage::Kind::Notification);
}

MessageStep next_message_step(const json& message) {
    CheckedMessage checked = check_message(message);
    // A refusal goes out before the kind is looked at, so even an invalid message is answered when
    // check_message supplies one.
    if (checked.refusal) return AnswerNow{std::move(*checked.refusal)};
    using Kind = CheckedMessage::Kind;
    if (checked.kind == Kind::Invalid || checked.kind == Kind::Response) return NoReply{};
    // Tested before the notification branch, so a tools/call without an id still runs;
    // handle_tool_message then gives no reply.
    if (checked.method == "tools/call") return RunTool{};
    if (checked.kind == Kind::Notification) {
        if (auto cancelled = cancelled_request_id(message)) return CancelCall{std::move(*cancelled)};
        return NoReply{};
    }
    // A request, whatever its method: "notifications/..." with an id too.
    Request request = read_request(message);
    json result;
    std::optional<json> error;
    if (request.method == "initialize")
        result = initialize_result(request.params);
    else if (request.method == "tools/list")
        result = json{{"tools", build_tool_catalogue()}};
    else if (request.method == "ping")
        result = json::object();
    else
        error = json{{"code", -32601}, {"message", "Unknown method " + request.method}};
    // The dereference relies on the earlier returns: only a request gets this far, and its id
    // makes reply_to give a value.
    return AnswerNow{*reply_to(request, std::move(result), std::move(error))};
}

// RunTool and CancelCall give nothing here, just as NoReply does, so a caller that must act on
// them needs next_message_step itself.
std::optional<json> handle_quick_message(const json& message) {
    MessageStep step = next_message_step(message);
    if (auto* answer = std::get_if<AnswerNow>(&step)) return std::move(answer->reply);
    return std::nullopt;
}

// Builds the reply as text without a second JSON tree, moving string answers out of the outcome.
// For id 7 and the answer hi it gives
// {"id":7,"jsonrpc":"2.0","result":{"content":[{"text":"hi","type":"text"}],"isError":false}}.
std::string write_tool_reply(const json& id, ToolOutcome outcome) {
    std::string out = "{\"id\":" + write_json_compact(id) + R"(,"jsonrpc":"2.0","result":{"content":[{"text":)";
    const bool failed = !outcome;
    if (failed)
        append_json_string(out, std::move(outcome.error()));
    else if (outcome->is_string())
        append_json_string(out, std::move(outcome->get_ref<std::string&>()));
    else
        append_indented_as_json_string(out, *outcome);
    out += failed ? R"(,"type":"text"}],"isError":true}})" : R"(,"type":"text"}],"isError":false}})";
    return out;
}

std::optional<std::string> handle_tool_message(McpSession& session, const json& message,
                                               const std::shared_ptr<CallControl>& control, const Notify& notify) {
    // The call's name and arguments are read where they stand in the
    // message: an argument may be a text of tens of megabytes.
    std::optional<json> id;
    std::string name;
    // Static, so that the pointer below can stand for absent arguments without a copy. Otherwise
    // it points into message, which must stay alive and unchanged until the call ends.
    static const json no_arguments = json::object();
    const json* arguments = &no_arguments;
    if (message.is_object()) {
        if (auto found = message.find("id"); found != message.end()) id = *found;
        if (auto params = message.find("params"); params != message.end() && params->is_object()) {
            if (auto found = params->find("name"); found != params->end() && found->is_string()) name = *found;
            if (auto found = params->find("arguments"); found != params->end()) arguments = &*found;
        }
    }
    std::optional<std::string> reply;
    auto run = [&] {
        ToolOutcome outcome = call_tool_under(session, name, *arguments, control);
        // A call sent as a notification runs for its effects alone.
        if (!id) return;
        // Written once, as the transport sends it: an answer there is no
        // memory for is the same tool error as a call that ran out.
        try {
            reply = write_tool_reply(*id, std::move(outcome));
        } catch (const std::bad_alloc&) {
            outcome = std::unexpected(std::string());  // its memory goes first
            reply.reset();
            reply = write_tool_reply(*id, too_large_outcome(session));
        }
    };
    // Progress needs both a token from the client and a notify function to send it through;
    // otherwise the call runs directly.
    if (auto token = progress_token(message); token && notify)
        run_with_progress(*control, *token, notify, run);
    else
        run();
    // Looked at after the run, so a cancelled call gets no answer even when its tool finished and
    // the reply was already written.
    if (control->cancelled()) return std::nullopt;
    return reply;
}

// Answers in one blocking step: the control is made fresh for this call, and the null notify means
// no progress is sent.
std::optional<json> handle_rpc_message(McpSession& session, const json& message) {
    if (!runs_tool(message)) return handle_quick_message(message);
    const auto reply = handle_tool_message(session, message, std::make_shared<CallControl>(), nullptr);
    if (!reply) return std::nullopt;
    return *parse_rpc_message(*reply);
}

std::optional<json> cancelled_request_id(const json& message) {
    Request request = read_request(message);
    // With an id of its own it is a request, answered as an unknown method.
    if (request.id || request.method != "notifications/cancelled" || !request.params.is_object()) return std::nullopt;
    const auto id = request.params.find("requestId");
    // Null, booleans, arrays and objects are refused as ids here, and the cancellation is then
    // silently dropped by next_message_step.
    if (id == request.params.end() || !(id->is_string() || id->is_number() || is_raw_number(*id))) return std::nullopt;
    // No call could have such an id.
    if (request_key(*id).size() > kMaxRequestIdBytes) return std::nullopt;
    return *id;
}

// The compact JSON text keeps ids of different types apart: the number 7 gives 7, while the string
// "7" keeps its quotes.
std::string request_key(const json& id) { return write_json_compact(id); }

}  // namespace ovrane::mcp
