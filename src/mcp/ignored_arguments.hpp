#pragma once
// Arguments that were given but not used. A call that answers OK must not
// leave the agent believing a value took effect: each reader here takes the
// argument when it is usable and otherwise records a note naming the
// argument, the value given and what would have been accepted.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/element.hpp"

namespace ovrane::mcp {

struct IgnoredArguments {
    std::vector<std::string> notes;

    // Records `KEY VALUE was ignored: ACCEPTED.`
    void note(std::string_view key, const nlohmann::json& value, std::string_view accepted);

    // The readers. An absent argument (or arguments that are no object) gives
    // nothing and no note; a present one that can't be used gives nothing and
    // a note.

    // A JSON text.
    std::optional<std::string> text(const nlohmann::json& arguments, std::string_view key);
    // A JSON number that is finite as a 32-bit float.
    std::optional<float> number(const nlohmann::json& arguments, std::string_view key);
    // JSON true or false.
    std::optional<bool> flag(const nlohmann::json& arguments, std::string_view key);
    // A whole number written without sign, fraction or exponent; the note
    // says what is `accepted`.
    std::optional<std::uint64_t> whole(const nlohmann::json& arguments, std::string_view key,
                                       std::string_view accepted = "give a whole number of 0 or more");
    // A colour as `parse_color` reads one; the note says what is `accepted`
    // (kGiveColour for an ink, kGiveBackground for the board).
    std::optional<model::Rgb> color(const nlohmann::json& arguments, std::string_view key,
                                    std::string_view accepted);
    // A text that is exactly one of `words`.
    std::optional<std::string> word(const nlohmann::json& arguments, std::string_view key,
                                    std::initializer_list<std::string_view> words);

    // Takes the notes of the arguments inside the object argument `parent`
    // (read with `inside`), each naming its argument as PARENT.KEY.
    void add_inside(std::string_view parent, const IgnoredArguments& inside);

    // Adds the notes to answer["notes"], after any notes already there; an
    // answer without notes gains the list only when there is something to say.
    void add_to(nlohmann::json& answer) const;
};

// What a reader says is accepted, for notes written elsewhere: any colour,
// and the board's, which also has names.
inline constexpr std::string_view kGiveColour = "give a colour as #rrggbb or [r, g, b]";
inline constexpr std::string_view kGiveBackground =
    "give a colour as #rrggbb, [r, g, b] or one of Whiteboard, Paper, Chalkboard, Blackboard, Blueprint";

// "a, b or c".
std::string word_choices(std::initializer_list<std::string_view> words);
std::string word_choices(const std::vector<std::string>& words);

}  // namespace ovrane::mcp
