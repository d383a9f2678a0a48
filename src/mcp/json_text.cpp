#include "mcp/json_text.hpp"

#include <algorithm>
#include <optional>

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

namespace {

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            out += c;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            continue;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        if (text[i + 1] != 'u') {
            // Any other escape: copied whole, so an escaped backslash is not
            // read as the start of the next escape.
            out.append(text.substr(i, 2));
            ++i;
            continue;
        }
        const std::optional<unsigned> unit = hex4(text, i + 2);
        if (!unit) {
            out += c;  // malformed: the parser says so
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const bool paired = i + 12 <= text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
                                hex4(text, i + 8).transform(is_low_surrogate).value_or(false);
            if (paired) {
                out.append(text.substr(i, 12));
                i += 11;
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit))
            out += "\\ufffd";
        else
            out.append(text.substr(i, 6));
        i += 5;
    }
    return out;
}

std::expected<nlohmann::json, std::string> parse_json_with_message(std::string_view raw) {
    // Half an emoji (a surrogate escape without its partner) would fail the
    // whole message, leaving its sender without a reply to its request; it
    // reads as the replacement character instead.
    std::string cleaned;
    std::string_view text = raw;
    if (raw.find("\\u") != std::string_view::npos) {
        cleaned = replace_lone_surrogate_escapes(raw);
        text = cleaned;
    }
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
