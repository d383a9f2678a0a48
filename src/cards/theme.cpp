/*
 * Turns a card's ink and font name into CSS text: a quoted family list, an inlined font file where
 * one can be read, and accent colours picked by the ink's brightness. The shorter card_font_css
 * supplies a file lookup and leaves the rest to the longer one, whose early returns all give a
 * usable theme.
 */
#include "cards/theme.hpp"

#include "fonts/font_files.hpp"
#include "fonts/web_fonts.hpp"
#include "foundation/base64.hpp"
#include "foundation/unicode.hpp"

namespace ovrane::cards {

CardTheme card_font_css(model::Rgb ink, std::string_view font_name, const FontFileLookup& find_file) {
    CardTheme theme;
    theme.ink = ink;
    const std::string_view name = foundation::trim_white_space(font_name);
    if (name.empty() || name == "Clean") {
        theme.font_family = DEFAULT_CARD_FONTS;
        return theme;
    }
    if (name == "Typewriter") {
        theme.font_family = "'Courier Prime','Courier New',monospace";
        return theme;
    }
    if (name == "Handwriting (pen)") {
        theme.font_family = "'Segoe Print','Bradley Hand','Comic Neue',cursive";
        return theme;
    }
    // Apostrophes and backslashes would end or escape the quoted CSS name.
    std::string css_name;
    for (char c : name)
        if (c != '\'' && c != '\\') css_name.push_back(c);
    // Set before the file lookup, so the returns below keep this list. "O'Neil" becomes 'ONeil'
    // followed by the default fonts.
    theme.font_family = "'" + css_name + "'," + std::string(DEFAULT_CARD_FONTS);

    std::optional<std::filesystem::path> file;
    // The lookup gets the trimmed name with its apostrophes, not the CSS form. An empty function
    // would throw if called.
    if (find_file) file = find_file(std::string(name));
    if (!file) return theme;
    std::optional<std::string> bytes = fonts::read_font_file(*file);
    if (!bytes) return theme;
    theme.font_face_css = "@font-face{font-family:'" + css_name + "';src:url(data:font/ttf;base64," +
                          foundation::base64_encode(*bytes) + ")}";
    return theme;
}

CardTheme card_font_css(model::Rgb ink, std::string_view font_name) {
    return card_font_css(ink, font_name, [](const std::string& family) -> std::optional<std::filesystem::path> {
        if (auto found = fonts::find_font_file(family)) return found;
        if (auto downloaded = fonts::google_font_download(family)) return *downloaded;
        return std::nullopt;
    });
}

float card_ink_luma(model::Rgb ink) {
    const float r = ink.r, g = ink.g, b = ink.b;
    const float rg = r * 0.3f + g * 0.59f;
    return rg + b * 0.11f;
}

std::array<std::string_view, 6> card_palette(model::Rgb ink) {
    // Ink 200, 100, 50 has luma 60 + 59 + 5.5 = 124.5 and takes the second set.
    if (card_ink_luma(ink) > 140.0f) return {"#ff8a5b", "#5bc0eb", "#fde74c", "#9bc53d", "#c3a6ff", "#ff6b81"};
    return {"#e4572e", "#2e86ab", "#f3a712", "#3bb273", "#7768ae", "#d1495b"};
}

}  // namespace ovrane::cards
