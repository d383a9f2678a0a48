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
// changes them. The program ends when this process ends.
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

// Whether ffprobe finds a sound stream in the file (a picture or a text
// file has none). False when ffprobe can't be started.
bool holds_sound(const std::filesystem::path& file);

// A path as ffmpeg names it in its messages, and as the user knows it.
struct ShownPath {
    std::string written;
    std::string shown;
};

// The line of ffmpeg's error output that says what went wrong: the last one
// that is not blank and not one of its closing remarks ("Conversion
// failed!", "Last message repeated 3 times"), without the "[muxer @ 0x...]"
// tag in front, and with our "file:" spellings of paths (and temporary
// names) replaced by the paths the user knows. Empty when there is none.
std::string ffmpeg_error_cause(std::string_view error_output, const std::vector<ShownPath>& paths);

// "Couldn't write SHOWN: the disk is full." for a writer (ffmpeg, a voice)
// that failed for want of room where it wrote `output`: its error output
// says "No space left on device", or the disk holding the file has next to
// nothing left (ffmpeg then often names only the step that failed, "Error
// initializing output stream"). Nothing when the disk is not the cause.
std::optional<std::string> disk_full_failure(std::string_view error_output, const ShownPath& output);

// How a child that left no message ended, as the cause of a failure: "It was
// stopped by signal KILL." or "It ended with status 3."
std::string exit_status_cause(const platform::ExitStatus& status);

}  // namespace ovrane::exporting
