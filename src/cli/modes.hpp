#pragma once
// Reading the options and running the one mode they select.
#include <span>
#include <string>

namespace ovrane::cli {

// Acts on help, version and icon writing, or runs the MCP server, the still
// mode, the export mode or the editor; answers the process exit status.
int run_selected_mode(std::span<const std::string> args);

}  // namespace ovrane::cli
