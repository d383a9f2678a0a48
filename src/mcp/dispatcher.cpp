#include "mcp/dispatcher.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "mcp/card_tools.hpp"
#include "mcp/director_tools.hpp"
#include "mcp/export_tools.hpp"
#include "mcp/guide.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/item_tools.hpp"
#include "mcp/media_tools.hpp"
#include "mcp/music_fit.hpp"
#include "mcp/option_lists.hpp"
#include "mcp/project_tools.hpp"
#include "mcp/slides.hpp"
#include "mcp/snippet_tools.hpp"
#include "mcp/status.hpp"
#include "model/timing.hpp"

namespace ovrane::mcp {

namespace {

using nlohmann::json;

struct ToolEntry {
    std::string_view name;
    // Null for a tool that this build does not have yet.
    ToolHandler handler = nullptr;
};

// Every tool, in catalogue order: one line per tool.
constexpr std::array<ToolEntry, 41> kTools{{
    {"create_project", create_project},
    {"open_project", open_project},
    {"get_project", get_project},
    {"list_options", list_options},
    {"list_fonts", list_fonts},
    {"add_drawing", add_drawing},
    {"add_text", add_text},
    {"add_image", add_image},
    {"install_thorvg", install_thorvg},
    {"update_element", update_element},
    {"remove_element", remove_element},
    {"move_element", move_element},
    {"set_scene", set_scene},
    {"add_slide", add_slide},
    {"auto_layout", auto_layout},
    {"check_device", check_device},
    {"install_model", install_model},
    {"add_narration", add_narration},
    {"cinematic_guide", cinematic_guide},
    {"review_production", review_production},
    {"auto_direct", auto_direct},
    {"make_music", make_music},
    {"save_project", save_project},
    {"list_templates", list_templates},
    {"create_from_template", create_from_template},
    {"list_snippets", list_snippets},
    {"add_snippet", add_snippet},
    {"list_cards", list_cards},
    {"add_card", add_card},
    {"add_html", add_html},
    {"update_card", update_card},
    {"preview_card", preview_card},
    {"install_card_engine", install_card_engine},
    {"duplicate_element", duplicate_element},
    {"remove_narration", remove_narration},
    {"get_status", get_status_tool},
    {"list_jobs", list_jobs},
    {"job_status", job_status},
    {"cancel_job", cancel_job},
    {"render_frame", render_frame},
    {"export_video", export_video},
}};

const json* find_argument(const json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

ToolOutcome call_tool(McpSession& session, std::string_view name, const json& arguments) {
    for (const ToolEntry& tool : kTools) {
        if (tool.name != name) continue;
        if (!tool.handler)
            return std::unexpected(fmt::format("This build of Ovrane doesn't have the tool {} yet.", name));
        const float length_before = model::video_length(session.project);
        ToolOutcome outcome = tool.handler(session, arguments);
        // Composed music ends with the video: a tool that makes the video
        // longer or shorter has it made again to the new length.
        if (outcome && tool_keeps_music_fitted(name) && model::video_length(session.project) != length_before)
            fit_music_to_video(session);
        return outcome;
    }
    return std::unexpected("Unknown tool " + std::string(name));
}

std::vector<std::string_view> tool_names() {
    std::vector<std::string_view> names;
    for (const ToolEntry& tool : kTools) names.push_back(tool.name);
    return names;
}

std::optional<std::string> get_string_argument(const json& arguments, std::string_view key) {
    const json* value = find_argument(arguments, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<float> get_number_argument(const json& arguments, std::string_view key) {
    const json* value = find_argument(arguments, key);
    if (!value) return std::nullopt;
    return json_float(*value);
}

std::optional<bool> get_flag_argument(const json& arguments, std::string_view key) {
    const json* value = find_argument(arguments, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::uint64_t> get_whole_argument(const json& arguments, std::string_view key) {
    const json* value = find_argument(arguments, key);
    if (!value) return std::nullopt;
    // The parser gives unsigned numbers for digits alone; signed ones come
    // from "-" or from values built in code.
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

std::expected<std::size_t, std::string> get_index_argument(const json& arguments, std::size_t item_count) {
    auto index = get_whole_argument(arguments, "index");
    if (!index) return std::unexpected(std::string("index is required"));
    if (*index >= item_count) return std::unexpected(fmt::format("No item at index {}.", *index));
    return static_cast<std::size_t>(*index);
}

std::expected<std::string, std::string> get_path_argument(const json& arguments) {
    auto path = get_string_argument(arguments, "path");
    if (!path) return std::unexpected(std::string("path is required"));
    return std::move(*path);
}

}  // namespace ovrane::mcp
