#pragma once
// Reading the options and running the one mode they select.
#include <functional>
#include <span>
#include <string>

#include "cli/options.hpp"

namespace ovrane::cli {

// Starts the editor window; the program's entry point supplies it, since the
// editor sits above the command line.
using EditorLauncher = std::function<int(const Options&)>;

// Acts on help, version and icon writing, or runs the MCP server, the still
// mode, the export mode or the editor; answers the process exit status.
int run_selected_mode(std::span<const std::string> args, const EditorLauncher& editor = {});

}  // namespace ovrane::cli
