#pragma once
// Fonts for the text of SVG pictures. An engine draws text only with fonts
// it was given by name and finds none of its own: it gets the program's
// built-in families and, for each family a picture names, fontconfig's
// choice of an installed font, each once per engine.
#include <string>
#include <string_view>
#include <vector>

#include "thorvg/engine.hpp"

namespace ovrane::thorvg {

// The font families an SVG document's text names (font-family attributes
// and style properties), each once and in order, at most a few.
std::vector<std::string> svg_font_families(std::string_view svg);

// Gives the engine the built-in fonts and a font for each of the families,
// those it hasn't had yet. False when the engine takes no fonts: it has no
// entry point for them, or refuses the built-in ones (a build without its
// font loader). Callers make sure one thread uses the library at a time.
bool give_engine_fonts(const ThorvgLibrary& library, const std::vector<std::string>& families);

}  // namespace ovrane::thorvg
