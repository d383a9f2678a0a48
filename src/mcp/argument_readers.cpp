// The small argument readers that several tools share.
#include <array>
#include <string>
#include <variant>

#include "foundation/unicode.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/tool_arguments.hpp"
#include "voice/catalogue.hpp"

namespace ovrane::mcp {

namespace {

using json = nlohmann::json;

struct BoardColour {
    std::string_view name;
    model::Rgb rgb;
};
// Names that parse_color accepts in place of digits, in any mix of ASCII upper and lower case.
constexpr std::array<BoardColour, 5> kBoardColours = {{
    {"Whiteboard", {255, 255, 255}},
    {"Paper", {250, 244, 228}},
    {"Chalkboard", {38, 66, 52}},
    {"Blackboard", {32, 34, 38}},
    {"Blueprint", {28, 70, 130}},
}};

using foundation::ascii_lower;
using foundation::equal_ignoring_ascii_case;

// The value 0 to 15 of one hexadecimal digit of either case, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes exactly six digits, without a leading #, so the three-digit short form is refused.
// "264234" gives 38, 66, 52, the same colour as Chalkboard.
std::optional<model::Rgb> parse_hex_colour(std::string_view text) {
    if (text.size() != 6) return std::nullopt;
    std::array<std::uint8_t, 3> bytes{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return model::Rgb{bytes[0], bytes[1], bytes[2]};
}

// For an object the loop yields the values without their keys. Values that are themselves lists go
// back through argument_text, so they bring line feeds into the joined line.
std::string join_texts(const json& values, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const auto& value : values) {
        if (!first) out += separator;
        out += argument_text(value);
        first = false;
    }
    return out;
}

}  // namespace

// Accepts a list of three whole numbers, six hexadecimal digits or a board's name; any other value
// gives nothing rather than a default, so the caller decides what that means.
std::optional<model::Rgb> parse_color(const json& value) {
    if (value.is_array()) {
        if (value.size() != 3) return std::nullopt;
        std::array<std::uint8_t, 3> bytes{};
        for (std::size_t i = 0; i < 3; ++i) {
            // Whole numbers only: parsed text holds them unsigned, built values signed.
            const json& part = value[i];
            // True for signed and unsigned whole numbers, but not for a float such as 255.0.
            if (!part.is_number_integer()) return std::nullopt;
            // Each branch reads the number as the type it is held in. Only the low eight bits are
            // kept, so 255 stays 255 and 256 becomes 0; a negative number refuses the whole
            // colour.
            if (part.is_number_unsigned())
                bytes[i] = static_cast<std::uint8_t>(part.get<std::uint64_t>() & 0xFFu);
            else if (part.get<std::int64_t>() >= 0)
                bytes[i] = static_cast<std::uint8_t>(part.get<std::int64_t>() & 0xFF);
            else
                return std::nullopt;
        }
        return model::Rgb{bytes[0], bytes[1], bytes[2]};
    }
    if (!value.is_string()) return std::nullopt;
    // A view into the string held by value, without a copy.
    const std::string_view text = value.get_ref<const std::string&>();
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    // The digits are tried without their leading # signs, but names are compared with the whole
    // text, so "#Paper" matches nothing.
    if (auto rgb = parse_hex_colour(digits)) return rgb;
    for (const auto& colour : kBoardColours)
        if (equal_ignoring_ascii_case(text, colour.name)) return colour.rgb;
    return std::nullopt;
}

// Flattens a value to text, one line for each element or entry: [["a", "b"], "c"] becomes "a | b"
// and "c", and {"x": 1} becomes "x, 1". Strings come out without quotes, and null, like an empty
// list, as empty text.
std::string argument_text(const json& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        std::string out;
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += '\n';
            first = false;
            if (element.is_array())
                out += join_texts(element, " | ");
            else if (element.is_object())
                out += join_texts(element, ", ");  // the values, in key order
            else
                out += argument_text(element);
        }
        return out;
    }
    if (value.is_object()) {
        std::string out;
        bool first = true;
        for (const auto& [key, entry] : value.items()) {
            if (!first) out += '\n';
            first = false;
            out += key;
            out += ", ";
            out += argument_text(entry);
        }
        return out;
    }
    // Numbers and booleans end up here and are written as in JSON, on one line.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The words are not the type names: LineField is told as "text" and TextField as "code". A choice
// becomes an object listing its options. Visit needs an overload for each kind, or std::visit
// doesn't compile.
json field_kind_json(const model::CardFieldKind& kind) {
    struct Visit {
        json operator()(const model::LineField&) const { return "text"; }
        json operator()(const model::LinesField&) const { return "lines"; }
        json operator()(const model::TextField&) const { return "code"; }
        json operator()(const model::ChoiceField& choice) const {
            json options = json::array();
            for (std::string_view option : choice.options) options.push_back(std::string(option));
            return json{{"one_of", std::move(options)}};
        }
    };
    return std::visit(Visit{}, kind);
}

// The first voice listed counts as the default, so the order of model_voices matters; a model
// without voices gives empty text.
std::string model_default_voice(std::string_view model) {
    std::vector<std::string> voices = voice::model_voices(model);
    return voices.empty() ? std::string() : std::move(voices.front());
}

// Each side falls back to 0.08 by itself, so one missing number doesn't discard the other.
model::Pair read_tip_pair(const json& first, const json& second) {
    return {json_float(first).value_or(0.08f), json_float(second).value_or(0.08f)};
}

}  // namespace ovrane::mcp
