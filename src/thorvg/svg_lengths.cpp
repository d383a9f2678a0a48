/*
 * Turns the text of SVG lengths, percentages and font sizes into numbers. `first_number` splits
 * off the first item's value and unit, and the public functions differ in which units they accept
 * and what they scale them by. `svg_font_size` tries keywords first, then hands the text to the
 * other two with the parent's size as the base. Text that can't be read gives nothing, so the
 * fallback is the caller's choice.
 */
#include "thorvg/svg_lengths.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "foundation/unicode.hpp"

namespace ovrane::thorvg {

namespace {

// Only `a` is lowered, and only its ASCII letters, so `b` must be given in lower case.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char lower = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (lower != b[i]) return false;
    }
    return true;
}

// `unit` is a view into the text that was parsed and is valid only as long as that text.
struct Number {
    double value = 0.0;
    std::string_view unit{};
};

// The value's first number and the unit written after it, a list's other
// members left off.
std::optional<Number> first_number(std::string_view value) {
    std::string_view text = foundation::trim_ascii_blank(value);
    // Cuts at the first separator: "10,20" leaves "10". A unit after a blank is cut off too, so
    // "10 px" reads as a plain 10.
    const std::size_t end = text.find_first_of(" \t\n\r\f,");
    text = text.substr(0, end);
    bool negative = false;
    // `from_chars` takes no leading plus, so the sign is read by hand. A second sign is then
    // refused, or "+-5" would pass as -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    double number = 0.0;
    // Parsing stops where the number does: "1.5em" gives 1.5 and leaves "em" as the unit.
    // `from_chars` also reads "inf" and "nan", which the finite test refuses.
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || !std::isfinite(number)) return std::nullopt;
    return Number{negative ? -number : number, text.substr(static_cast<std::size_t>(rest - text.data()))};
}

}  // namespace

std::optional<double> svg_length(std::string_view value, double font_size) {
    const auto number = first_number(value);
    if (!number) return std::nullopt;
    // User units per unit, at 96 to the inch: "30pt" gives 30 * 96 / 72 = 40. The names are in
    // lower case for `same_letters`, and the empty one stands for a plain number.
    constexpr std::array<std::pair<std::string_view, double>, 8> kUnits{{{"", 1.0},
                                                                         {"px", 1.0},
                                                                         {"pt", 96.0 / 72.0},
                                                                         {"pc", 16.0},
                                                                         {"in", 96.0},
                                                                         {"cm", 96.0 / 2.54},
                                                                         {"mm", 96.0 / 25.4},
                                                                         {"q", 96.0 / 101.6}}};
    for (const auto& [unit, scale] : kUnits)
        if (same_letters(number->unit, unit)) return number->value * scale;
    // These depend on the font, so they can't be in the table: at a font size of 16, "2em" gives
    // 32 and "2ex" gives 16.
    if (same_letters(number->unit, "em")) return number->value * font_size;
    if (same_letters(number->unit, "ex")) return number->value * font_size / 2.0;
    return std::nullopt;
}

std::optional<double> svg_percentage(std::string_view value) {
    const auto number = first_number(value);
    // The unit must be exactly "%", so "50%x" and a plain "50" both give nothing.
    if (!number || number->unit != "%") return std::nullopt;
    return number->value;
}

std::optional<double> svg_font_size(std::string_view value, double parent) {
    const std::string_view text = foundation::trim_ascii_blank(value);
    constexpr double kMedium = kDefaultFontSize;
    // Steps from medium: "large" is 16 * 1.2 = 19.2, and "small" is 16 / 1.2, about 13.33. The
    // parent's size plays no part in these.
    constexpr std::array<std::pair<std::string_view, int>, 7> kKeywords{
        {{"xx-small", -3}, {"x-small", -2}, {"small", -1}, {"medium", 0}, {"large", 1}, {"x-large", 2},
         {"xx-large", 3}}};
    for (const auto& [keyword, step] : kKeywords)
        if (same_letters(text, keyword)) return kMedium * std::pow(1.2, step);
    if (same_letters(text, "larger")) return parent * 1.2;
    if (same_letters(text, "smaller")) return parent / 1.2;
    if (same_letters(text, "inherit")) return parent;
    std::optional<double> size;
    // An em counts from the parent here, as the element's own size is what is being found: with a
    // parent of 20, "150%" and "1.5em" both give 30.
    if (const auto percent = svg_percentage(text)) size = parent * *percent / 100.0;
    else size = svg_length(text, parent);
    // Zero is a valid size and is passed on; only negative ones are refused.
    if (!size || *size < 0.0) return std::nullopt;
    return size;
}

}  // namespace ovrane::thorvg
