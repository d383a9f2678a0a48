#include "mcp/json_text.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/json_string.hpp"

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

// Builds the value as the library's own parser does, except that a message's
// "id", the "requestId" its parameters name and the "progressToken" of its
// parameters' "_meta" keep the text they were written with when they are
// numbers the library holds as doubles, which it would write back otherwise
// (an integer beyond 64 bits comes back as 1.2345678901234568e+29, 1e2 as
// 100.0): the client finds its request, or its progress, by that text. The
// message is the whole value, or each element of a batch.
class MessageReader {
public:
    explicit MessageReader(nlohmann::json& value) : dom_(value) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(nlohmann::json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(nlohmann::json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(nlohmann::json::number_float_t value, const std::string& text) {
        if (!at_request_id()) return dom_.number_float(value, text);
        nlohmann::json::binary_t raw(std::vector<std::uint8_t>(text.begin(), text.end()), kRawNumberSubtype);
        return dom_.binary(raw);
    }
    bool string(std::string& value) { return dom_.string(value); }
    bool binary(nlohmann::json::binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t size) {
        levels_.push_back({true, {}});
        return dom_.start_object(size);
    }
    bool key(std::string& name) {
        levels_.back().key = name;
        return dom_.key(name);
    }
    bool end_object() {
        levels_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t size) {
        levels_.push_back({false, {}});
        return dom_.start_array(size);
    }
    bool end_array() {
        levels_.pop_back();
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }

private:
    struct Level {
        bool object = false;
        std::string key;
    };

    bool at_request_id() const {
        // The message's own level: the top, or a batch's element.
        std::size_t message = 0;
        if (!levels_.empty() && !levels_[0].object) message = 1;
        if (levels_.size() <= message || !levels_[message].object) return false;
        if (levels_.size() == message + 1) return levels_[message].key == "id";
        if (levels_[message].key != "params" || !levels_[message + 1].object) return false;
        if (levels_.size() == message + 2) return levels_.back().key == "requestId";
        // A progress token comes back in every progress notification.
        return levels_.size() == message + 3 && levels_[message + 1].key == "_meta" && levels_.back().object &&
               levels_.back().key == "progressToken";
    }

    nlohmann::detail::json_sax_dom_parser<nlohmann::json> dom_;
    std::vector<Level> levels_;
};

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

namespace {

std::expected<nlohmann::json, std::string> parse_limited(std::string_view raw, bool keep_id_texts) {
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
        if (!keep_id_texts) return nlohmann::json::parse(text);
        nlohmann::json value;
        MessageReader reader(value);
        nlohmann::json::sax_parse(text, &reader);
        return value;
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

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_with_message(std::string_view text) {
    return parse_limited(text, false);
}

std::expected<nlohmann::json, std::string> parse_rpc_message(std::string_view text) { return parse_limited(text, true); }

std::optional<nlohmann::json> parse_json_text(std::string_view text) {
    auto value = parse_json_with_message(text);
    if (!value) return std::nullopt;
    return std::move(*value);
}

namespace {

bool holds_raw_number(const nlohmann::json& value) {
    if (is_raw_number(value)) return true;
    if (!value.is_structured()) return false;
    return std::ranges::any_of(value, [](const nlohmann::json& inner) { return holds_raw_number(inner); });
}

std::string dump_compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void write_with_raw_numbers(const nlohmann::json& value, std::string& out) {
    if (is_raw_number(value)) {
        const auto& bytes = value.get_binary();
        out.append(bytes.begin(), bytes.end());
    } else if (value.is_object()) {
        out += '{';
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it != value.begin()) out += ',';
            out += dump_compact(nlohmann::json(it.key()));
            out += ':';
            write_with_raw_numbers(it.value(), out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ',';
            write_with_raw_numbers(value[i], out);
        }
        out += ']';
    } else {
        out += dump_compact(value);
    }
}

}  // namespace

bool is_raw_number(const nlohmann::json& value) {
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kRawNumberSubtype;
}

std::string write_json_compact(const nlohmann::json& value) {
    if (!holds_raw_number(value)) return dump_compact(value);
    std::string out;
    write_with_raw_numbers(value, out);
    return out;
}

std::string write_json_indented(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

using Serializer = nlohmann::detail::serializer<nlohmann::json>;

// Takes the characters the library writes and appends them to a text as
// the inside of a JSON string, escaped as the library escapes a string it
// writes without forcing ASCII: quotes, backslashes and control characters.
// What it is given is UTF-8 already (invalid bytes were replaced).
class StringEscaper : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit StringEscaper(std::string& out) : out_(out) {}
    void write_character(char c) override { foundation::append_json_escaped(out_, std::string_view(&c, 1)); }
    void write_characters(const char* s, std::size_t length) override {
        foundation::append_json_escaped(out_, std::string_view(s, length));
    }

private:
    std::string& out_;
};

}  // namespace

std::string json_array_text(std::vector<std::string> texts) {
    std::size_t size = 2 + (texts.empty() ? 0 : texts.size() - 1);
    for (const std::string& text : texts) size += text.size();
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        out += texts[i];
        std::string().swap(texts[i]);  // each goes as soon as it is in
    }
    out += ']';
    return out;
}

void append_json_string(std::string& out, std::string text) {
    const nlohmann::json value(std::move(text));
    Serializer(nlohmann::detail::output_adapter<char>(out), ' ', nlohmann::json::error_handler_t::replace)
        .dump(value, false, false, 0);
}

void append_indented_as_json_string(std::string& out, const nlohmann::json& value) {
    out += '"';
    Serializer(std::make_shared<StringEscaper>(out), ' ', nlohmann::json::error_handler_t::replace)
        .dump(value, true, false, 2);
    out += '"';
}

}  // namespace ovrane::mcp
