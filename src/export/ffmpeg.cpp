/*
 * Builds the commands that start ffmpeg, ffprobe and ffplay, and turns what those programs print
 * or how they end into values and messages for the user. The two probes run ffprobe at once and
 * read its standard output; the command builders only describe a process and leave running it to
 * the caller. The functions for failures start no process: they work on error text or an exit
 * status that the caller has already collected. No state is kept between calls.
 */
#include "export/ffmpeg.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "platform/fs.hpp"

namespace ovrane::exporting {

namespace {

platform::Command program_command(std::string_view program, std::vector<std::string> args) {
    platform::Command command;
    command.program = std::string(program);
    command.args = std::move(args);
    // ffmpeg reads key presses from its standard input while it works, so by default it gets none.
    command.std_in = platform::StdioNull{};
    // A video cut short by this program's end must not be finished by an
    // ffmpeg left running, nor may ffmpeg linger; and a Ctrl-C on the
    // terminal is this program's to handle, not ffmpeg's.
    command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
    return command;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // Equal sizes are settled first, which keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

platform::Command ffmpeg_command(std::vector<std::string> args) { return program_command(kFfmpegProgram, std::move(args)); }
platform::Command ffprobe_command(std::vector<std::string> args) { return program_command(kFfprobeProgram, std::move(args)); }
platform::Command ffplay_command(std::vector<std::string> args) { return program_command(kFfplayProgram, std::move(args)); }

std::vector<std::string> ffprobe_duration_args(const std::filesystem::path& file) {
    // These options strip the section wrapper and the key, leaving a bare number such as
    // "12.480000" for parse_probe_number; any other layout would be refused there.
    return {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()};
}

// Takes the whole trimmed text or nothing: "12.5" gives 12.5, "N/A" gives nothing. The result may
// be negative, infinite or NaN, so a caller that needs a real length must test for that.
std::optional<float> parse_probe_number(std::string_view text) {
    text = foundation::trim_white_space(text);
    std::string_view body = text;
    bool negative = false;
    // The sign is taken off by hand because from_chars refuses a leading plus.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) return std::nullopt;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return negative ? -INFINITY : INFINITY;
    if (equals_ignoring_case(body, "nan")) return NAN;
    // Only digits, one point and an exponent: from_chars alone would also take
    // hexadecimal and other spellings.
    for (char c : body)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nullopt;
    float value = 0.0f;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    // from_chars stops at the first character it can't use, so "12.5.1" would otherwise pass as
    // 12.5.
    if (result.ptr != body.data() + body.size()) return std::nullopt;
    // Out of range, from_chars leaves value untouched, so the exponent's sign decides: "1e99"
    // becomes infinity and "1e-99" zero.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives zero, as reading a float does.
        bool huge = body.find_first_of("eE") == std::string_view::npos ||
                    body[body.find_first_of("eE") + 1] != '-';
        value = huge ? INFINITY : 0.0f;
    } else if (result.ec != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<float> probe_duration_secs(const std::filesystem::path& file) {
    auto output = platform::run(ffprobe_command(ffprobe_duration_args(file)));
    if (!output) return std::nullopt;
    return parse_probe_number(output->out);
}

bool holds_sound(const std::filesystem::path& file) {
    // "file:" keeps a name that looks like a protocol ("http:...") a file name.
    auto output = platform::run(ffprobe_command({"-v", "error", "-select_streams", "a", "-show_entries",
                                                 "stream=codec_type", "-of", "csv=p=0", "file:" + file.string()}));
    // A failure to run ffprobe counts as no sound.
    return output && output->out.find("audio") != std::string::npos;
}

std::string ffmpeg_error_cause(std::string_view error_output, const std::vector<ShownPath>& paths) {
    std::string_view rest = error_output;
    // Walks the lines from last to first and returns the first one that tells something: "[mp4 @
    // 0x1] bad header", then "Conversion failed!", gives "bad header".
    while (!rest.empty()) {
        if (rest.back() == '\n') rest.remove_suffix(1);
        const auto start = rest.rfind('\n');
        std::string_view line = start == std::string_view::npos ? rest : rest.substr(start + 1);
        rest = start == std::string_view::npos ? std::string_view() : rest.substr(0, start);
        line = foundation::trim_white_space(line);
        if (line.empty() || line == "Conversion failed!" || line.starts_with("Last message repeated")) continue;
        // "[mp4 @ 0x55d0c2a4] message": the tag names an inner part of ffmpeg.
        if (line.front() == '[')
            if (const auto close = line.find("] "); close != std::string_view::npos)
                line = foundation::trim_white_space(line.substr(close + 2));
        std::string cause(line);
        for (const ShownPath& path : paths) {
            // The "file:" form goes first; replacing the bare path first would leave "file:"
            // standing before the shown name.
            for (const std::string& spelling : {"file:" + path.written, path.written}) {
                if (spelling.empty()) continue;
                // The search resumes behind the inserted text, so a shown name that contains the
                // written path can't be replaced again without end.
                for (auto at = cause.find(spelling); at != std::string::npos;
                     at = cause.find(spelling, at + path.shown.size()))
                    cause.replace(at, spelling.size(), path.shown);
            }
        }
        return cause;
    }
    return {};
}

std::optional<std::string> disk_full_failure(std::string_view error_output, const ShownPath& output) {
    // The disk itself is asked only when ffmpeg's text doesn't name the cause.
    if (error_output.find("No space left on device") == std::string_view::npos &&
        !platform::disk_full_at(output.written))
        return std::nullopt;
    return fmt::format("Couldn't write {}: the disk is full.", output.shown);
}

std::string exit_status_cause(const platform::ExitStatus& status) {
    if (const auto* signaled = std::get_if<platform::Signaled>(&status)) {
        // Gives the short name, such as "KILL" for signal 9, or null for an unknown number, which
        // is then printed itself.
        const char* name = ::sigabbrev_np(signaled->signal);
        return name ? fmt::format("It was stopped by signal {}.", name)
                    : fmt::format("It was stopped by signal {}.", signaled->signal);
    }
    if (const auto* exited = std::get_if<platform::Exited>(&status))
        return fmt::format("It ended with status {}.", exited->code);
    return "It took too long.";
}

}  // namespace ovrane::exporting
