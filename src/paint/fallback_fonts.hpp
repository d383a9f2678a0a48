#pragma once
// Fonts installed on the computer that draw what the built-in fonts lack:
// Chinese, Japanese and Korean, Devanagari, Thai and the other scripts of
// Debian's Noto fonts. fontconfig picks one per character, the way the
// desktop does, so they are found wherever a system keeps them. They are far
// too large to build in, so each file is read once per process, the first
// time a character needs it, and shared by every font set.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovrane::paint {

struct FallbackFont {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // The face within a font collection.
    int face_index = 0;
    // The file and face, naming the font across calls.
    std::string key;
};

// The installed font that draws a character; none when no installed scalable
// font has it (it then shows the replacement glyph). Safe from any thread.
std::optional<FallbackFont> fallback_font_for(char32_t c);

// fontconfig's choice of an installed scalable font for a family name ("Open
// Sans", "serif"), as the desktop would draw that family: the closest
// design it has. None when nothing installed is scalable. Safe from any
// thread; each file is read once per process.
std::optional<FallbackFont> installed_family_font(const std::string& family);

}  // namespace ovrane::paint
