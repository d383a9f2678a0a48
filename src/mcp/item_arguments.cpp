/*
 * Applies the arguments shared by the item tools to one element of the board, changing it in
 * place. Values are read leniently or strictly: an unusable number or colour leaves the field
 * alone and adds a note, while an unknown anchor, entrance, emphasis, exit or drawing name ends
 * the call with an error text. The order of reading matters, since a camera falls back on the
 * position that was just set. The arguments that depend on the kind of item come last, and the
 * collected notes are the result of a successful call.
 */
#include "mcp/item_arguments.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "library/drawing.hpp"
#include "mcp/ignored_arguments.hpp"
#include "mcp/tool_arguments.hpp"
#include "model/agent_words.hpp"

namespace ovrane::mcp {

namespace {

using json = nlohmann::json;
using Notes = std::vector<std::string>;

// An anchor is a pair of fractions of the item's box, x from left to right and y from top to
// bottom, so "bottom" is (0.5, 1).
struct AnchorName {
    std::string_view name;
    model::Pair anchor;
};
constexpr std::array<AnchorName, 9> kAnchorNames = {{
    {"top_left", {0.0f, 0.0f}},
    {"top", {0.5f, 0.0f}},
    {"top_right", {1.0f, 0.0f}},
    {"left", {0.0f, 0.5f}},
    {"center", {0.5f, 0.5f}},
    {"right", {1.0f, 0.5f}},
    {"bottom_left", {0.0f, 1.0f}},
    {"bottom", {0.5f, 1.0f}},
    {"bottom_right", {1.0f, 1.0f}},
}};

// Blanks and hyphens read as underscores, the British spelling as the
// American one: "Bottom-Left", " centre " and "bottom left" all name anchors.
std::string anchor_key(std::string_view text) {
    // Trimming has to come first, or the blanks around the name would turn into underscores and no
    // entry would match.
    std::string key = foundation::to_lower_full(foundation::trim_white_space(text));
    std::replace(key.begin(), key.end(), ' ', '_');
    std::replace(key.begin(), key.end(), '-', '_');
    // Both spellings have six letters, so the rest of the key stays in place, and the search can
    // go on from the same spot because "center" doesn't contain "centre".
    for (std::size_t at = key.find("centre"); at != std::string::npos; at = key.find("centre", at))
        key.replace(at, 6, "center");
    return key;
}

// The error quotes the text as the agent wrote it, not the normalised key.
std::expected<model::Pair, std::string> read_anchor(const json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        const std::string key = anchor_key(text);
        for (const auto& entry : kAnchorNames)
            if (entry.name == key) return entry.anchor;
        return std::unexpected(fmt::format("Unknown anchor '{}'.", text));
    }
    // A coordinate that is no usable number becomes the middle of its axis: [0.2, "a"] gives (0.2,
    // 0.5). An array of any other length is refused below.
    if (value.is_array() && value.size() == 2)
        return model::Pair{json_float(value[0]).value_or(0.5f), json_float(value[1]).value_or(0.5f)};
    return std::unexpected(std::string("anchor must be a name or [x, y]"));
}

// Degrees into -180 (included) .. 180 (excluded).
float wrap_rotation(float degrees) {
    // Shifting by half a turn before the remainder and back after it centres the range on zero.
    // 190 becomes 370, then 10, then -170. The remainder keeps the sign of its input, so -190
    // gives -10, is lifted to 350 and ends as 170.
    float r = std::fmod(degrees + 180.0f, 360.0f);
    if (r < 0.0f) r += 360.0f;
    return r - 180.0f;
}

// Degrees into 0 (included) .. 360 (excluded).
float wrap_direction(float degrees) {
    // A negative angle leaves a negative remainder and needs one more turn: -90 becomes 270, which
    // is up for an exit.
    float r = std::fmod(degrees, 360.0f);
    if (r < 0.0f) r += 360.0f;
    return r;
}

// A camera object's x, y and zoom; what is missing or unusable in it is the
// item's position and zoom 1.
model::Camera read_camera(const json& value, model::Pair pos, IgnoredArguments& ignored) {
    // Collected apart from the caller's notes so that add_inside can name the arguments camera.x,
    // camera.y and camera.zoom.
    IgnoredArguments inside;
    // The braces evaluate their parts from left to right, so the notes come in the order x, y,
    // zoom. A zoom outside 0.05 to 8 is moved to the nearer limit without a note.
    model::Camera camera{
        {inside.number(value, "x").value_or(pos[0]), inside.number(value, "y").value_or(pos[1])},
        std::clamp(inside.number(value, "zoom").value_or(1.0f), 0.05f, 8.0f),
    };
    ignored.add_inside("camera", inside);
    return camera;
}

// The requested name is kept even when the font can't be had: it is drawn in
// the default font, and the agent learns why from the note.
void read_font(const json& arguments, std::string& font, IgnoredArguments& ignored) {
    if (auto name = ignored.text(arguments, "font")) {
        // The check comes before the move below, which takes the text out of name. For a font that
        // is neither built in nor installed it tries a download, so this line can take as long as
        // the network does.
        if (auto note = check_font_name(*name)) ignored.notes.push_back(std::move(*note));
        font = std::move(*name);
    }
}

// The kind's own arguments: the drawing's name, the text's text, size and
// font, the card's font. Pictures read nothing more.
std::expected<void, std::string> apply_kind_arguments(model::Kind& kind, const json& arguments,
                                                      IgnoredArguments& ignored) {
    if (auto* drawing = std::get_if<model::DrawingKind>(&kind)) {
        if (auto name = ignored.text(arguments, "name")) {
            const library::Drawing* found = library::find_drawing_any_case(*name);
            // Unlike an unusable number, an unknown drawing is an error: there is no drawing to
            // fall back on that the agent would have meant.
            if (!found) return std::unexpected(fmt::format("No drawing called '{}'.", *name));
            // Stores the library's own spelling, since the lookup accepted any letter case.
            drawing->name = found->name;
        }
    } else if (auto* text = std::get_if<model::TextKind>(&kind)) {
        if (auto words = ignored.text(arguments, "text")) text->text = std::move(*words);
        // Held between 6 and 400, so a size of 1000 is stored as 400 without a note.
        if (auto size = ignored.number(arguments, "size")) text->size = std::clamp(*size, 6.0f, 400.0f);
        read_font(arguments, text->font, ignored);
    } else if (auto* web = std::get_if<model::WebKind>(&kind)) {
        read_font(arguments, web->card.font, ignored);
    }
    return {};
}

// Expects arguments to be an object, which apply_item_arguments has checked. For the three word
// arguments a value that is no text is only noted, while a text that names nothing known is an
// error; fields set before the error keep their new values.
std::expected<void, std::string> apply_look(model::Element& e, const json& arguments, IgnoredArguments& ignored) {
    if (auto color = ignored.color(arguments, "color", kGiveColour)) e.color = *color;
    // Looked up by hand because the fill has a third outcome beside a colour and a note: the exact
    // word "none" clears it and leaves the item without a fill.
    if (auto it = arguments.find("fill"); it != arguments.end()) {
        if (it->is_string() && it->get_ref<const std::string&>() == "none")
            e.fill.reset();
        else if (auto fill = parse_color(*it))
            e.fill = *fill;
        else
            ignored.note("fill", *it, fmt::format("{}, or \"none\"", kGiveColour));
    }
    if (auto word = ignored.text(arguments, "reveal")) {
        // These two words name the direction of travel, while the stored entrance names the side
        // it starts from, so a slide up comes from the bottom.
        if (*word == "slide_up") *word = "from_bottom";
        if (*word == "slide_down") *word = "from_top";
        auto reveal = model::parse_reveal_word(*word);
        if (!reveal) return std::unexpected(fmt::format("Unknown reveal '{}'.", *word));
        e.reveal = *reveal;
    }
    if (auto word = ignored.text(arguments, "emphasis")) {
        auto emphasis = model::parse_emphasis_word(*word);
        if (!emphasis) return std::unexpected(fmt::format("Unknown emphasis '{}'.", *word));
        e.emphasis = *emphasis;
    }
    if (auto word = ignored.text(arguments, "exit")) {
        // The bare word names no side; left is taken.
        if (*word == "slide_out") *word = "slide_out_left";
        auto exit = model::parse_exit_word(*word);
        if (!exit) return std::unexpected(fmt::format("Unknown exit '{}'.", *word));
        e.exit = *exit;
    }
    return {};
}

}  // namespace

// Works on an index into the list, so a new item has to be in the list before its arguments can be
// read. The list is not resized here, which keeps the reference to the element valid throughout.
std::expected<Notes, std::string> apply_item_arguments(std::vector<model::Element>& elements, std::size_t index,
                                                       const json& arguments) {
    if (index >= elements.size()) return std::unexpected(fmt::format("No item at index {}.", index));
    IgnoredArguments ignored;
    if (!arguments.is_object()) return ignored.notes;
    model::Element& e = elements[index];

    // The position is set before the camera is read further down, because a camera without x or y
    // takes them from e.pos. Each coordinate can be given alone.
    if (auto x = ignored.number(arguments, "x")) e.pos[0] = *x;
    if (auto y = ignored.number(arguments, "y")) e.pos[1] = *y;
    if (auto scale = ignored.number(arguments, "scale")) e.scale = std::clamp(*scale, 0.05f, 12.0f);
    if (auto looked = apply_look(e, arguments, ignored); !looked) return std::unexpected(looked.error());
    if (auto rotation = ignored.number(arguments, "rotation")) e.rotation = wrap_rotation(*rotation);
    if (auto angle = ignored.number(arguments, "exit_angle")) e.exit_angle = wrap_direction(*angle);
    if (auto it = arguments.find("anchor"); it != arguments.end()) {
        auto anchor = read_anchor(*it);
        if (!anchor) return std::unexpected(anchor.error());
        e.anchor = *anchor;
    }
    // Negative times become 0; there is no upper limit.
    if (auto secs = ignored.number(arguments, "draw_secs")) e.draw_secs = std::max(*secs, 0.0f);
    if (auto secs = ignored.number(arguments, "pause_secs")) e.pause_secs = std::max(*secs, 0.0f);
    if (auto secs = ignored.number(arguments, "move_secs")) e.move_secs = std::max(*secs, 0.0f);
    // Null drops the item's own camera and leaves the framing automatic, while an object sets one.
    // With x 300 in the same call and a camera of only {"zoom": 2}, the camera looks at x 300.
    if (auto it = arguments.find("camera"); it != arguments.end()) {
        if (it->is_null())
            e.camera.reset();
        else if (it->is_object())
            e.camera = read_camera(*it, e.pos, ignored);
        else  // any other value, true say, asks for a camera of the item's own
            e.camera = model::Camera{e.pos, 1.0f};
    }
    if (auto kind = apply_kind_arguments(e.kind, arguments, ignored); !kind) return std::unexpected(kind.error());
    // The move is needed because notes is a member of a local object, not a local itself, and a
    // plain return would copy the list.
    return std::move(ignored.notes);
}

}  // namespace ovrane::mcp
