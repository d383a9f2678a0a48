#pragma once
// A card's look taken from its board item: the font family list (with the
// font file embedded when the card names one) and the accent colours that
// follow from the item's ink.
#include "model/element.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovrane::cards {

struct CardTheme {
    std::string font_family;    // value of "--font"
    std::string font_face_css;  // one "@font-face" rule embedding the font, or empty
    model::Rgb ink{};
    bool operator==(const CardTheme&) const = default;
};

inline constexpr std::string_view DEFAULT_CARD_FONTS = "'Inter','Segoe UI',Roboto,'Helvetica Neue',Arial,sans-serif";

// Finds the file of a font family by name: the downloaded or installed file,
// else a download attempt; none when there is no file to be had.
using FontFileLookup = std::function<std::optional<std::filesystem::path>(const std::string& family)>;

// The theme for an item's ink and a card's font name. Preset names give fixed
// family lists; any other name is embedded from the file `find_file` gives,
// and left to the browser's fallback when there is none or it cannot be read.
CardTheme card_font_css(model::Rgb ink, std::string_view font_name, const FontFileLookup& find_file);

// The same with the program's own font files: the downloaded or installed
// file of the family, else a download of it (which blocks while it runs).
CardTheme card_font_css(model::Rgb ink, std::string_view font_name);

// The ink's luma in 32-bit floats: (R x 0.3 + G x 0.59) + B x 0.11.
float card_ink_luma(model::Rgb ink);

// The six accent colours ("--c1" to "--c6"): one set for dark ink (luma 140 or
// less), another for light ink on a dark board.
std::array<std::string_view, 6> card_palette(model::Rgb ink);

}  // namespace ovrane::cards
