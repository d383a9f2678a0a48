#pragma once
// An agent session: one project in memory and the file it is saved to, and
// the one function that answers a JSON-RPC message for it.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/data_dir.hpp"
#include "mcp/call_control.hpp"
#include "model/project.hpp"
#include "model/project_merge.hpp"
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
    // Items that reads of the file gave new ids because an item before them
    // had theirs; the next answer says so.
    std::vector<model::Renumbered> renumbered{};
    // While a tool that changes the project runs, its saves are held back
    // and made once, when it has done its work: so nobody waits on the file
    // while it works, and a call stopped midway has written nothing.
    bool holding_saves = false;
    // Whether the running tool asked for a save while saves were held back.
    bool save_asked = false;
    // The control of the tool call running on the session: long tools link
    // their stop flag and their measure to it. Each call gets a fresh one.
    std::shared_ptr<CallControl> call = std::make_shared<CallControl>();
};

McpSession new_mcp_session(std::optional<std::string> path);

// The reply to one message, or nothing when the message gets none. The
// caller holds the session for the whole call.
std::optional<nlohmann::json> handle_rpc_message(McpSession& session, const nlohmann::json& message);

// Whether the message is a valid "tools/call", and so needs the session
// and may take minutes. Every other message is answered at once without it
// (see next_message_step in mcp/wire.hpp).
bool runs_tool(const nlohmann::json& message);

// The reply to a message that runs no tool (the session is not needed):
// the answer of next_message_step, or nothing.
std::optional<nlohmann::json> handle_quick_message(const nlohmann::json& message);

// Runs a "tools/call" message on the held session under `control`; while it
// runs, a request that carried a progress token gets progress notifications
// through `notify`. The reply as the compact JSON text to send (see
// write_tool_reply); nothing when the call was cancelled (a cancelled
// request gets no reply) or the message has no id.
std::optional<std::string> handle_tool_message(McpSession& session, const nlohmann::json& message,
                                               const std::shared_ptr<CallControl>& control, const Notify& notify);

// The id of the request that a "notifications/cancelled" message cancels,
// or nothing when the message is no such notification (one with an id of
// its own is a request) or names an id no call can have.
std::optional<nlohmann::json> cancelled_request_id(const nlohmann::json& message);

// A request id as a key: 7 and "7" are different ids.
std::string request_key(const nlohmann::json& id);

// Saves the session's project; gives the session a path on its first save.
// The write happens under the file's lock, taken for this write alone. While
// the session holds its saves back, only notes that a save is wanted (a
// session without a file claims its file's name at once, so answers can
// name it).
std::expected<void, std::string> save_project_file(McpSession& session);

// Takes in what someone else wrote to the session's file since the session
// last read or wrote it, as the editor takes in a file changed on disk. A
// file that no longer reads as a project fails with the load's text (the
// session keeps its own project, to save elsewhere); a file that is gone, or
// can't be read at all, leaves the session's project as it is (a write to it
// then says why it can't be made).
std::expected<void, std::string> take_in_file_changes(McpSession& session);

// Whether the write that ends a tool's change is its last step: a cancel
// that comes once it has begun is too late to undo the change, so the call
// answers as if the cancel had not come.
enum class LastStep { No, Yes };

// Writes the change that turned `base` into the session's project to the
// file as it is now: holds the file (only for this), takes in what someone
// else wrote since the session last saw it, makes the same change to that
// (model::carry_change_over) and writes it. Answers what carrying the change
// over came to (where the items went, what it overwrote or dropped), or
// nothing when the file held what the session last saw. A call stopped
// while it waits for the file, or before the write when `last` is
// LastStep::Yes, writes nothing and fails with platform::kStoppedText.
std::expected<std::optional<model::CarryReport>, std::string> write_project_change(McpSession& session,
                                                                                   const model::Project& base,
                                                                                   LastStep last);

// Brings the session and its file to one state: takes in a change made by
// someone else, then saves what the file lacks of the session's project (a
// file that holds it is not written). For tools that change nothing but
// need the file to hold what they work on (a background export reads it).
std::expected<void, std::string> sync_project_file(McpSession& session);

// Whether `path` names the session's own file: the same file once links,
// "." and ".." and the current folder are resolved.
bool names_session_file(const McpSession& session, const std::string& path);

std::expected<model::Project, std::string> load_project_file(const std::string& path);

// Where a session that never got a path saves: "Ovrane" in the Documents
// folder of the home folder (created when missing), or without a home folder
// the private data folder in the temporary folder.
std::filesystem::path agent_projects_folder(const foundation::DataDirPlaces& places);

}  // namespace ovrane::mcp
