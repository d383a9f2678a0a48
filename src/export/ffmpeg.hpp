#pragma once
// The ffmpeg programs. ffmpeg, ffprobe and ffplay are outside programs run as
// child processes by name (never through a shell), so the search path decides
// which copy runs; start-up puts the data folder's "ffmpeg" folder first on it,
// so a copy placed there wins over the system's.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace ovrane::exporting {

inline constexpr std::string_view kFfmpegProgram = "ffmpeg";
inline constexpr std::string_view kFfprobeProgram = "ffprobe";
inline constexpr std::string_view kFfplayProgram = "ffplay";

// A command that runs the named program with the arguments. Standard input is
// connected to nothing: ffmpeg otherwise reads key presses from it and would
// swallow bytes meant for this process (the MCP server reads its requests
// there). Output and error are those of this process until the caller
// changes them.
platform::Command ffmpeg_command(std::vector<std::string> args);
platform::Command ffprobe_command(std::vector<std::string> args);
platform::Command ffplay_command(std::vector<std::string> args);

// The arguments that ask ffprobe for a file's duration as a bare number.
std::vector<std::string> ffprobe_duration_args(const std::filesystem::path& file);

// A decimal number as ffprobe prints it ("1.153016"), surrounding white space
// allowed; nothing for anything else ("N/A", empty, trailing words).
std::optional<float> parse_probe_number(std::string_view text);

// Runs ffprobe for the file's duration in seconds. Its exit status is not
// consulted: only whether it started and what it printed. Nothing when it
// cannot be started or the output is not a number.
std::optional<float> probe_duration_secs(const std::filesystem::path& file);

}  // namespace ovrane::exporting
