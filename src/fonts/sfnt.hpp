#pragma once
// Telling a font file that the painting layer can install from anything else
// that may have landed where a font was expected.
#include <string_view>

namespace ovrane::fonts {

// True for at least 13 bytes that start with an sfnt signature: 00 01 00 00
// (TrueType), "OTTO" (OpenType with CFF outlines) or "true" (Apple
// TrueType). Web font containers, font collections and saved error pages
// are refused.
bool is_sfnt_font(std::string_view bytes);

}  // namespace ovrane::fonts
