#pragma once
// An agent session: one project in memory and the file it is saved to, and
// the one function that answers a JSON-RPC message for it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/data_dir.hpp"
#include "model/project.hpp"

namespace ovrane::mcp {

struct McpSession {
    model::Project project{};
    // The file saves go to; once set it is never cleared.
    std::optional<std::string> path{};
};

McpSession new_mcp_session(std::optional<std::string> path);

// The reply to one message, or nothing when the message gets none. The
// caller holds the session for the whole call.
std::optional<nlohmann::json> handle_rpc_message(McpSession& session, const nlohmann::json& message);

// Saves the session's project; gives the session a path on its first save.
std::expected<void, std::string> save_project_file(McpSession& session);

std::expected<model::Project, std::string> load_project_file(const std::string& path);

// Where a session that never got a path saves: "Ovrane" in the Documents
// folder of the home folder (created when missing), or without a home folder
// the private data folder in the temporary folder.
std::filesystem::path agent_projects_folder(const foundation::DataDirPlaces& places);

}  // namespace ovrane::mcp
