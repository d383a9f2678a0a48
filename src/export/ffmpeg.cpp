#include "export/ffmpeg.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

#include "foundation/unicode.hpp"

namespace ovrane::exporting {

namespace {

platform::Command program_command(std::string_view program, std::vector<std::string> args) {
    platform::Command command;
    command.program = std::string(program);
    command.args = std::move(args);
    command.std_in = platform::StdioNull{};
    return command;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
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
    return {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file.string()};
}

std::optional<float> parse_probe_number(std::string_view text) {
    text = foundation::trim_white_space(text);
    std::string_view body = text;
    bool negative = false;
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
    if (result.ptr != body.data() + body.size()) return std::nullopt;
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

}  // namespace ovrane::exporting
