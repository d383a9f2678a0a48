/*
 * Settles which file an agent's path means and whether it may be written. Relative paths start
 * from session_folder, for reading and writing alike.
 */
#include "mcp/agent_paths.hpp"

#include <system_error>

#include "model/media_paths.hpp"

namespace ovrane::mcp {

namespace fs = std::filesystem;

fs::path session_folder(const McpSession& session) {
    if (session.path) return model::project_folder(*session.path);
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    // An unreadable working folder gives an empty path instead of an exception; joined to it, a
    // relative path stays relative.
    return ec ? fs::path() : here;
}

std::string agent_input_path(const McpSession& session, std::string_view given) {
    return model::resolve_media_path(given, session_folder(session));
}

std::string agent_output_path(const McpSession& session, std::string_view given) {
    const fs::path path(given);
    // An empty name stays empty; joined, it would turn into the folder itself.
    if (given.empty() || path.is_absolute()) return std::string(given);
    return (session_folder(session) / path).lexically_normal().string();
}

std::optional<std::string> agent_output_refused(const McpSession& session, const std::string& out,
                                                exporting::OutputFormat format, bool replace_other) {
    std::optional<fs::path> project_file;
    if (session.path) project_file = *session.path;
    // This check comes first and isn't told of replace_other, so agreeing to overwrite can't lift
    // its refusal.
    if (auto refused = exporting::output_refused(out, session.project, project_file))
        return refused;
    return exporting::output_replace_refused(out, format, replace_other);
}

}  // namespace ovrane::mcp
