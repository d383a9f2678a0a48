#include "mcp/json_text.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace ovrane::mcp {

std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                deepest = std::max(deepest, ++depth);
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

std::expected<nlohmann::json, std::string> parse_json_with_message(std::string_view text) {
    // The library builds, copies and writes values recursively, so a deep
    // enough document would overflow the stack long after parsing.
    if (json_nesting_depth(text) > static_cast<std::size_t>(kMaxJsonDepth))
        return std::unexpected(fmt::format("the text nests arrays and objects deeper than {} levels", kMaxJsonDepth));
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // Mostly parse errors; a number too large for a double is an
        // out-of-range error. what() starts with the library's tag, e.g.
        // "[json.exception.parse_error.101] ".
        std::string_view message = error.what();
        if (message.starts_with('[')) {
            std::size_t end = message.find("] ");
            if (end != std::string_view::npos) message.remove_prefix(end + 2);
        }
        return std::unexpected(std::string(message));
    }
}

std::optional<nlohmann::json> parse_json_text(std::string_view text) {
    auto value = parse_json_with_message(text);
    if (!value) return std::nullopt;
    return std::move(*value);
}

std::string write_json_compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string write_json_indented(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ovrane::mcp
