#pragma once
// The font families of one context: FreeType faces (never shared with another
// context, so contexts on different threads never touch the same face), text
// layout, and the glyph atlas that glyphs are rasterised into on demand.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "paint/text.hpp"
#include "paint/texture.hpp"

struct hb_font_t;  // HarfBuzz's

namespace ovrane::paint {

// Where a rasterised glyph sits in the atlas, at the size it was drawn.
struct AtlasGlyph {
    float pixel_size = 0.0f;  // the size bucket it was rasterised at
    int left = 0;             // bitmap offset from the pen position, pixels
    int top = 0;              // bitmap top above the baseline, pixels
    int width = 0;
    int height = 0;
    int x = 0;  // bitmap position in the atlas (texels)
    int y = 0;
};

// Coverage atlas: glyph bitmaps packed on shelves. Texel (0, 0) and its
// neighbours are fully covered, the white texel of plain shapes.
struct GlyphAtlas {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t max_height = 0;
    std::vector<std::uint8_t> coverage;
    int shelf_x = 0;
    int shelf_y = 0;
    int shelf_height = 0;
    bool whole_dirty = true;
    std::optional<std::array<int, 4>> dirty;  // x0, y0, x1, y1
    std::uint64_t generation = 0;             // bumped when the atlas is emptied

    GlyphAtlas(std::size_t width, std::size_t start_height, std::size_t max_height);
    void clear();
    // A free spot for a w x h block (a one-texel margin is added around it),
    // growing the atlas downwards when needed; none when it is full.
    std::optional<std::array<int, 2>> allocate(int w, int h);
    void mark_dirty(int x0, int y0, int x1, int y1);
    FontImage image() const;
    std::optional<ImageDelta> take_delta();
};

// The size a glyph is rasterised at for a wanted pixel size: sizes are kept in
// steps of about 2-3 % (exact for whole sizes up to 64), so animated text sizes
// reuse a few rasterisations while staying sharp.
float glyph_size_bucket(float pixel_size);

// Hangul, kana, ideographs and their punctuation and full-width forms: text
// that should come from one East Asian design rather than a symbol font.
bool is_east_asian(char32_t c);

class FontSet {
public:
    explicit FontSet(std::size_t max_texture_side);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Installs a family from font file bytes: its own font first, then the
    // proportional fonts for characters it lacks. Replaces an earlier family
    // of the same name.
    std::expected<void, std::string> add_family(const std::string& name, std::vector<std::uint8_t> bytes);
    bool has_family(const std::string& name) const;

    Galley layout(LayoutJob job);
    float row_height(const FontId& font);

    // The glyph at a pixel size, rasterised into the atlas if needed; none
    // when it cannot be placed (the atlas is then emptied for the next frame).
    const AtlasGlyph* glyph(std::uint32_t face, std::uint32_t glyph_index, float pixel_size);
    // The glyph if it is in the atlas already; never rasterises.
    const AtlasGlyph* find_glyph(std::uint32_t face, std::uint32_t glyph_index, float pixel_size) const;
    const GlyphAtlas& atlas() const { return atlas_; }
    // A glyph found no room: the next one empties the atlas first.
    bool atlas_full() const { return atlas_overflowed_; }
    // Limits later growth of the atlas (it never shrinks below its size).
    void set_max_texture_side(std::size_t side);
    std::optional<ImageDelta> take_atlas_delta() { return atlas_.take_delta(); }

private:
    struct Face;
    struct Resolved {
        std::uint32_t face = 0;
        std::uint32_t glyph = 0;
    };
    struct Family {
        std::vector<std::uint32_t> faces;
        std::unordered_map<char32_t, Resolved> chars;
    };
    struct GlyphKey {
        std::uint32_t face;
        std::uint32_t glyph;
        std::uint32_t size16;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const noexcept {
            return (std::size_t(k.face) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.glyph) << 20) ^ k.size16;
        }
    };

    // A shaped cluster: one or more characters drawn by one or more glyphs.
    struct ShapedCluster {
        std::uint32_t end = 0;  // one past its last byte
        float advance = 0.0f;
        std::vector<Glyph> glyphs;  // x from the cluster's pen position, left to right
    };
    // What a text needs beyond placing glyph after glyph: bidirectional levels
    // and the clusters of the runs that are shaped. Empty for text that needs
    // neither (Latin, Greek, Cyrillic, East Asian...).
    struct Shaping {
        std::vector<std::uint8_t> levels;            // per byte; empty when all are 0
        std::vector<std::uint8_t> paragraph_levels;  // per line-feed-separated paragraph
        std::unordered_map<std::uint32_t, ShapedCluster> clusters;  // by first byte
    };

    std::uint32_t add_face(std::shared_ptr<const std::vector<std::uint8_t>> owned, const std::uint8_t* data,
                           std::size_t size, std::string* error, int face_index = 0);
    // The installed font fontconfig picks for a character, as a face of this
    // set opened on first use; none when no installed font has it.
    std::optional<std::uint32_t> fallback_face(char32_t c);
    Family& family(const FontFamily& f);
    Resolved resolve(Family& fam, char32_t c);
    float advance_units(std::uint32_t face, std::uint32_t glyph);
    Shaping shape(const std::string& text, const std::vector<LayoutSection>& sections);
    // The face's HarfBuzz font (in font units), made on first use.
    hb_font_t* shaper(std::uint32_t face);

    void* library_ = nullptr;  // FT_Library
    std::vector<std::unique_ptr<Face>> faces_;
    std::map<FontFamily, Family> families_;
    std::map<std::string, std::uint32_t> installed_;
    std::map<std::string, std::uint32_t> fallback_faces_;  // by file and face
    GlyphAtlas atlas_;
    std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> glyphs_;
    std::uint64_t glyphs_generation_ = 0;
    bool atlas_overflowed_ = false;
};

}  // namespace ovrane::paint
