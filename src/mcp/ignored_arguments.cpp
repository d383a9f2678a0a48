/*
 * Reads single arguments out of a tool call's JSON and remembers, in words, the ones that were
 * given but could not be used. Each reader looks its key up and returns the value if it fits, or
 * else adds a sentence to the shared notes list and returns nothing, so the caller keeps whatever
 * value it had. Nested objects are read with a collector of their own whose notes are then merged
 * under the parent's name. At the end the notes can be appended to the tool's answer.
 */
#include "mcp/ignored_arguments.hpp"

#include <fmt/format.h>

#include "mcp/tool_arguments.hpp"
#include "mcp/item_arguments.hpp"

namespace ovrane::mcp {

namespace {

using nlohmann::json;

// A value shown in a note stays short enough to read: a long text is cut,
// never inside a character.
constexpr std::size_t kLongestShownValue = 60;

// Strings keep their JSON quotes here, so a note shows whether the agent sent 5 or "5".
std::string shown_value(const json& value) {
    // With the replace handler, invalid UTF-8 in the argument turns into replacement characters;
    // the default handler would throw and lose the whole answer.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() <= kLongestShownValue) return text;
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte. With a two-byte
    // character in bytes 59 and 60, cut goes from 60 to 59 and bytes 0 to 58 are kept. Reading
    // text[60] is in range because the text is longer than 60 bytes here.
    std::size_t cut = kLongestShownValue;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text + "…";
}

// The pointer leads into arguments and is valid only as long as that object lives unchanged. An
// explicit JSON null counts as present, so the readers note it instead of treating it as absent.
const json* present(const json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    const auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

namespace {

// Serves both list types of word_choices.
template <class Words>
std::string joined_choices(const Words& words) {
    std::string out;
    std::size_t i = 0;
    for (std::string_view word : words) {
        // The separator goes in front of a word, and the last word gets " or ": one word stands
        // alone, two give "a or b", three give "a, b or c". An empty list gives an empty text.
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += word;
        ++i;
    }
    return out;
}

}  // namespace

std::string word_choices(std::initializer_list<std::string_view> words) { return joined_choices(words); }

std::string word_choices(const std::vector<std::string>& words) { return joined_choices(words); }

void IgnoredArguments::note(std::string_view key, const json& value, std::string_view accepted) {
    notes.push_back(fmt::format("{} {} was ignored: {}.", key, shown_value(value), accepted));
}

std::optional<std::string> IgnoredArguments::text(const json& arguments, std::string_view key) {
    const json* value = present(arguments, key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    note(key, *value, "give a text");
    return std::nullopt;
}

std::optional<float> IgnoredArguments::number(const json& arguments, std::string_view key) {
    const json* value = present(arguments, key);
    if (!value) return std::nullopt;
    if (auto number = json_float(*value)) return number;
    note(key, *value, "give a number");
    return std::nullopt;
}

std::optional<bool> IgnoredArguments::flag(const json& arguments, std::string_view key) {
    const json* value = present(arguments, key);
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    note(key, *value, "give true or false");
    return std::nullopt;
}

std::optional<std::uint64_t> IgnoredArguments::whole(const json& arguments, std::string_view key,
                                                     std::string_view accepted) {
    // Presence is tested on its own because an empty result from get_whole_argument alone would
    // not tell a missing argument from an unusable one, and only the latter earns a note.
    if (!present(arguments, key)) return std::nullopt;
    if (auto number = get_whole_argument(arguments, key)) return number;
    note(key, *present(arguments, key), accepted);
    return std::nullopt;
}

std::optional<model::Rgb> IgnoredArguments::color(const json& arguments, std::string_view key,
                                                  std::string_view accepted) {
    const json* value = present(arguments, key);
    if (!value) return std::nullopt;
    if (auto rgb = parse_color(*value)) return rgb;
    note(key, *value, accepted);
    return std::nullopt;
}

std::optional<std::string> IgnoredArguments::word(const json& arguments, std::string_view key,
                                                  std::initializer_list<std::string_view> words) {
    const json* value = present(arguments, key);
    if (!value) return std::nullopt;
    // The comparison is exact, letter case included. A text that matches none of the words falls
    // through to the same note as a value that is no text.
    if (value->is_string())
        for (std::string_view word : words)
            if (value->get_ref<const std::string&>() == word) return std::string(word);
    note(key, *value, "give " + word_choices(words));
    return std::nullopt;
}

void IgnoredArguments::add_inside(std::string_view parent, const IgnoredArguments& inside) {
    // A note begins with its key, so putting the parent and a dot in front is enough: a note
    // starting with "zoom" becomes one starting with "camera.zoom".
    for (const std::string& text : inside.notes) notes.push_back(fmt::format("{}.{}", parent, text));
}

void IgnoredArguments::add_to(json& answer) const {
    if (notes.empty() && !answer.contains("notes")) return;
    // Indexing creates a null entry when the answer has no notes yet, and the next line turns
    // that, or any other value that is no list, into an empty list.
    json& list = answer["notes"];
    if (!list.is_array()) list = json::array();
    for (const std::string& text : notes) list.push_back(text);
}

}  // namespace ovrane::mcp
