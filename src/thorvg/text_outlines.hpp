#pragma once
// SVG words as shapes, for an engine that draws no text of its own (a build
// without its font loader): each glyph's outline, read from the font the
// program would draw that family with, placed as a text element places it.
// Advances and kerning only, no shaping.
#include <optional>
#include <string>
#include <vector>

namespace ovrane::thorvg {

enum class TextAnchor { Start, Middle, End };

// One run of a text element's words with the facts that place it, in user
// units: those of the element or span it is the content of, as that one
// has them from its own attributes and the elements around it.
struct TextRun {
    std::string words{};
    std::optional<double> x{};  // a new line of text starts here
    std::optional<double> y{};
    double dx = 0.0;
    double dy = 0.0;
    double font_size = 16.0;
    std::string family{};  // a font-family value: names, quoted or not, by commas
    TextAnchor anchor = TextAnchor::Start;  // of a line this run starts
};

// The path data ("M.. L.. Q.. C.. Z") of each run's glyphs, in user units,
// one per run in order (empty for a run with nothing to draw). Runs follow
// on where the one before ended unless they give x or y; each line of text
// (from one x to the next) is moved by its advance as the anchor of the run
// that starts it says.
std::vector<std::string> text_outline_paths(const std::vector<TextRun>& runs);

}  // namespace ovrane::thorvg
