#pragma once
// JSON text in and out for the agent transports: parsing with a nesting
// limit, writing with invalid UTF-8 replaced.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrane::mcp {

// Deeper documents are refused like text that is not JSON.
inline constexpr int kMaxJsonDepth = 512;

std::optional<nlohmann::json> parse_json_text(std::string_view text);
// The same, with the parser's message when the text is refused.
std::expected<nlohmann::json, std::string> parse_json_with_message(std::string_view text);
// The same for what an agent transport reads (a message, or a batch of
// them): its ids keep the text they were written with (see
// kRawNumberSubtype).
std::expected<nlohmann::json, std::string> parse_rpc_message(std::string_view text);

// The text with every \u escape of half a surrogate pair (one without its
// partner) written as \ufffd; everything else as it was.
std::string replace_lone_surrogate_escapes(std::string_view text);

// Depth of the deepest array or object in the text (strings skipped), without
// parsing it; a scalar has depth 0.
std::size_t json_nesting_depth(std::string_view text);
// A number with a fraction or an exponent, or an integer beyond 64 bits, read
// from a message's "id" (or a cancellation's "requestId", or the
// "progressToken" of "params"."_meta") is kept as the text it was written
// with: a binary value of this subtype, written back as those bytes.
inline constexpr std::uint8_t kRawNumberSubtype = 0x4e;
bool is_raw_number(const nlohmann::json& value);

// Writes raw numbers (above) as they were read.
std::string write_json_compact(const nlohmann::json& value);
// Two spaces per level.
std::string write_json_indented(const nlohmann::json& value);

// The JSON array of values already written as JSON texts: "[a,b]".
std::string json_array_text(std::vector<std::string> texts);

// Appends the text as a JSON string, quoted and escaped (invalid UTF-8
// replaced), as write_json_compact writes a string value.
void append_json_string(std::string& out, std::string text);
// Appends, as a JSON string, the text write_json_indented gives of the
// value: escaped as it is written, so that the text itself is never held.
void append_indented_as_json_string(std::string& out, const nlohmann::json& value);

}  // namespace ovrane::mcp
