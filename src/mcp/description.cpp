/*
 * Turns the session's project into the JSON and short phrases an agent reads. One record builder
 * serves both the single-item and the whole-project summary; its callers work out the start time,
 * since that depends on the items before it. Item kinds become JSON in one place, and the short
 * wording of an item is picked from that same JSON, so both use the same type names. Floats pass
 * through one converter on their way into the JSON, so a non-finite value reaches the agent as
 * null. The project is only read here.
 */
#include "mcp/description.hpp"

#include <cmath>
#include <filesystem>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "mcp/item_arguments.hpp"
#include "model/agent_words.hpp"
#include "model/timing.hpp"
#include "platform/memory.hpp"

namespace ovrane::mcp {

using nlohmann::json;

namespace {

json pair_json(model::Pair pair) { return json::array({float_json(pair[0]), float_json(pair[1])}); }

}  // namespace

// The kind is a variant, and each alternative gives an object with its own keys beside "type".
// item_words looks for "text", "name", "template" and "path" in this object, so renaming a key
// here changes its wording as well.
json item_kind_json(const model::Kind& kind) {
    return std::visit(
        [](const auto& k) -> json {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, model::DrawingKind>) {
                return {{"type", "drawing"}, {"name", k.name}};
            } else if constexpr (std::is_same_v<K, model::TextKind>) {
                return {{"type", "text"}, {"text", k.text}, {"size", float_json(k.size)}, {"font", k.font}};
            } else if constexpr (std::is_same_v<K, model::ImageKind>) {
                return {{"type", "image"}, {"path", k.path}};
            } else if constexpr (std::is_same_v<K, model::VectorKind>) {
                // One C++ kind covers two reported types, told apart by the frame count alone: 60
                // frames reads "lottie", 0 reads "svg".
                return {{"type", k.frames > 0.0f ? "lottie" : "svg"}, {"path", k.path}, {"frames", float_json(k.frames)}};
            } else {
                // Starts as an object so that a card without fields gives {} and not null.
                json fields = json::object();
                for (const auto& [key, text] : k.card.fields) fields[key] = text;
                // 90 frames at 30 fps give 3 seconds. When either number is zero or less, the
                // result is 0 and no division takes place.
                const float animation_secs = k.frames > 0.0f && k.fps > 0.0f ? k.frames / k.fps : 0.0f;
                return {{"type", "card"},
                        {"template", k.card.template_key},
                        {"fields", std::move(fields)},
                        {"animate", k.card.animate},
                        {"font", k.card.font},
                        {"width", float_json(k.w)},
                        {"animation_secs", float_json(animation_secs)}};
            }
        },
        kind);
}

namespace {

// The first words of a text, "…" after them when there are more.
std::string first_words(std::string_view text) {
    constexpr std::size_t kWords = 6;
    std::string out;
    std::size_t words = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos) break;
        // The last word may have no blank after it; the search then returns npos, which the
        // minimum brings back to the end of the text.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        // Reached only once a further word has been found, so six words followed by blanks come
        // back without the ellipsis, and a seventh word adds it.
        if (words == kWords) return out + "…";
        if (!out.empty()) out += ' ';
        out += text.substr(start, end - start);
        ++words;
        at = end;
    }
    return out;
}

}  // namespace

std::string item_words(const model::Element& item) {
    const json kind = item_kind_json(item.kind);
    std::string said;
    // Only top-level keys are looked at, so a card with a field called "text" still goes by its
    // template, because its fields sit one level down.
    if (kind.contains("text")) said = first_words(kind["text"].get<std::string>());
    else if (kind.contains("name")) said = kind["name"].get<std::string>();
    else if (kind.contains("template")) said = kind["template"].get<std::string>();
    else if (kind.contains("path")) said = std::filesystem::path(kind["path"].get<std::string>()).filename().string();
    return fmt::format("{} \"{}\"", kind["type"].get<std::string>(), said);
}

namespace {

json narration_json(const std::optional<model::Narration>& narration) {
    if (!narration) return nullptr;
    // The audio is reported only as present or absent; the data itself stays out of the answer.
    return {{"text", narration->text},
            {"model", narration->model},
            {"secs", float_json(narration->secs)},
            {"has_audio", narration->audio.has_value()}};
}

json camera_json(const std::optional<model::Camera>& camera) {
    if (!camera) return nullptr;
    return {{"x", float_json(camera->center[0])}, {"y", float_json(camera->center[1])}, {"zoom", float_json(camera->zoom)}};
}

}  // namespace

json float_json(float value) {
    if (!std::isfinite(value)) return nullptr;
    return static_cast<double>(value);
}

// Two digits per channel, padded with a zero: 255, 128, 5 gives #ff8005.
std::string color_hex(model::Rgb color) { return fmt::format("#{:02x}{:02x}{:02x}", color.r, color.g, color.b); }

namespace {

// The caller supplies the start time because an item alone cannot tell it. An absent narration or
// camera becomes null, so the record has the same keys for each item.
json item_summary(std::size_t index, const model::Element& item, float starts_at) {
    return {{"index", index},
            {"item", item_kind_json(item.kind)},
            {"x", float_json(item.pos[0])},
            {"y", float_json(item.pos[1])},
            {"scale", float_json(item.scale)},
            {"rotation", float_json(item.rotation)},
            {"exit_angle", float_json(item.exit_angle)},
            {"anchor", pair_json(item.anchor)},
            {"approx_size", pair_json(measure_item(item))},
            {"reveal", model::agent_word(item.reveal)},
            {"emphasis", model::agent_word(item.emphasis)},
            {"exit", model::agent_word(item.exit)},
            {"starts_at", float_json(starts_at)},
            {"move_secs", float_json(item.move_secs)},
            {"draw_secs", float_json(item.draw_secs)},
            {"pause_secs", float_json(item.pause_secs)},
            {"narration", narration_json(item.narration)},
            {"camera", camera_json(item.camera)}};
}

}  // namespace

json summarize_item(std::span<const model::Element> items, std::size_t index, const model::Element& item) {
    // The slot of this item begins where the slots before it end.
    const float starts_at = index < items.size() ? model::element_slots(items.first(index + 1))[index].start : 0.0f;
    return item_summary(index, item, starts_at);
}

json summarize_project(const McpSession& session) {
    const model::Project& project = session.project;
    json items = json::array();
    // Every item's slot from one pass, not each from the beginning again.
    const std::vector<model::ElementSlot> slots = model::element_slots(project.elements);
    // Slots and elements are matched by index, so this relies on element_slots returning one slot
    // per element in the same order.
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        items.push_back(item_summary(i, project.elements[i], slots[i].start));
        platform::stop_if_memory_ran_short();
    }
    return {{"path", session.path ? json(*session.path) : json(nullptr)},
            {"title", project.title},
            {"background", color_hex(project.background)},
            {"hand", model::agent_word(project.hand)},
            {"music", project.music ? json(*project.music) : json(nullptr)},
            {"click_to_advance", project.click_to_advance},
            {"shape", model::agent_word(project.shape)},
            {"total_secs", float_json(model::video_length(project))},
            {"items", std::move(items)}};
}

std::optional<std::string> short_video_length_warning(const model::Project& project,
                                                      std::span<const model::VideoShape> shapes) {
    // Wide outputs are passed over, and the first other shape settles the answer, as the length is
    // the same for each shape. With no shapes, or only wide ones, there is no warning.
    for (model::VideoShape shape : shapes) {
        if (shape == model::VideoShape::Wide) continue;
        const float secs = model::video_length(project);
        // A running time that is no number names no length to shorten.
        if (!std::isfinite(secs) || !(secs > 180.0f)) continue;
        // Whole seconds first, so that 239.7 s reads 4:00 and never 3:60.
        const double whole = std::round(static_cast<double>(secs));
        // 200.4 s is rounded to 200, which splits into 3 minutes and 20 seconds and reads 3:20.
        return fmt::format(
            "This video is {:.0f}:{:02.0f}. Shorts and Reels only show videos up to 3:00 to people who don't follow "
            "you, so a shorter cut will reach more viewers.",
            std::floor(whole / 60.0), std::fmod(whole, 60.0));
    }
    return std::nullopt;
}

}  // namespace ovrane::mcp
