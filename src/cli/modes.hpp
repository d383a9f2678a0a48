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

// Whether the run these arguments select paints frame after frame or serves
// for a long time (the editor, a still, an export or background job, the MCP
// server, the local service), and so gains from the allocator's settings the
// program restarts with. Help, version, icon writing and the terminal
// subcommands answer in a moment; they run as started, without the restart
// that would about double their start-up. Reads the arguments only.
bool gains_from_allocator_settings(std::span<const std::string> args);

}  // namespace ovrane::cli
