#pragma once
// ImGui's fonts: DejaVu Sans at the widget sizes, BMP symbols missing from it
// merged from Symbola, and the symbols above U+FFFF (which ImGui's 16-bit
// characters cannot name) rasterised from Symbola into private-use code
// points. ui_text() rewrites a label to use those code points.
//
// Beyond Latin the atlas carries only the characters that have been shown or
// typed (a whole script, let alone all of CJK, would not fit): texts note
// their characters with want_glyphs(), and the atlas is built again between
// frames with them, DejaVu Sans first and, for what it lacks, the installed
// fonts fontconfig picks (Noto's CJK, Devanagari, Thai...) merged in. ImGui
// cannot shape: those characters show one by one, left to right.
#include <string>
#include <string_view>

#include <imgui.h>

namespace ovrane::gui {

// Sizes in points of the baked widget fonts.
inline constexpr float BODY_FONT_SIZE = 14.0f;
inline constexpr float SMALL_FONT_SIZE = 12.0f;
inline constexpr float LARGE_FONT_SIZE = 18.0f;

// The label with every symbol above U+FFFF that the atlas carries replaced by
// its private-use stand-in; other text unchanged.
std::string ui_text(std::string_view text);

// Builds the current ImGui context's font atlas; call before the first frame.
void build_ui_fonts();

// Notes the characters of a text that is shown or edited; those the atlas
// lacks are added when it is next built. Cheap for text the atlas carries.
void want_glyphs(std::string_view text);

// Whether characters are waiting for the atlas to be built again.
bool ui_glyphs_wanted();

// Between frames: takes the characters typed since the last frame, and
// builds the atlas again when characters are waiting. True when it did (the
// atlas texture must then be loaded again).
bool update_ui_fonts();

// The baked fonts (after build_ui_fonts).
ImFont* body_font();
ImFont* small_font();
ImFont* large_font();

}  // namespace ovrane::gui
