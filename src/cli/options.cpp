/*
 * Turns the argument list into either a filled Options record or one of the outcomes that end the
 * reading, and picks the run mode from a finished record. read_options walks the arguments once
 * with a single index and hands number texts to the two parsers. Text that doesn't parse leaves
 * its field empty, just like an option not given, so no error is reported from here.
 */
#include "cli/options.hpp"

#include <cstdlib>
#include <string>

namespace ovrane::cli {

namespace {

// Folds only ASCII A to Z in `text`, whatever the locale; `lower` is compared as it stands and
// must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the text, sign already removed, is a decimal number in the usual
// notation: digits with an optional point (at least one digit on either side)
// and an optional exponent with digits.
bool is_decimal_number(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    // Anything left over refuses the text: "1.5s" stops at index 3 of 4, while "1.5e-3" is read to
    // its end.
    return i == text.size();
}

}  // namespace

std::optional<std::uint32_t> parse_quality(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so `value` is at most 4294967295 before the next step and the
        // 64-bit product can't overflow; "4294967296" is refused at its tenth digit.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<float> parse_seconds(std::string_view text) {
    std::string_view body = text;
    if (body.starts_with('+') || body.starts_with('-')) body.remove_prefix(1);
    bool word = equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity") ||
                equals_ignoring_case(body, "nan");
    // Needed because strtof alone would also take leading spaces, hexadecimal such as "0x10" and a
    // number followed by other text.
    if (!word && !is_decimal_number(body)) return std::nullopt;
    // strtof rounds correctly and turns overflow into infinity and underflow
    // into zero; the text has been checked, so it reads all of it.
    std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

OptionsOutcome read_options(std::span<const std::string> args) {
    Options options;
    std::size_t i = 0;
    // The next argument as the option's value, or nothing when the option
    // is the last argument.
    auto value = [&]() -> std::optional<std::string> {
        // Moves `i` past what was used: one step here, two with a value. A value is taken as it
        // is, even when it starts with "--"; a last option without one gets nothing, which also
        // clears what an earlier occurrence had set.
        if (i + 1 >= args.size()) {
            ++i;
            return std::nullopt;
        }
        i += 2;
        return args[i - 1];
    };
    while (i < args.size()) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") return ShowHelp{};
        if (arg == "-V" || arg == "--version") return ShowVersion{};
        if (arg == "--write-icons") return WriteIcons{i + 1 < args.size() ? args[i + 1] : std::string("icons")};
        if (arg == "--mcp") {
            options.mcp = true;
            ++i;
        } else if (arg == "--job") {
            options.job_id = value();
        } else if (arg == "--still") {
            options.still_target = value();
        } else if (arg == "--shape" || arg == "--shapes") {
            options.shape_word = value();
        } else if (arg == "--export") {
            options.export_target = value();
        } else if (arg == "--quality") {
            auto text = value();
            options.quality = text ? parse_quality(*text) : std::nullopt;
        } else if (arg == "--screenshot") {
            options.screenshot_target = value();
        } else if (arg == "--preview-at") {
            auto text = value();
            options.preview_at = text ? parse_seconds(*text) : std::nullopt;
        } else if (arg.starts_with("--")) {
            ++i;
        } else {
            options.project_path = arg;
            ++i;
        }
    }
    return options;
}

// run_selected_mode dereferences still_target and export_target without a check of its own,
// relying on the tests here.
Mode select_mode(const Options& options) {
    if (options.mcp) return Mode::Mcp;
    if (options.still_target) return Mode::Still;
    if (options.export_target) return Mode::Export;
    return Mode::Editor;
}

}  // namespace ovrane::cli
