// Stand-in until the full catalogue with descriptions and schemas is merged.
#include "mcp/catalogue.hpp"

#include <array>
#include <string_view>

namespace ovrane::mcp {

nlohmann::json build_tool_catalogue() {
    static constexpr std::array<std::string_view, 41> kNames{
        "create_project", "open_project",   "get_project",       "list_options",       "list_fonts",
        "add_drawing",    "add_text",       "add_image",         "install_thorvg",     "update_element",
        "remove_element", "move_element",   "set_scene",         "add_slide",          "auto_layout",
        "check_device",   "install_model",  "add_narration",     "cinematic_guide",    "review_production",
        "auto_direct",    "make_music",     "save_project",      "list_templates",     "create_from_template",
        "list_snippets",  "add_snippet",    "list_cards",        "add_card",           "add_html",
        "update_card",    "preview_card",   "install_card_engine", "duplicate_element", "remove_narration",
        "get_status",     "list_jobs",      "job_status",        "cancel_job",         "render_frame",
        "export_video"};
    nlohmann::json tools = nlohmann::json::array();
    for (std::string_view name : kNames)
        tools.push_back({{"name", name}, {"description", "A tool."}, {"inputSchema", {{"type", "object"}}}});
    return tools;
}

}  // namespace ovrane::mcp
