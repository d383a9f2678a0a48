// Symbols above U+FFFF reach ImGui's 16-bit characters through private-use
// stand-ins drawn from Symbola; BMP symbols DejaVu lacks are merged.
#include <gtest/gtest.h>

#include <string>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/harness.hpp"

namespace {

using namespace ovrane;

TEST(UiText, WideSymbolsBecomePrivateUseGlyphsOfTheAtlas) {
    gui::Harness harness;
    const std::string mapped = gui::ui_text("🎬 Director");
    EXPECT_EQ(mapped.substr(3), " Director");
    EXPECT_EQ(mapped.substr(0, 3), "\xEE\x80\x83") << "U+E003: the fourth symbol of the table";
    EXPECT_EQ(gui::ui_text("plain ⏸ text"), "plain ⏸ text");
    EXPECT_EQ(gui::ui_text("🙂 unknown"), "🙂 unknown") << "symbols the atlas lacks stay as they are";
    for (ImFont* font : {gui::body_font(), gui::small_font(), gui::large_font()}) {
        ASSERT_NE(font, nullptr);
        const ImFontGlyph* clapper = font->FindGlyphNoFallback(ImWchar(0xE003));
        ASSERT_NE(clapper, nullptr);
        EXPECT_GT(clapper->X1 - clapper->X0, 4.0f);
        EXPECT_GT(clapper->Y1, clapper->Y0);
        EXPECT_LE(clapper->Y1, font->FontSize * 1.3f) << "the symbol sits on the text line";
        EXPECT_NE(font->FindGlyphNoFallback(ImWchar(0x23F8)), nullptr) << "⏸ merged from Symbola";
        EXPECT_NE(font->FindGlyphNoFallback(ImWchar(0x2716)), nullptr) << "✖ merged from Symbola";
    }
}

}  // namespace
