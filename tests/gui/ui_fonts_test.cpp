// Symbols above U+FFFF reach ImGui's 16-bit characters through private-use
// stand-ins drawn from Symbola; BMP symbols DejaVu lacks are merged. Other
// scripts join the atlas as they are typed or shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/harness.hpp"
#include "gui/text_fields.hpp"
#include "support/ink_masks.hpp"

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

// Which pixels of a widget's box differ from the colour at its right end
// (the field's fill, past any text).
std::vector<bool> ink_of(const gui::Harness& harness, std::string_view label) {
    std::vector<bool> ink;
    const gui::WidgetRecord* w = harness.find(label);
    if (!w) return ink;
    const auto pixels = harness.rasterise();
    const auto at = [&](int x, int y) { return &pixels[(std::size_t(y) * std::size_t(harness.width) + std::size_t(x)) * 4]; };
    const int x0 = int(w->rect[0]) + 2, x1 = int(w->rect[2]) - 2, y0 = int(w->rect[1]) + 2, y1 = int(w->rect[3]) - 2;
    const std::uint8_t* fill = at(x1 - 2, (y0 + y1) / 2);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = at(x, y);
            ink.push_back(std::abs(p[0] - fill[0]) + std::abs(p[1] - fill[1]) + std::abs(p[2] - fill[2]) > 120);
        }
    return ink;
}

// Scripts beyond Latin come from the installed fonts fontconfig picks for
// them (fields cannot shape: the characters show one by one, unjoined).
TEST(UiText, TypedScriptsShowAsGlyphsInAField) {
    struct Case {
        const char* name;
        std::string typed;
        std::string marks;  // what ImGui shows for characters its atlas lacks
        ImWchar sample;
        float least_height;  // of the sample, against a capital H
    };
    const std::vector<Case> cases = {
        {"Cyrillic", "Жизнь", "?????", 0x0416, 0.8f},
        {"CJK", "日本語", "???", 0x65E5, 0.8f},
        {"Devanagari", "नमस्ते", "??????", 0x0928, 0.6f},
        {"Thai", "สวัสดี", "??????", 0x0E2A, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::Harness harness(600.0f, 200.0f);
        std::string typed, marks = c.marks;
        gui::AppCallbacks app;
        app.update = [&](gui::Ui& ui) {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 200.0f));
            ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration);
            gui::text_line(ui, "##typed", typed, "", 300.0f);
            gui::text_line(ui, "##marks", marks, "", 300.0f);
            ImGui::End();
        };
        harness.frame(app);
        ASSERT_TRUE(harness.click("##typed", app));
        ImGui::GetIO().AddInputCharactersUTF8(c.typed.c_str());
        harness.frame(app);
        EXPECT_EQ(typed, c.typed) << "the field took the characters";
        // The glyph joined the atlas before the frame that showed it, at a
        // size beside the Latin letters.
        for (ImFont* font : {gui::body_font(), gui::small_font(), gui::large_font()}) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(c.sample);
            ASSERT_NE(glyph, nullptr);
            const ImFontGlyph* latin = font->FindGlyphNoFallback('H');
            ASSERT_NE(latin, nullptr);
            EXPECT_GT(glyph->Y1 - glyph->Y0, c.least_height * (latin->Y1 - latin->Y0));
            EXPECT_LT(glyph->Y1 - glyph->Y0, 1.5f * (latin->Y1 - latin->Y0));
            EXPECT_LE(glyph->Y1, font->FontSize * 1.2f) << "on the text line";
        }
        // Away from the field, so no caret blinks in it.
        harness.mouse = {500.0f, 180.0f};
        harness.mouse_down = true;
        harness.frame(app);
        harness.mouse_down = false;
        harness.frame(app);
        const std::vector<bool> glyphs = ink_of(harness, "##typed");
        const std::vector<bool> question_marks = ink_of(harness, "##marks");
        ASSERT_EQ(glyphs.size(), question_marks.size());
        const auto [ink, mark_ink, differ, either] = test_support::compare_ink(glyphs, question_marks);
        EXPECT_GT(mark_ink, 20u);
        EXPECT_GT(2 * ink, mark_ink) << "the glyphs carry ink (thin Thai letters about as much as question marks)";
        EXPECT_GT(differ, (ink + mark_ink) / 3) << "and other shapes";
    }
}

}  // namespace
