/*
 * Carries out the tool calls that add, change, remove, reorder and copy the items of a project. An
 * adding call first settles the item's kind, from a text, a library drawing or an opened file, and
 * then shares one path that appends the item, applies the common arguments, fits text and finds a
 * place. Items are addressed by their position in session.project.elements, so a removal, a move
 * or a copy shifts the indexes of other items. A change is answered as a success only after the
 * project file has been saved, and the answer carries notes on arguments that were not used where
 * such arguments are read.
 */
#include "mcp/item_tools.hpp"

#include <algorithm>
#include <ranges>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "library/drawing.hpp"
#include "mcp/agent_paths.hpp"
#include "mcp/description.hpp"
#include "mcp/item_arguments.hpp"
#include "model/item_ids.hpp"
#include "model/new_element.hpp"
#include "model/placement.hpp"
#include "model/timing.hpp"
#include "platform/guarded_file.hpp"
#include "platform/user_file.hpp"
#include "reframe/text_fit.hpp"
#include "scene/picture_size.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/install.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::mcp {

using nlohmann::json;

namespace {

constexpr float kDefaultTextSize = 56.0f;
constexpr std::string_view kDefaultTextFont = "Clean";
// Only the width of a picture is chosen; its height follows from the file's own proportions.
constexpr float kDefaultPictureWidth = 520.0f;
// Frames per second of a vector animation that doesn't tell its length.
constexpr float kDefaultVectorFps = 30.0f;
// How far a copy lands from the item it copies.
constexpr float kDuplicateOffset = 60.0f;

// Takes an answer that is already complete, so it suits calls whose answer doesn't depend on the
// save. A failed save replaces the answer with the error, but the change stays in the session's
// project.
ToolOutcome saved_or(McpSession& session, json answer) {
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    return answer;
}

// Takes the bytes by value because they are handed on to the probe; the search for left-out
// references has to read them before that.
std::expected<model::Kind, std::string> vector_kind(const std::string& path, std::string bytes, float width,
                                                    std::vector<std::string>& notes) {
    // Installs ThorVG on first need, so the first vector picture can take noticeably longer than
    // later ones.
    if (!thorvg::thorvg_available()) {
        if (auto installed = thorvg::thorvg_install(); !installed) return std::unexpected(installed.error());
    }
    // Said here as an export or a still says it: the picture is added, and
    // drawn without what it can't have.
    for (const thorvg::LeftOutReference& reference : thorvg::references_left_out_of(bytes, path))
        notes.push_back(thorvg::left_out_note(path, reference));
    const auto info = thorvg::probe_vector_bytes(std::move(bytes), path);
    if (!info) return std::unexpected(std::string("ThorVG couldn't open that SVG or Lottie file."));
    // Scales the height with the width: a 200 by 100 file at width 520 becomes 260 high. The lower
    // limit of 1 keeps a file that reports no width from causing a division by zero.
    const float height = info->height * width / std::max(info->width, 1.0f);
    // 60 frames over 2.5 seconds give 24 frames per second. Without both a frame count and a
    // length the default rate is stored.
    const float fps = info->frames > 0.0f && info->duration > 0.0f ? info->frames / info->duration : kDefaultVectorFps;
    return model::VectorKind{path, width, height, info->frames, fps};
}

// Takes over the open file and passes it on, so the size is read from the very file the caller
// opened and the path serves only as its name.
std::expected<model::Kind, std::string> picture_kind(const std::string& path, platform::Fd file, float width) {
    // Refused here with the reason every export would give for leaving it out.
    const auto size = scene::drawable_picture_size(std::move(file), path);
    if (!size) return std::unexpected(fmt::format("Can't open the picture {}: {}", path, size.error()));
    // Pixel sizes are whole numbers and are converted first, so the division keeps its fraction:
    // 1600 by 900 at width 520 gives 292.5.
    const float height = static_cast<float>((*size)[1]) * width / std::max(static_cast<float>((*size)[0]), 1.0f);
    return model::ImageKind{path, width, height};
}

}  // namespace

// The shared last part of the adding tools. The kind arrives finished, and kind_notes holds what
// was learnt while it was being made, such as parts a vector picture will be drawn without.
ToolOutcome add_item_from_arguments(McpSession& session, model::Kind kind, const json& arguments,
                                    const std::vector<std::string>& kind_notes) {
    const auto x = get_number_argument(arguments, "x");
    const auto y = get_number_argument(arguments, "y");
    model::Project& project = session.project;
    // A position counts as chosen only when both coordinates are given. With one of them the item
    // starts at the origin and is placed automatically further down.
    const model::Pair at = x && y ? model::Pair{*x, *y} : model::Pair{0.0f, 0.0f};
    model::Element item = model::new_element(project, std::move(kind), at);
    // Set before the arguments are applied, so a reveal given in the call still wins over the
    // typewriter.
    if (std::holds_alternative<model::TextKind>(item.kind)) item.reveal = model::Reveal::Typewriter;
    project.elements.push_back(std::move(item));
    const std::size_t index = project.elements.size() - 1;
    auto notes = apply_item_arguments(project.elements, index, arguments);
    if (!notes) return std::unexpected(notes.error());
    // Notes about the file or kind come before those about single arguments.
    notes->insert(notes->begin(), kind_notes.begin(), kind_notes.end());
    const model::ElementSizeFn measure = item_measurer();
    // Fitting comes after the arguments, which may change size, scale and font, and before the
    // placement, which measures the item as it then stands. The last value says whether the agent
    // chose the position.
    reframe::fit_text_to_shape(project, index, measure, x && y);
    if (!x || !y) model::place_automatically(project.elements, index, measure);
    // The total is the length of the whole video with the new item in it, not the time of the item
    // alone.
    return saved_or(session, json{{"added_index", index},
                                  {"notes", *notes},
                                  {"total_secs", float_json(model::video_length(project))}});
}

ToolOutcome add_text(McpSession& session, const json& arguments) {
    auto text = get_string_argument(arguments, "text");
    if (!text) return std::unexpected(std::string("text is required"));
    // The other arguments, with the font; the text goes into the item once
    // (it may be tens of megabytes) and is not read again from them.
    json with_font = json::object();
    // Copies every key but the text: {"text": "Hi", "x": 10} becomes {"x": 10}, and the next step
    // adds the font.
    for (const auto& [key, value] : arguments.items())
        if (key != "text") with_font[key] = value;
    // Putting the default font among the arguments sends it through the same check as a font the
    // agent named. A given font of the wrong type is left in, so it still earns its note.
    if (!with_font.contains("font")) with_font["font"] = kDefaultTextFont;
    // The size is read again, and limited to 6 to 400, when the arguments are applied; this value
    // is the one that stands when the call has no usable size.
    const float size = get_number_argument(arguments, "size").value_or(kDefaultTextSize);
    return add_item_from_arguments(session, model::TextKind{std::move(*text), size, std::string(kDefaultTextFont)},
                                   with_font);
}

ToolOutcome add_drawing(McpSession& session, const json& arguments) {
    const auto name = get_string_argument(arguments, "name");
    if (!name) return std::unexpected(std::string("name is required"));
    const library::Drawing* drawing = library::find_drawing_any_case(*name);
    if (!drawing) {
        // Builds the list of names only on failure, so the agent can pick a valid one without
        // another call.
        const auto names = *library::DRAWING_LIBRARY | std::views::transform(&library::Drawing::name);
        return std::unexpected(fmt::format("No drawing called '{}'. Options: {}", *name, fmt::join(names, ", ")));
    }
    // The name is still among the arguments and is looked up a second time there, with the same
    // result.
    return add_item_from_arguments(session, model::DrawingKind{std::string(drawing->name)}, arguments);
}

// The file name decides how the file is opened and the contents decide what it becomes. A name
// with a vector extension is read into memory and goes to ThorVG if the bytes bear it out;
// otherwise the same open file goes to the picture readers.
ToolOutcome add_image(McpSession& session, const json& arguments) {
    const auto given = get_path_argument(arguments);
    if (!given) return std::unexpected(given.error());
    const std::string path = agent_input_path(session, *given);
    // Read here because width is not one of the common item arguments, and the kind needs it to
    // work out the height.
    const float width = get_number_argument(arguments, "width").value_or(kDefaultPictureWidth);
    // Opened once, checked, and read from that open, telling a Lottie json
    // by its contents included: a pipe would hold the call and the project,
    // a device would never end, and a second open by name could meet a file
    // swapped in after the check.
    const bool vector_named = thorvg::has_vector_extension(path);
    auto opened = platform::open_guarded_file(
        path, vector_named ? platform::FileUse::VectorPicture : platform::FileUse::Picture);
    if (!opened) return std::unexpected(fmt::format("Can't open the picture {}: {}", path, opened.error()));
    // Only a placeholder, as an expected must hold something; each branch below assigns the real
    // result.
    std::expected<model::Kind, std::string> kind = std::unexpected(std::string());
    std::vector<std::string> notes;
    if (vector_named) {
        // Reading through get() leaves the ownership with opened, so the file can still be handed
        // to picture_kind when the bytes turn out not to be a vector picture. The size limit is
        // the one that belongs to vector pictures.
        auto bytes = platform::read_opened_user_file(
            opened->get(), static_cast<std::size_t>(platform::max_file_bytes(platform::FileUse::VectorPicture)));
        if (!bytes) return std::unexpected(fmt::format("Can't open the picture {}: {}", path, bytes.error().text));
        if (thorvg::is_vector_picture_bytes(path, *bytes))
            kind = vector_kind(path, std::move(*bytes), width, notes);
        else  // a json that isn't Lottie: whatever the picture readers make of it
            kind = picture_kind(path, std::move(*opened), width);
    } else {
        kind = picture_kind(path, std::move(*opened), width);
    }
    if (!kind) return std::unexpected(kind.error());
    return add_item_from_arguments(session, std::move(*kind), arguments, notes);
}

// Gives agents a way to fetch ThorVG ahead of time; adding a vector picture does the same when it
// is missing. The project is not touched.
ToolOutcome install_thorvg(McpSession&, const json&) {
    auto version = thorvg::thorvg_install();
    if (!version) return std::unexpected(version.error());
    return json{{"thorvg", *version}};
}

ToolOutcome update_element(McpSession& session, const json& arguments) {
    const auto index = get_index_argument(arguments, session.project.elements.size());
    if (!index) return std::unexpected(index.error());
    // Only the keys present in the call change the item; everything else keeps its value.
    auto notes = apply_item_arguments(session.project.elements, *index, arguments);
    if (!notes) return std::unexpected(notes.error());
    // A new text, size or font is fitted to the shape as a new item is.
    if (arguments.contains("text") || arguments.contains("size") || arguments.contains("scale") ||
        arguments.contains("font"))
        reframe::fit_text_to_shape(session.project, *index, item_measurer(), true);
    // Saves directly instead of through saved_or, whose answer would have to be built before the
    // save.
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    // Shown as written, so the answer and the file tell the same item.
    return json{{"updated", *index}, {"item", item_kind_json(session.project.elements[*index].kind)}, {"notes", *notes}};
}

ToolOutcome remove_element(McpSession& session, const json& arguments) {
    auto& elements = session.project.elements;
    const auto index = get_index_argument(arguments, elements.size());
    if (!index) return std::unexpected(index.error());
    // Described before the erase, after which this index belongs to the following item or to none.
    json item = item_kind_json(elements[*index].kind);
    // The items behind it move down by one, so an index the agent noted earlier may now mean
    // another item. The count in the answer is the number left.
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(*index));
    return saved_or(session, json{{"removed", *index}, {"item", std::move(item)}, {"count", elements.size()}});
}

// Both indexes are required. The target is the position in the list once the item has been taken
// out: with A B C D, from 0 to 2 gives B C A D.
ToolOutcome move_element(McpSession& session, const json& arguments) {
    const auto from = get_whole_argument(arguments, "from");
    if (!from) return std::unexpected(whole_argument_missing(arguments, "from"));
    const auto to = get_whole_argument(arguments, "to");
    if (!to) return std::unexpected(whole_argument_missing(arguments, "to"));
    auto& elements = session.project.elements;
    if (*from >= elements.size()) return std::unexpected(fmt::format("No item at index {}.", *from));
    const auto taken = elements.begin() + static_cast<std::ptrdiff_t>(*from);
    // Has to come before the move on the next line, which leaves the element in the list emptied.
    json described = item_kind_json(taken->kind);
    model::Element item = std::move(*taken);
    elements.erase(taken);
    // A target past the end means the last place: with four items, three remain after the erase,
    // so a target of 9 becomes 3. The answer reports this position, not the one asked for.
    const auto destination = static_cast<std::size_t>(std::min<std::uint64_t>(*to, elements.size()));
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(destination), std::move(item));
    return saved_or(session, json{{"moved_to", destination}, {"item", std::move(described)}});
}

ToolOutcome duplicate_element(McpSession& session, const json& arguments) {
    model::Project& project = session.project;
    const auto index = get_index_argument(arguments, project.elements.size());
    if (!index) return std::unexpected(index.error());
    // The copy is made before the insertion, which may move the whole list in memory and would
    // invalidate a reference to the original.
    model::Element copy = model::clone_element(project.elements[*index]);
    // The clone needs an id of its own so that the two items can be told apart.
    copy.id = model::new_item_id(project);
    // A copy of an item at (100, 50) lands at (160, 110), to the right and below. An x or y in the
    // call replaces the shifted value, since the arguments are applied later.
    copy.pos[0] += kDuplicateOffset;
    copy.pos[1] += kDuplicateOffset;
    // The copy goes directly behind the original, so the items after it move up by one.
    const std::size_t at = *index + 1;
    project.elements.insert(project.elements.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
    // Takes the same arguments as an update, so one call can copy an item and change it. They are
    // applied at the new index and leave the original as it was.
    auto notes = apply_item_arguments(project.elements, at, arguments);
    if (!notes) return std::unexpected(notes.error());
    if (auto saved = save_project_file(session); !saved) return std::unexpected(saved.error());
    // The copy as written, with the changes the call made to it.
    return json{{"added_index", at}, {"item", item_kind_json(project.elements[at].kind)}, {"notes", *notes}};
}

}  // namespace ovrane::mcp
