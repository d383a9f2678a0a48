#pragma once
// An agent session: one project in memory and the file it is saved to, and
// the one function that answers a JSON-RPC message for it.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/data_dir.hpp"
#include "mcp/call_control.hpp"
#include "model/project.hpp"
#include "platform/shared_file.hpp"

namespace ovrane::mcp {

// What a session last read from or wrote to a project file.
struct SeenFile {
    std::string path{};
    // None when there was no file at the path.
    std::optional<platform::FileStamp> stamp{};
};

struct McpSession {
    model::Project project{};
    // The file saves go to; once set it is never cleared.
    std::optional<std::string> path{};
    // Another session, process or the editor may write the same file: what
    // this one last saw there tells whether its project is still the file's.
    std::optional<SeenFile> seen{};
    // Held while a tool that changes the project runs, so that nobody writes
    // the file between the session taking in its state and saving its change.
    platform::FileLock lock{};
    // The control of the tool call running on the session: long tools link
    // their stop flag and their measure to it. Each call gets a fresh one.
    std::shared_ptr<CallControl> call = std::make_shared<CallControl>();
};

McpSession new_mcp_session(std::optional<std::string> path);

// The reply to one message, or nothing when the message gets none. The
// caller holds the session for the whole call.
std::optional<nlohmann::json> handle_rpc_message(McpSession& session, const nlohmann::json& message);

// Whether the message runs a tool ("tools/call"), and so needs the session
// and may take minutes. Every other message is answered at once without it.
bool runs_tool(const nlohmann::json& message);

// The reply to a message that runs no tool: the session is not needed.
std::optional<nlohmann::json> handle_quick_message(const nlohmann::json& message);

// Runs a "tools/call" message on the held session under `control`; while it
// runs, a request that carried a progress token gets progress notifications
// through `notify`. Nothing when the call was cancelled (a cancelled request
// gets no reply) or the message has no id.
std::optional<nlohmann::json> handle_tool_message(McpSession& session, const nlohmann::json& message,
                                                  const std::shared_ptr<CallControl>& control, const Notify& notify);

// The id of the request that a "notifications/cancelled" message cancels,
// or nothing when the message is no such notification.
std::optional<nlohmann::json> cancelled_request_id(const nlohmann::json& message);

// A request id as a key: 7 and "7" are different ids.
std::string request_key(const nlohmann::json& id);

// Saves the session's project; gives the session a path on its first save.
// The write happens under the file's lock: the one the session holds for its
// path, or one taken for this write alone.
std::expected<void, std::string> save_project_file(McpSession& session);

// Before a change: locks the session's file (until let_go_of_project_file)
// and, when someone else wrote it since the session last read or wrote it,
// takes its project in place of the session's own, as the editor does with a
// file changed on disk. A file that can no longer be read as a project fails
// with the load's text, so the change is not saved over it. When the lock
// can't be had (no folder, no permission), the file could not be saved
// either; the change then goes ahead, and the save reports why.
std::expected<void, std::string> hold_project_file(McpSession& session);
void let_go_of_project_file(McpSession& session);

// Brings the session and its file to one state without holding the file any
// longer: takes in a change made by someone else, then saves. For tools that
// save before a long run that changes nothing.
std::expected<void, std::string> sync_project_file(McpSession& session);

std::expected<model::Project, std::string> load_project_file(const std::string& path);

// Where a session that never got a path saves: "Ovrane" in the Documents
// folder of the home folder (created when missing), or without a home folder
// the private data folder in the temporary folder.
std::filesystem::path agent_projects_folder(const foundation::DataDirPlaces& places);

}  // namespace ovrane::mcp
