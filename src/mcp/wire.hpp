#pragma once
// What the agent transports do with each JSON value they read, the same over
// standard input and output and over HTTP: which values are requests (each
// gets exactly one reply), which are notifications or the client's own
// responses (never answered), and the error reply of anything else.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace ovrane::mcp {

// The protocol revisions this server speaks, newest first.
inline constexpr std::array<std::string_view, 3> kProtocolVersions = {"2025-06-18", "2025-03-26", "2024-11-05"};
// The revision of a client that has not said which it speaks (no
// "initialize" yet over standard input and output, no version header over
// HTTP): the one before versions were named on every HTTP request.
inline constexpr std::string_view kUnnamedProtocolVersion = "2025-03-26";

// Whether the server speaks the revision.
bool speaks_protocol_version(std::string_view version);
// The revisions spoken, as a text: "2025-06-18, 2025-03-26 and 2024-11-05".
std::string spoken_protocol_versions();
// Whether messages may come as a batch (a JSON array) in the revision.
bool takes_batches(std::string_view version);

// The longest id accepted, as written JSON text. Ids are kept while their
// call runs and after it, and quoted in answers; a client needs far fewer
// (a 5,000-character text, or a UUID, fits many times over).
inline constexpr std::size_t kMaxRequestIdBytes = 16 * 1024;

// The error reply {"error":{"code","message"},"id","jsonrpc":"2.0"}.
nlohmann::json error_reply(int code, std::string_view message, nlohmann::json id = nullptr);

// One message checked against JSON-RPC 2.0 and the parameters MCP gives
// its methods.
struct CheckedMessage {
    enum class Kind { Request, Notification, Response, Invalid };
    Kind kind = Kind::Invalid;
    std::string method{};
    // Invalid: the error reply; a request whose parameters are wrong: the
    // -32602 reply (a notification with wrong parameters is dropped).
    std::optional<nlohmann::json> refusal{};
};
CheckedMessage check_message(const nlohmann::json& message);

// A message answered at once, without the session: the reply to write.
struct AnswerNow {
    nlohmann::json reply;
};
// A valid "tools/call", with an id or without: it needs the session.
struct RunTool {};
// A "notifications/cancelled" naming the request it cancels.
struct CancelCall {
    nlohmann::json request_id;
};
// A notification, or a response from the client: nothing is sent back.
struct NoReply {};

using MessageStep = std::variant<AnswerNow, RunTool, CancelCall, NoReply>;

// What to do with one message of a transport (one value, or one element of
// a batch): invalid ones are answered with -32600 (their id, or null when it
// can't be read) or -32602, requests with an id are answered, and only
// tool calls are left to the caller.
MessageStep next_message_step(const nlohmann::json& message);

// The one reply to a whole batch (a JSON array) that can't be taken in the
// revision `version`: batches the revision lacks, and the empty batch where
// `empty_allowed` is false. Nothing when its messages are to be answered one
// by one (an array of their replies, if any).
std::optional<nlohmann::json> refused_batch(const nlohmann::json& batch, std::string_view version, bool empty_allowed);

}  // namespace ovrane::mcp
