/*
 * Builds the texts the program prints about itself by filling its name, its version and the
 * service's port into fixed templates, and hands them back as finished strings for the caller to
 * print.
 */
#include "cli/help.hpp"

#include <fmt/format.h>

namespace ovrane::cli {

// The braces in the --json line are literal text, so this must reach fmt as an argument, as in
// help_text; used as a format string it would be rejected. It views a string literal and so stays
// valid for the whole run.
const std::string_view TERMINAL_HELP =
    "Terminal:\n"
    "  ovrane tools                                   every tool, one per line\n"
    "  ovrane tool NAME [project.strovel] key=value ...  (or: ovrane call ...)\n"
    "                                                        run any tool (same tools agents get over MCP)\n"
    "  ovrane cards                                   card templates and their fields\n"
    "  ovrane card TEMPLATE project.strovel key=value ...\n"
    "                                                        add a card, e.g. card chart talk.strovel "
    "data=@sales.csv\n"
    "  ovrane jobs | job ID [--cancel]                background videos\n"
    "  ovrane status                                  what's ready on this computer\n"
    "  ovrane serve [--port N]                        run the service for agents in this terminal\n"
    "  ovrane service install|uninstall|start|stop|restart|status\n"
    "\n"
    "  Values: key=text, key=42, key=true, key='[\"a\",\"b\"]', key=@file (file contents), key=@- (standard "
    "input).\n"
    "  --json '{...}' passes all arguments at once.";

std::string version_text() { return fmt::format("{} {}\n", kProgramName, kVersion); }

// The placeholders are filled in order: name, version, the address built from the port, then
// TERMINAL_HELP, whose missing last line break the template adds.
std::string help_text(std::uint16_t port) {
    return fmt::format(
        "{} {}\n\nUsage:\n  ovrane [project.strovel]\n  ovrane --mcp [project.strovel]   run as an MCP server on "
        "stdin/stdout\n  ovrane project.strovel --export out.mp4|out.gif|folder [--quality 720|1080|2160] [--shape "
        "wide|tall|square|all]\n  ovrane project.strovel --still out.png [--preview-at SECONDS] [--quality 1080] "
        "[--shape tall]\n  ovrane [project] --screenshot out.png [--preview-at SECONDS]\n  ovrane --write-icons [folder]    "
        "write the icon as PNG files and icon.ico (folder: icons)\n  ovrane --version | --help\n\nAgents: add  "
        "ovrane --mcp  "
        "to the agent, or run the always-on service (ovrane service install) and connect to {}\n\n{}\n",
        kProgramName, kVersion, fmt::format("http://127.0.0.1:{}/mcp", port), TERMINAL_HELP);
}

// Only the address takes the port: with 9000 it ends in :9000/mcp, while each N is printed as the
// letter.
std::string serve_help_text(std::uint16_t port) {
    return fmt::format(
        "Usage: ovrane serve [--port N]\n\nRuns the service for agents in this terminal until Ctrl-C (or ovrane service "
        "stop); agents connect to http://127.0.0.1:{}/mcp\n\n  --port N   listen on port N instead (OVRANE_PORT sets "
        "the usual one)\n",
        port);
}

}  // namespace ovrane::cli
