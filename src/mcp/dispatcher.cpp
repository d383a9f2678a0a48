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
#include "mcp/unknown_arguments.hpp"
#include "model/timing.hpp"

namespace ovrane::mcp {

namespace {

using nlohmann::json;

// What a tool does with the project file.
enum class Saves {
    // Leaves the project and its file alone.
    No,
    // Changes the project and saves it: the whole run holds the file, so the
    // change is made to the file's latest state and no one writes between.
    Changes,
    // Saves before it starts although it changes nothing, then runs long
    // (renders): it brings session and file together itself, without holding
    // the file for the render.
    First,
    // Starts a new project at a path: nothing of the file there is kept, so
    // only its save takes the lock.
    New,
};

struct ToolEntry {
    std::string_view name;
    // Null for a tool that this build does not have yet.
    ToolHandler handler = nullptr;
    Saves saves = Saves::No;
};

// Every tool, in catalogue order: one line per tool.
constexpr std::array<ToolEntry, 41> kTools{{
    {"create_project", create_project, Saves::New},
    {"open_project", open_project, Saves::No},
    {"get_project", get_project, Saves::No},
    {"list_options", list_options, Saves::No},
    {"list_fonts", list_fonts, Saves::No},
    {"add_drawing", add_drawing, Saves::Changes},
    {"add_text", add_text, Saves::Changes},
    {"add_image", add_image, Saves::Changes},
    {"install_thorvg", install_thorvg, Saves::No},
    {"update_element", update_element, Saves::Changes},
    {"remove_element", remove_element, Saves::Changes},
    {"move_element", move_element, Saves::Changes},
    {"set_scene", set_scene, Saves::Changes},
    {"add_slide", add_slide, Saves::Changes},
    {"auto_layout", auto_layout, Saves::Changes},
    {"check_device", check_device, Saves::No},
    {"install_model", install_model, Saves::No},
    {"add_narration", add_narration, Saves::Changes},
    {"cinematic_guide", cinematic_guide, Saves::No},
    {"review_production", review_production, Saves::No},
    {"auto_direct", auto_direct, Saves::Changes},
    {"make_music", make_music, Saves::Changes},
    {"save_project", save_project, Saves::Changes},
    {"list_templates", list_templates, Saves::No},
    {"create_from_template", create_from_template, Saves::Changes},
    {"list_snippets", list_snippets, Saves::No},
    {"add_snippet", add_snippet, Saves::Changes},
    {"list_cards", list_cards, Saves::No},
    {"add_card", add_card, Saves::Changes},
    {"add_html", add_html, Saves::Changes},
    {"update_card", update_card, Saves::Changes},
    {"preview_card", preview_card, Saves::No},
    {"install_card_engine", install_card_engine, Saves::No},
    {"duplicate_element", duplicate_element, Saves::Changes},
    {"remove_narration", remove_narration, Saves::Changes},
    {"get_status", get_status_tool, Saves::No},
    {"list_jobs", list_jobs, Saves::No},
    {"job_status", job_status, Saves::No},
    {"cancel_job", cancel_job, Saves::No},
    {"render_frame", render_frame, Saves::First},
    {"export_video", export_video, Saves::First},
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
        struct LetGo {
            McpSession& session;
            ~LetGo() { let_go_of_project_file(session); }
        } let_go{session};
        // Saving under another name writes the session's project there and
        // takes nothing from the file it leaves, which may no longer even be
        // a project.
        const bool saving_elsewhere = name == "save_project" && get_string_argument(arguments, "path");
        if (tool.saves == Saves::Changes && !saving_elsewhere)
            if (auto held = hold_project_file(session); !held) return std::unexpected(held.error());
        const float length_before = model::video_length(session.project);
        // A call stopped midway (cancelled, or the server ending) fails
        // without saving, and its half-made change goes with it.
        const model::Project before = tool.saves == Saves::No ? model::Project{} : session.project;
        ToolOutcome outcome = tool.handler(session, arguments);
        if (!outcome && session.call->stopped()) {
            if (tool.saves != Saves::No) session.project = before;
            return std::unexpected(std::string(kCancelledText));
        }
        // Composed music ends with the video: a tool that makes the video
        // longer or shorter has it made again to the new length.
        if (outcome && tool_keeps_music_fitted(name) && model::video_length(session.project) != length_before)
            fit_music_to_video(session);
        add_outcome_notes(outcome, unknown_argument_notes(name, arguments, session.project));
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

std::string whole_argument_missing(const json& arguments, std::string_view key) {
    if (!find_argument(arguments, key)) return fmt::format("{} is required", key);
    return fmt::format("{} must be a whole number of 0 or more", key);
}

std::expected<std::size_t, std::string> get_index_argument(const json& arguments, std::size_t item_count) {
    auto index = get_whole_argument(arguments, "index");
    if (!index) return std::unexpected(whole_argument_missing(arguments, "index"));
    if (*index >= item_count) return std::unexpected(fmt::format("No item at index {}.", *index));
    return static_cast<std::size_t>(*index);
}

std::expected<std::string, std::string> get_path_argument(const json& arguments) {
    auto path = get_string_argument(arguments, "path");
    if (!path) return std::unexpected(std::string("path is required"));
    return std::move(*path);
}

}  // namespace ovrane::mcp
