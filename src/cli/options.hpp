#pragma once
// The command-line options of the run modes: read left to right, the later
// occurrence of an option winning, help, version and icon writing acting at
// once.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ovrane::cli {

struct Options {
    std::optional<std::string> project_path{};
    bool mcp = false;
    std::optional<std::string> job_id{};
    std::optional<std::string> still_target{};
    std::optional<std::string> shape_word{};
    std::optional<std::string> export_target{};
    std::optional<std::uint32_t> quality{};
    std::optional<std::string> screenshot_target{};
    std::optional<float> preview_at{};
    bool operator==(const Options&) const = default;
};

// Options that end the reading as soon as they are met.
struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};
struct ShowVersion {
    bool operator==(const ShowVersion&) const = default;
};
struct WriteIcons {
    std::string folder{};
    bool operator==(const WriteIcons&) const = default;
};

using OptionsOutcome = std::variant<Options, ShowHelp, ShowVersion, WriteIcons>;

// Reads every argument after the program name.
OptionsOutcome read_options(std::span<const std::string> args);

// A decimal unsigned 32-bit number with an optional leading "+".
std::optional<std::uint32_t> parse_quality(std::string_view text);

// A 32-bit float: optional sign, digits with an optional decimal point and
// exponent, or inf, infinity and nan in any letter case.
std::optional<float> parse_seconds(std::string_view text);

// The mode the options select, in order of priority.
enum class Mode { Mcp, Still, Export, Editor };
Mode select_mode(const Options& options);

}  // namespace ovrane::cli
