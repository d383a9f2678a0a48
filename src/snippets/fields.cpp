/*
 * Looks up form fields as text or lines and shapes phrases for spoken sentences. Line lookup goes
 * through text lookup, so both fall back to the examples in the same way. The results are copies,
 * except that the view with its full stops removed still points into the caller's text.
 */
#include "snippets/fields.hpp"

#include <array>

#include "foundation/unicode.hpp"

namespace ovrane::snippets {

std::string get_field_text(const FieldValues& values, std::string_view key) {
    // A key that is present but blank gives empty text, not the example, so a field can be cleared
    // on purpose.
    if (auto it = values.map.find(std::string(key)); it != values.map.end()) {
        return std::string(foundation::trim_white_space(it->second));
    }
    for (const model::CardField& field : values.fields) {
        if (field.key == key) return std::string(field.example);
    }
    return {};
}

std::vector<std::string> get_field_lines(const FieldValues& values, std::string_view key) {
    const std::string text = get_field_text(values, key);
    std::vector<std::string> lines;
    // Views into `text`, which must stay alive through the loop; each kept line is copied out.
    // "a\r\n\n b" gives "a" and "b".
    std::string_view rest = text;
    while (true) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        line = foundation::trim_white_space(line);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view without_trailing_full_stops(std::string_view text) {
    while (text.ends_with('.')) text.remove_suffix(1);
    return text;
}

std::string tidy_spoken_line(std::string_view text) {
    const std::string_view line = without_trailing_full_stops(foundation::trim_white_space(text));
    std::size_t pos = 0;
    const char32_t first = foundation::decode_utf8(line, pos);
    const std::size_t first_end = pos;
    // An empty or one-character text has no second character to judge by and keeps its case.
    if (pos >= line.size()) return std::string(line);
    const char32_t second = foundation::decode_utf8(line, pos);
    if (!foundation::is_lowercase(second) || !foundation::is_alphabetic(second)) return std::string(line);
    std::string first_text;
    foundation::append_utf8(first_text, first);
    // Rebuilt rather than changed in place, since the lower-case form may take a different number
    // of bytes.
    return foundation::to_lower_full(first_text) + std::string(line.substr(first_end));
}

std::string_view ordinal_word(std::size_t number) {
    static constexpr std::array<std::string_view, 5> kWords = {"First", "Second", "Third", "Fourth", "Fifth"};
    return number >= 1 && number <= kWords.size() ? kWords[number - 1] : "Next";
}

}  // namespace ovrane::snippets
