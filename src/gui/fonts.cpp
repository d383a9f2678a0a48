#include "gui/fonts.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "foundation/unicode.hpp"
#include "paint/embedded_fonts.hpp"
#include "paint/fallback_fonts.hpp"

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

// The Latin ranges DejaVu Sans gives every size: Latin-1 and Extended-A/B,
// punctuation, currency and letterlike symbols.
constexpr ImWchar LATIN_RANGES[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x218F, 0};

ImFont* g_body = nullptr;
ImFont* g_small = nullptr;
ImFont* g_large = nullptr;

// Characters outside the fixed ranges that texts have asked for, and which
// BMP characters the atlas carries or will carry at its next build.
std::set<ImWchar> g_wanted;
std::bitset<0x10000> g_carried;
bool g_carried_known = false;
bool g_rebuild = false;
// The ranges handed to the atlas; ImGui reads them when it builds.
std::vector<ImWchar> g_sans_ranges;
std::vector<ImWchar> g_extra_ranges;

// An installed font merged for the wanted characters that fontconfig gives
// it, at the size at which its letters have DejaVu's em.
struct ExtraFont {
    paint::FallbackFont font;
    float scale = 0.0f;
    std::vector<ImWchar> ranges;
};
std::vector<ExtraFont> g_extra_fonts;

void mark_ranges(const ImWchar* ranges) {
    for (; ranges[0] != 0; ranges += 2)
        for (char32_t c = ranges[0]; c <= ranges[1]; ++c) g_carried.set(c);
}

std::bitset<0x10000>& carried() {
    if (!g_carried_known) {
        mark_ranges(LATIN_RANGES);
        mark_ranges(SYMBOL_RANGES);
        for (std::size_t k = 0; k < WIDE_SYMBOLS.size(); ++k) g_carried.set(PRIVATE_USE_BASE + k);
        for (char32_t c = 0; c < 0x20; ++c) g_carried.set(c);
        for (char32_t c = 0x7F; c < 0xA0; ++c) g_carried.set(c);   // controls
        for (char32_t c = 0xD800; c < 0xE000; ++c) g_carried.set(c);  // surrogates
        g_carried_known = true;
    }
    return g_carried;
}

void want(char32_t c) {
    if (c >= 0x10000) return;  // beyond ImGui's 16-bit characters
    auto& set = carried();
    if (set.test(c)) return;
    set.set(c);
    g_wanted.insert(ImWchar(c));
    g_rebuild = true;
}

// Characters as ImGui ranges: runs of consecutive characters, zero-ended.
std::vector<ImWchar> char_ranges(const std::set<ImWchar>& chars) {
    std::vector<ImWchar> ranges;
    for (ImWchar c : chars) {
        if (!ranges.empty() && ranges.back() + 1 == c) {
            ranges.back() = c;
        } else {
            ranges.push_back(c);
            ranges.push_back(c);
        }
    }
    ranges.push_back(0);
    return ranges;
}

// The whole height (ascender to descender) of a face in ems: ImGui sizes a
// font by that height, so a merged font of other proportions needs its own
// size for its letters to match DejaVu's.
float height_in_ems(FT_Library library, const std::uint8_t* data, std::size_t size, int index) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data, FT_Long(size), index, &face) != 0) return 0.0f;
    const float ems = face->units_per_EM ? float(face->ascender - face->descender) / float(face->units_per_EM) : 0.0f;
    FT_Done_Face(face);
    return ems;
}

// The size factor at which an installed font's letters have DejaVu's em (0
// when its file cannot be read as a font).
float em_scale(const paint::FallbackFont& font) {
    static std::map<std::string, float> factors;
    if (auto it = factors.find(font.key); it != factors.end()) return it->second;
    float factor = 0.0f;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
        const auto sans = paint::dejavu_sans_font();
        const float sans_ems = height_in_ems(library, sans.data(), sans.size(), 0);
        const float ems = height_in_ems(library, font.bytes->data(), font.bytes->size(), font.face_index);
        FT_Done_FreeType(library);
        if (sans_ems > 0.0f && ems > 0.0f) factor = ems / sans_ems;
    }
    factors.emplace(font.key, factor);
    return factor;
}

// Whether DejaVu Sans, the fields' own font, draws a character.
bool in_sans(char32_t c) {
    static FT_Library library = nullptr;
    static FT_Face face = [] {
        FT_Face f = nullptr;
        const auto sans = paint::dejavu_sans_font();
        if (FT_Init_FreeType(&library) != 0 ||
            FT_New_Memory_Face(library, sans.data(), FT_Long(sans.size()), 0, &f) != 0)
            return static_cast<FT_Face>(nullptr);
        return f;
    }();
    return face != nullptr && FT_Get_Char_Index(face, FT_ULong(c)) != 0;
}

// The wanted characters that DejaVu Sans lacks, grouped by the installed font
// fontconfig picks for each (Noto's CJK, Devanagari, Thai...). Asked only
// once such characters are wanted, so an all-Latin editor reads no font file.
std::vector<ExtraFont> extra_fonts() {
    std::map<std::string, std::pair<paint::FallbackFont, std::set<ImWchar>>> by_font;
    for (ImWchar c : g_wanted) {
        if (in_sans(c)) continue;
        std::optional<paint::FallbackFont> font = paint::fallback_font_for(c);
        if (!font) continue;
        auto& entry = by_font[font->key];
        if (!entry.first.bytes) entry.first = *font;
        entry.second.insert(c);
    }
    std::vector<ExtraFont> fonts;
    for (auto& [key, entry] : by_font) {
        const float scale = em_scale(entry.first);
        if (scale > 0.0f) fonts.push_back({entry.first, scale, char_ranges(entry.second)});
    }
    return fonts;
}

ImFont* add_font(ImFontAtlas& atlas, float size) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    const auto sans = paint::dejavu_sans_font();
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(sans.data()), int(sans.size()), size, &config,
                                              g_sans_ranges.data());
    ImFontConfig merge;
    merge.FontDataOwnedByAtlas = false;
    merge.MergeMode = true;
    const auto symbola = paint::symbola_font();
    atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(symbola.data()), int(symbola.size()), size, &merge,
                               SYMBOL_RANGES);
    // What DejaVu Sans lacks of the wanted characters, from the installed fonts.
    for (ExtraFont& extra_font : g_extra_fonts) {
        ImFontConfig extra;
        extra.FontDataOwnedByAtlas = false;
        extra.MergeMode = true;
        extra.FontNo = extra_font.font.face_index;
        // Dense glyphs: no horizontal oversampling keeps the atlas small.
        extra.OversampleH = 1;
        const auto& bytes = *extra_font.font.bytes;
        atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), int(bytes.size()),
                                   size * extra_font.scale, &extra, extra_font.ranges.data());
    }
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
        want(c);
        const auto it = std::find(WIDE_SYMBOLS.begin(), WIDE_SYMBOLS.end(), c);
        foundation::append_utf8(out,
                                it == WIDE_SYMBOLS.end() ? c : PRIVATE_USE_BASE + char32_t(it - WIDE_SYMBOLS.begin()));
    }
    return out;
}

void want_glyphs(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        want(foundation::decode_utf8(text, pos));
    }
}

bool ui_glyphs_wanted() { return g_rebuild; }

bool update_ui_fonts() {
    const ImGuiIO& io = ImGui::GetIO();
    for (ImWchar c : io.InputQueueCharacters) want(char32_t(c));
    if (!g_rebuild) return false;
    build_ui_fonts();
    return true;
}

void build_ui_fonts() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    carried();
    g_rebuild = false;
    g_extra_ranges = char_ranges(g_wanted);
    g_extra_fonts = g_wanted.empty() ? std::vector<ExtraFont>{} : extra_fonts();
    g_sans_ranges.assign(std::begin(LATIN_RANGES), std::end(LATIN_RANGES) - 1);
    g_sans_ranges.insert(g_sans_ranges.end(), g_extra_ranges.begin(), g_extra_ranges.end());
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
