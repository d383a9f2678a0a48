#pragma once
// Files an agent names in its arguments. An agent over HTTP can't know the
// service's working folder, but it knows its project: a relative path is
// taken from the folder of the session's project file, and answers name
// the absolute path that was used.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "export/file_guard.hpp"
#include "mcp/session.hpp"

namespace ovrane::mcp {

// The folder of the session's project file, or the working folder while the
// session has none.
std::filesystem::path session_folder(const McpSession& session);

// A file the agent gives to read (a picture, music, a hand photo), as the
// absolute path that is used: relative to the session's folder, or, when it
// names a file only in the working folder, that file (as project files of
// earlier versions do).
std::string agent_input_path(const McpSession& session, std::string_view given);

// A file the agent asks to have written (a still, a video), as an absolute
// path relative to the session's folder.
std::string agent_output_path(const McpSession& session, std::string_view given);

// Why an agent may not have `out` written as `format` (see output_refused
// and output_replace_refused): the project file, a file the project uses, a
// device or pipe, a folder where a file goes, or an existing file of another
// kind unless `replace_other` (the agent's overwrite: true). Nothing when it
// may; checked before any work, so a refusal costs nothing.
std::optional<std::string> agent_output_refused(const McpSession& session, const std::string& out,
                                                exporting::OutputFormat format, bool replace_other);

}  // namespace ovrane::mcp
