/*
 * Sorts one JSON-RPC message into request, notification, response or invalid, and builds the error
 * replies for what is refused. check_message works through the envelope first (id, version,
 * method) and only then hands the parameters to params_fault, so a broken envelope gives -32600
 * and parameters MCP doesn't allow give -32602. refused_batch stands apart: it judges an array as
 * a whole, by the protocol revision in use. No state is kept between calls.
 */
#include "mcp/wire.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "mcp/json_text.hpp"

namespace ovrane::mcp {

using nlohmann::json;

bool speaks_protocol_version(std::string_view version) {
    return std::ranges::find(kProtocolVersions, version) != kProtocolVersions.end();
}

std::string spoken_protocol_versions() {
    std::string text;
    for (std::size_t i = 0; i < kProtocolVersions.size(); ++i) {
        // The separator goes before each entry but the first, and the last one gets " and ": with
        // three revisions, i = 1 adds ", " and i = 2 adds " and ".
        if (i > 0) text += i + 1 == kProtocolVersions.size() ? " and " : ", ";
        text += kProtocolVersions[i];
    }
    return text;
}

// Batches came with 2025-03-26 and went again with 2025-06-18.
bool takes_batches(std::string_view version) { return version == "2025-03-26"; }

json error_reply(int code, std::string_view message, json id) {
    return json{{"error", {{"code", code}, {"message", message}}}, {"id", std::move(id)}, {"jsonrpc", "2.0"}};
}

namespace {

using Kind = CheckedMessage::Kind;

// The id stays null for faults found before the message's own id has been read and accepted.
CheckedMessage invalid(std::string_view why, json id = nullptr) {
    return CheckedMessage{Kind::Invalid, {}, error_reply(-32600, fmt::format("Invalid Request: {}", why), std::move(id))};
}

// Fractional numbers pass too, but null doesn't: a message with "id": null is refused, not taken
// for a notification.
bool is_id_value(const json& id) { return id.is_string() || id.is_number() || is_raw_number(id); }

// What is wrong with the parameters MCP gives a method, if anything.
std::optional<std::string> params_fault(std::string_view method, const json& params) {
    // An array gets past check_message's is_structured test, so it is refused here, with -32602
    // rather than -32600.
    if (params.is_array()) return "\"params\" must be an object, not an array";
    if (!params.is_object()) return std::nullopt;
    // A call may leave "arguments" out, but an explicit null is refused, whereas a null "cursor"
    // below counts as none.
    if (method == "tools/call")
        if (auto arguments = params.find("arguments"); arguments != params.end() && !arguments->is_object())
            return "\"arguments\" must be an object";
    // The tool list comes in one page: no cursor was ever given out.
    if (method == "tools/list")
        if (auto cursor = params.find("cursor"); cursor != params.end() && !cursor->is_null())
            return fmt::format("the cursor {} is not one this server gave", write_json_compact(*cursor).substr(0, 200));
    return std::nullopt;
}

}  // namespace

CheckedMessage check_message(const json& message) {
    if (!message.is_object()) return invalid("a message is a JSON object");
    const auto method = message.find("method");
    const auto id = message.find("id");
    // A response to a request of ours, though the server sends none: never
    // answered, so that no reply of ours can settle a request of the
    // client's that has the same id.
    if (method == message.end() && (message.contains("result") || message.contains("error")))
        return CheckedMessage{Kind::Response};
    // Filled only once the id has passed both checks, so an id of the wrong type or length is
    // never echoed back.
    json reply_id = nullptr;
    if (id != message.end()) {
        if (!is_id_value(*id)) return invalid("\"id\" must be a string or a number");
        if (write_json_compact(*id).size() > kMaxRequestIdBytes)
            return invalid(fmt::format("\"id\" is longer than {} bytes", kMaxRequestIdBytes));
        reply_id = *id;
    }
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") return invalid("\"jsonrpc\" must be \"2.0\"", reply_id);
    if (method == message.end()) return invalid("the message has no \"method\"", reply_id);
    if (!method->is_string()) return invalid("\"method\" must be a string", reply_id);
    CheckedMessage checked{id == message.end() ? Kind::Notification : Kind::Request, method->get<std::string>()};
    const auto params = message.find("params");
    if (params == message.end()) return checked;
    // A null, text or number here is a fault of the envelope and ends with -32600.
    if (!params->is_structured()) return invalid("\"params\" must be an object", reply_id);
    if (auto fault = params_fault(checked.method, *params)) {
        // The kind stays Request although the call is refused, so a caller must look at `refusal`
        // before acting on the kind.
        if (checked.kind == Kind::Request)
            checked.refusal = error_reply(-32602, fmt::format("Invalid params: {}", *fault), reply_id);
        else
            checked.kind = Kind::Invalid;  // a notification gets no reply, not even an error
    }
    return checked;
}

// Expects `batch` to be an array. The revision is tested first, so an empty batch in a revision
// without batches is told about the revision, not about being empty. The reply's id is null, as it
// answers no single message.
std::optional<json> refused_batch(const json& batch, std::string_view version, bool empty_allowed) {
    if (!takes_batches(version))
        return error_reply(
            -32600, fmt::format("Invalid Request: protocol revision {} has no batches: send one message at a time", version));
    if (batch.empty() && !empty_allowed) return error_reply(-32600, "Invalid Request: the batch is empty");
    return std::nullopt;
}

}  // namespace ovrane::mcp
