#include "gui/fonts.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "foundation/unicode.hpp"
#include "paint/embedded_fonts.hpp"

namespace ovrane::gui {

namespace {

// The symbols above U+FFFF that the editor's labels use, in a fixed order:
// the n-th takes the private-use code point U+E000 + n.
constexpr std::array<char32_t, 21> WIDE_SYMBOLS = {
    0x1F310, 0x1F3A4, 0x1F3A8, 0x1F3AC, 0x1F3B5, 0x1F3F7, 0x1F441, 0x1F463, 0x1F4AC, 0x1F4BB, 0x1F4C1,
    0x1F4CA, 0x1F4CB, 0x1F4F7, 0x1F50C, 0x1F50D, 0x1F522, 0x1F527, 0x1F558, 0x1F590, 0x1F5D1,
};
constexpr char32_t PRIVATE_USE_BASE = 0xE000;

// BMP ranges merged from Symbola: arrows, technical, geometric shapes,
// dingbats and the like that DejaVu Sans lacks.
constexpr ImWchar SYMBOL_RANGES[] = {0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF, 0x25A0, 0x25FF,
                                     0x2600, 0x27BF, 0x27F0, 0x27FF, 0x2B00, 0x2BFF, 0};

ImFont* g_body = nullptr;
ImFont* g_small = nullptr;
ImFont* g_large = nullptr;

ImFont* add_font(ImFontAtlas& atlas, float size) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    const auto sans = paint::dejavu_sans_font();
    static const ImWchar latin[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x218F, 0};
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(sans.data()), int(sans.size()), size, &config,
                                              latin);
    ImFontConfig merge;
    merge.FontDataOwnedByAtlas = false;
    merge.MergeMode = true;
    const auto symbola = paint::symbola_font();
    atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(symbola.data()), int(symbola.size()), size, &merge,
                               SYMBOL_RANGES);
    return font;
}

struct WideGlyph {
    ImFont* font;
    float size;
    std::size_t symbol;
    int rect_id;
};

}  // namespace

std::string ui_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = foundation::decode_utf8(text, pos);
        const auto it = std::find(WIDE_SYMBOLS.begin(), WIDE_SYMBOLS.end(), c);
        foundation::append_utf8(out,
                                it == WIDE_SYMBOLS.end() ? c : PRIVATE_USE_BASE + char32_t(it - WIDE_SYMBOLS.begin()));
    }
    return out;
}

void build_ui_fonts() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    g_body = add_font(atlas, BODY_FONT_SIZE);
    g_small = add_font(atlas, SMALL_FONT_SIZE);
    g_large = add_font(atlas, LARGE_FONT_SIZE);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const auto symbola = paint::symbola_font();
    const bool have_face = FT_Init_FreeType(&library) == 0 &&
                           FT_New_Memory_Face(library, symbola.data(), FT_Long(symbola.size()), 0, &face) == 0;
    std::vector<WideGlyph> glyphs;
    if (have_face) {
        for (auto [font, size] : {std::pair{g_body, BODY_FONT_SIZE}, {g_small, SMALL_FONT_SIZE},
                                  {g_large, LARGE_FONT_SIZE}}) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
            for (std::size_t k = 0; k < WIDE_SYMBOLS.size(); ++k) {
                if (FT_Load_Char(face, WIDE_SYMBOLS[k], FT_LOAD_RENDER) != 0) continue;
                const FT_GlyphSlot g = face->glyph;
                const int w = int(g->bitmap.width), h = int(g->bitmap.rows);
                const float advance = float(g->advance.x) / 64.0f;
                const ImVec2 offset(float(g->bitmap_left), font->Ascent - float(g->bitmap_top));
                const int id = atlas.AddCustomRectFontGlyph(font, ImWchar(PRIVATE_USE_BASE + k), std::max(w, 1),
                                                            std::max(h, 1), advance, offset);
                glyphs.push_back({font, size, k, id});
            }
        }
    }
    // ImFont::Ascent is known only after the build: the glyph offsets above
    // used the font's size as a stand-in, so they are placed again below.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    if (have_face) {
        for (const WideGlyph& wide : glyphs) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(wide.size));
            if (FT_Load_Char(face, WIDE_SYMBOLS[wide.symbol], FT_LOAD_RENDER) != 0) continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(wide.rect_id);
            for (unsigned y = 0; y < bitmap.rows && int(y) < rect->Height; ++y) {
                for (unsigned x = 0; x < bitmap.width && int(x) < rect->Width; ++x) {
                    unsigned char* px = pixels + (std::size_t(rect->Y + int(y)) * std::size_t(width) +
                                                  std::size_t(rect->X + int(x))) * 4;
                    px[0] = px[1] = px[2] = 255;
                    px[3] = bitmap.buffer[std::size_t(y) * std::size_t(std::abs(bitmap.pitch)) + x];
                }
            }
            if (ImFontGlyph* glyph = const_cast<ImFontGlyph*>(wide.font->FindGlyphNoFallback(
                    ImWchar(PRIVATE_USE_BASE + wide.symbol)))) {
                const float dy = wide.font->Ascent - float(face->glyph->bitmap_top) - glyph->Y0;
                glyph->Y0 += dy;
                glyph->Y1 += dy;
            }
        }
        FT_Done_Face(face);
    }
    if (library) FT_Done_FreeType(library);
    atlas.SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t(1)));
}

ImFont* body_font() { return g_body; }
ImFont* small_font() { return g_small; }
ImFont* large_font() { return g_large; }

}  // namespace ovrane::gui
