#pragma once
// The texts the program prints about itself: its name and version, the help
// text and the terminal part of it that the subcommands print after an
// argument error.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/version.hpp"

namespace ovrane::cli {

using foundation::kCommandName;
using foundation::kProgramName;
using foundation::kVersion;

// The terminal commands, one per line, with no line break after the last.
extern const std::string_view TERMINAL_HELP;

// "Ovrane VERSION" and a line break.
std::string version_text();

// The whole help text; agents are pointed to the local service on `port`.
std::string help_text(std::uint16_t port);

// The help of `serve`, whose port is `port` unless --port says otherwise.
std::string serve_help_text(std::uint16_t port);

}  // namespace ovrane::cli
