/*
 * Turns text into rows of placed glyphs, and glyphs into pixels of one shared coverage atlas.
 * Layout finds a face for each character through its family's list of faces, adding installed
 * fallback fonts to the set on demand, and scales font units by the font size without touching the
 * atlas. Rasterising is a separate step that rounds the size to a bucket, renders through FreeType
 * and keeps the result by face, glyph and bucket. Changed pixels are then handed out as a whole
 * image or one rectangle. Faces are only appended, because layouts and caches refer to them by
 * index.
 */
#include "paint/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb.h>

#include "foundation/line_breaks.hpp"
#include "foundation/unicode.hpp"
#include "paint/bidi.hpp"
#include "paint/embedded_fonts.hpp"
#include "paint/font_face.hpp"
#include "paint/fallback_fonts.hpp"
#include "platform/panic.hpp"

namespace ovrane::paint {

namespace {

// These are positions in the face list: the constructor loads the built-in fonts in exactly this
// order, so the two must change together.
constexpr std::uint32_t FACE_SANS = 0;
constexpr std::uint32_t FACE_MONO = 1;
constexpr std::uint32_t FACE_SYMBOLS = 2;
// In pixels; larger requests share the 512 bucket, and the glyph's pixel_size tells at what size
// it was really rendered.
constexpr float LARGEST_GLYPH_SIZE = 512.0f;

// Tab and newline count as controls too, so layout tests for them before it asks here.
bool is_control(char32_t c) { return c < 0x20 || c == 0x7F; }

// FreeType returns null for the text when it was built without error strings, hence the number as
// a substitute.
std::string ft_error_text(FT_Error err) {
    if (const char* s = FT_Error_String(err)) return s;
    return fmt::format("FreeType error {}", int(err));
}

}  // namespace

// --- atlas -------------------------------------------------------------------

GlyphAtlas::GlyphAtlas(std::size_t w, std::size_t start_height, std::size_t max_h)
    : width(w), height(std::min(start_height, max_h)), max_height(max_h) {
    clear();
}

// Keeps the height the atlas has grown to. The first shelf starts to the right of the solid 2 by 2
// corner and is already 2 high, so no glyph lands on that corner. Raising the generation marks all
// positions handed out earlier as void.
void GlyphAtlas::clear() {
    coverage.assign(width * height, 0);
    for (std::size_t y = 0; y < 2 && y < height; ++y) {
        for (std::size_t x = 0; x < 2 && x < width; ++x) coverage[y * width + x] = 255;
    }
    shelf_x = 2;
    shelf_y = 0;
    shelf_height = 2;
    whole_dirty = true;
    dirty.reset();
    ++generation;
}

// Packs glyphs left to right on shelves, with one empty pixel on each side so that linear
// filtering does not blend neighbours. In a freshly cleared atlas a 10 by 12 glyph takes a 12 by
// 14 cell: it gets position (3, 1), and the shelf moves on to x = 14 with height 14. None is
// returned when the glyph is too wide or the height limit is reached.
std::optional<std::array<int, 2>> GlyphAtlas::allocate(int w, int h) {
    int pw = w + 2;
    int ph = h + 2;
    if (pw > int(width)) return std::nullopt;
    if (shelf_x + pw > int(width)) {
        shelf_y += shelf_height;
        shelf_x = 0;
        shelf_height = 0;
    }
    // Only the height grows, so existing pixels keep their offsets and earlier positions stay
    // valid. The texture's size changes, though, so the whole image has to be uploaded again.
    while (shelf_y + ph > int(height) && height < max_height) {
        height = std::min(height * 2, max_height);
        coverage.resize(width * height, 0);
        whole_dirty = true;
    }
    if (shelf_y + ph > int(height)) return std::nullopt;
    std::array<int, 2> pos{shelf_x + 1, shelf_y + 1};
    shelf_x += pw;
    // A taller glyph may still stretch the current shelf, since nothing has been placed below it
    // yet.
    shelf_height = std::max(shelf_height, ph);
    return pos;
}

// The right and bottom edges are exclusive. Areas merge into one bounding box: {3, 1, 13, 13} and
// {15, 1, 20, 9} become {3, 1, 20, 13}.
void GlyphAtlas::mark_dirty(int x0, int y0, int x1, int y1) {
    if (dirty) {
        auto& d = *dirty;
        d = {std::min(d[0], x0), std::min(d[1], y0), std::max(d[2], x1), std::max(d[3], y1)};
    } else {
        dirty = std::array<int, 4>{x0, y0, x1, y1};
    }
}

FontImage GlyphAtlas::image() const { return FontImage{{width, height}, coverage}; }

// Each call uses up the change it reports, so the caller must apply every delta, in order. A delta
// without a position replaces the whole texture; one with a position patches that rectangle.
std::optional<ImageDelta> GlyphAtlas::take_delta() {
    TextureOptions options = TextureOptions::linear();
    if (whole_dirty) {
        whole_dirty = false;
        dirty.reset();
        return ImageDelta{image(), options, std::nullopt};
    }
    if (!dirty) return std::nullopt;
    auto [x0, y0, x1, y1] = *dirty;
    dirty.reset();
    FontImage sub{{std::size_t(x1 - x0), std::size_t(y1 - y0)}, {}};
    sub.coverage.reserve(sub.size[0] * sub.size[1]);
    // The atlas rows are a full atlas width apart while the patch is packed tightly, so it is
    // copied row by row.
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = coverage.data() + std::size_t(y) * width;
        sub.coverage.insert(sub.coverage.end(), row + x0, row + x1);
    }
    return ImageDelta{std::move(sub), options, std::array<std::size_t, 2>{std::size_t(x0), std::size_t(y0)}};
}

// The width stays as constructed; only the limit on height moves, and not below the present
// height, so glyphs already placed remain inside. With a height of 1024, a side of 512 leaves the
// limit at 1024.
void FontSet::set_max_texture_side(std::size_t side) {
    atlas_.max_height = std::max(atlas_.height, std::min<std::size_t>(8192, std::max<std::size_t>(side, 64)));
}

// Rounds to steps of 1/32 of the power of two at or below the size, but no finer than 1/16 pixel,
// so that nearly equal sizes share a rendering. For 13.3 the power is 8 and the step 0.25, which
// gives 13.25. Each result is a multiple of 1/16, and the glyph keys rely on that.
float glyph_size_bucket(float pixel_size) {
    // Written as a negated comparison so that NaN ends here as well.
    if (!(pixel_size > 0.0f)) return 0.0f;
    if (pixel_size >= LARGEST_GLYPH_SIZE) return LARGEST_GLYPH_SIZE;
    float step = std::max(std::exp2(std::floor(std::log2(pixel_size)) - 5.0f), 1.0f / 16.0f);
    // The outer max keeps a tiny positive size from rounding to zero, which would mean no glyph.
    return std::max(std::round(pixel_size / step) * step, step);
}

// --- faces -------------------------------------------------------------------

bool is_east_asian(char32_t c) {
    // Both ends are inclusive. The table steers two choices: resolve asks installed fonts before
    // the symbol font for these characters, and the fontconfig query asks for the zh-cn language.
    struct Block {
        char32_t first, last;
    };
    static constexpr Block BLOCKS[] = {
        {0x1100, 0x11FF},   // Hangul jamo
        {0x2E80, 0x2FDF},   // radicals
        {0x2FF0, 0x31FF},   // punctuation, kana, bopomofo, compatibility jamo
        {0x3200, 0x4DBF},   // enclosed letters, compatibility, extension A
        {0x4E00, 0x9FFF},   // unified ideographs
        {0xA960, 0xA97F},   // Hangul jamo extended A
        {0xAC00, 0xD7FF},   // Hangul syllables and jamo extended B
        {0xF900, 0xFAFF},   // compatibility ideographs
        {0xFE30, 0xFE4F},   // compatibility forms
        {0xFF00, 0xFFEF},   // half- and full-width forms
        {0x20000, 0x3FFFF}, // supplementary ideographs
    };
    for (const Block& b : BLOCKS)
        if (c >= b.first && c <= b.last) return true;
    return false;
}

// The atlas is at most 2048 wide and starts at most 256 high. A side of 4096 gives a width of 2048
// and a height limit of 4096; a side of 100 gives 100 for width, starting height and limit.
FontSet::FontSet(std::size_t max_texture_side)
    : atlas_(std::min<std::size_t>(2048, std::max<std::size_t>(max_texture_side, 64)), 256,
             std::min<std::size_t>(8192, std::max<std::size_t>(max_texture_side, 64))) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        platform::panic("FreeType could not be started");
    }
    library_ = lib;
    for (auto font : {dejavu_sans_font(), dejavu_sans_mono_font(), symbola_font()}) {
        std::string error;
        // No owner is passed because these bytes are built into the program and outlive the set.
        add_face(nullptr, font.data(), font.size(), &error);
        if (!error.empty()) {
            platform::panic("built-in font broken: " + error);
        }
    }
}

// FreeType reads a memory face's bytes until the face is closed, so the faces are closed here,
// while their owned bytes still exist. The library goes last, as the faces belong to it.
FontSet::~FontSet() {
    for (auto& f : faces_) {
        if (f->shaper) hb_font_destroy(f->shaper);
        FT_Done_Face(f->face);
    }
    FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Appends a face and returns its index. The data is not copied: either `owned` keeps it alive or
// it must outlive the set. On failure the result is 0, which is also a valid index, so callers
// have to look at the error text instead.
std::uint32_t FontSet::add_face(std::shared_ptr<const std::vector<std::uint8_t>> owned, const std::uint8_t* data,
                                std::size_t size, std::string* error, int face_index) {
    auto f = std::make_unique<Face>();
    FT_Error err =
        FT_New_Memory_Face(static_cast<FT_Library>(library_), data, FT_Long(size), FT_Long(face_index), &f->face);
    if (err != 0) {
        *error = ft_error_text(err);
        return 0;
    }
    // Layout divides by the units per em, so a face without them must not get into the list.
    if (!FT_IS_SCALABLE(f->face) || f->face->units_per_EM == 0) {
        // The unique_ptr frees only the Face struct, not FreeType's handle.
        FT_Done_Face(f->face);
        *error = "not a scalable font";
        return 0;
    }
    FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
    f->owned = std::move(owned);
    f->units_per_em = float(f->face->units_per_EM);
    f->ascender = float(f->face->ascender);
    float descender = float(f->face->descender);
    // The descender is negative below the baseline, so subtracting it adds: 1900 and -500 give
    // 2400. The em size is the last resort, so that rows don't collapse to no height.
    f->line_height = f->face->height > 0 ? float(f->face->height) : f->ascender - descender;
    if (f->line_height <= 0.0f) f->line_height = f->units_per_em;
    f->has_kerning = FT_HAS_KERNING(f->face);
    faces_.push_back(std::move(f));
    return std::uint32_t(faces_.size() - 1);
}

// Loading a name again appends a new face and points the name at it; the old face stays, because
// existing layouts may hold its index. A failed load changes neither the name nor its cached
// family.
std::expected<void, std::string> FontSet::add_family(const std::string& name, std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    std::string error;
    std::uint32_t face = add_face(owned, owned->data(), owned->size(), &error);
    if (!error.empty()) return std::unexpected(fmt::format("The font \"{}\" could not be loaded: {}.", name, error));
    installed_[name] = face;
    // The cached family holds the old face index and the characters resolved with it, so it must
    // be rebuilt on next use.
    families_.erase(FontFamily::named(name));
    return {};
}

bool FontSet::has_family(const std::string& name) const { return installed_.contains(name); }

FontSet::Family& FontSet::family(const FontFamily& f) {
    // An unknown name is not cached under itself, so a later add_family takes effect at once.
    if (f.kind == FontFamily::Kind::Name && !installed_.contains(f.name)) return family(FontFamily::proportional());
    auto it = families_.find(f);
    if (it != families_.end()) return it->second;
    Family fam;
    switch (f.kind) {
        // The order is the order of search, and the first face also sets the row metrics.
        case FontFamily::Kind::Proportional: fam.faces = {FACE_SANS, FACE_SYMBOLS}; break;
        case FontFamily::Kind::Monospace: fam.faces = {FACE_MONO, FACE_SANS, FACE_SYMBOLS}; break;
        case FontFamily::Kind::Name: fam.faces = {installed_.at(f.name), FACE_SANS, FACE_SYMBOLS}; break;
    }
    return families_.emplace(f, std::move(fam)).first->second;
}

std::optional<std::uint32_t> FontSet::fallback_face(char32_t c) {
    std::optional<FallbackFont> font = fallback_font_for(c);
    if (!font) return std::nullopt;
    // The key names file and face, so all characters that lead to the same font share one entry in
    // the face list.
    if (auto it = fallback_faces_.find(font->key); it != fallback_faces_.end()) return it->second;
    std::string error;
    const std::uint32_t face = add_face(font->bytes, font->bytes->data(), font->bytes->size(), &error, font->face_index);
    if (!error.empty()) return std::nullopt;
    fallback_faces_.emplace(font->key, face);
    return face;
}

// Finds the face and glyph for a character and remembers the outcome per family, failures
// included, so fontconfig is asked at most once for it while the family stays cached. Glyph 0
// means that a face lacks the character.
FontSet::Resolved FontSet::resolve(Family& fam, char32_t c) {
    auto it = fam.chars.find(c);
    if (it != fam.chars.end()) return it->second;
    Resolved r{fam.faces.front(), 0};
    bool found = false;
    const auto look_in = [&](std::uint32_t face) {
        if (found) return;
        if (FT_UInt gid = FT_Get_Char_Index(faces_[face]->face, FT_ULong(c))) {
            r = {face, gid};
            found = true;
        }
    };
    // The symbol font holds a scattering of kana and ideographs in its own
    // style: a word would mix two designs, so East Asian text asks the
    // installed fallbacks before it.
    const bool east_asian = is_east_asian(c);
    for (std::uint32_t face : fam.faces)
        if (!(east_asian && face == FACE_SYMBOLS)) look_in(face);
    // What the family and the built-in fonts lack comes from the installed
    // fonts; the replacement glyph is the last resort.
    if (!found && c != 0xFFFD) {
        // Adding a fallback may grow the face list, which is why look_in indexes it afresh on each
        // call.
        if (std::optional<std::uint32_t> face = fallback_face(c)) look_in(*face);
        if (east_asian) look_in(FACE_SYMBOLS);
    }
    // The recursion ends after one step, since U+FFFD itself skips this line; if no face has that
    // either, the first face's glyph 0 stands.
    if (!found && c != 0xFFFD) r = resolve(fam, 0xFFFD);
    fam.chars.emplace(c, r);
    return r;
}

// Unscaled advances don't depend on the size set on the face, so one cached value serves every
// font size. A glyph whose advance can't be read counts as 0 wide.
float FontSet::advance_units(std::uint32_t face, std::uint32_t glyph) {
    Face& f = *faces_[face];
    auto it = f.advances.find(glyph);
    if (it != f.advances.end()) return float(it->second);
    FT_Fixed adv = 0;
    if (FT_Get_Advance(f.face, glyph, FT_LOAD_NO_SCALE, &adv) != 0) adv = 0;
    f.advances.emplace(glyph, std::int32_t(adv));
    return float(adv);
}

// Matches what layout gives a row in this font alone: 2400 units in an em of 2048 at size 16 make
// 18.75.
float FontSet::row_height(const FontId& font) {
    const Face& f = *faces_[family(font.family).faces.front()];
    return f.line_height * font.size / f.units_per_em;
}

// --- layout ------------------------------------------------------------------

Galley FontSet::layout(LayoutJob job) {
    std::vector<LayoutSection> sections = job.sections;
    // The loops below index the sections and their metrics, so there must be at least one, even
    // for empty text.
    if (sections.empty()) sections.push_back({0, job.text.size(), TextFormat{}});

    struct Metrics {
        float ascent;
        float height;
    };
    std::vector<Metrics> metrics;
    for (const auto& s : sections) {
        // Metrics come from the family's first face, so a character drawn by a fallback font does
        // not change the row's height.
        const Face& f = *faces_[family(s.format.font.family).faces.front()];
        float k = s.format.font.size / f.units_per_em;
        metrics.push_back({f.ascender * k, f.line_height * k});
    }

    // An infinite width, or NaN, turns wrapping off.
    const bool wrap = std::isfinite(job.wrap_width);
    const float wrap_width = job.wrap_width;
    const Shaping shaping = shape(job.text, sections);
    std::vector<Row> rows;
    std::vector<std::size_t> row_sections;  // the section in force where each row starts
    Row cur;
    // The pen in double precision: a row of tens of thousands of glyphs adds
    // up as many advances, and a float's rounding would move its far glyphs
    // by whole letters.
    double x = 0.0;
    std::size_t si = 0;
    std::size_t row_section = 0;
    std::size_t paragraph = 0;
    bool has_prev = false;
    Resolved prev{};

    auto finish_row = [&](bool newline) {
        cur.ends_with_newline = newline;
        // The paragraph number moves on only at a newline, so all rows wrapped from one paragraph
        // share its direction.
        if (paragraph < shaping.paragraph_levels.size()) cur.level = shaping.paragraph_levels[paragraph];
        rows.push_back(std::move(cur));
        row_sections.push_back(row_section);
        cur = Row{};
        x = 0.0;
        has_prev = false;
    };

    // Where a new row may start: after the spaces between words, between
    // ideographs, between the words of Thai... (byte offsets, ascending).
    const std::vector<std::size_t> breaks = wrap ? foundation::line_break_offsets(job.text) : std::vector<std::size_t>{};
    const auto may_break_before = [&](std::uint32_t byte) { return std::ranges::binary_search(breaks, byte); };
    // Places a cell (a character, or a shaped cluster, starting at `byte`)
    // after the pen, moving what no longer fits after the row's last place
    // to break to a new row first; a row without such a place breaks before
    // the cell. The glyphs' x count from the cell's own start.
    auto place = [&](std::span<const Glyph> cell, std::uint32_t byte, float kern, float advance, bool space,
                     bool is_glyph) {
        // White space never starts a new row but hangs past the edge, and an empty row accepts a
        // cell of any width, so placement always moves forward. With advances of 10 and a width of
        // 50, the "w" of "one two" would end at 60: the row is cut before "t", which moves to x =
        // 0, and "w" follows at 10.
        if (wrap && !space && !cur.glyphs.empty() && x + kern + advance > wrap_width) {
            std::size_t k = cur.glyphs.size();
            if (!may_break_before(byte)) {
                // Glyph k begins a character or cluster before which a line may break.
                for (--k; k > 0; --k) {
                    const std::uint32_t at = cur.glyphs[k].byte_index;
                    if (at != cur.glyphs[k - 1].byte_index && may_break_before(at)) break;
                }
                // No earlier place to break was found, so nothing moves and the row ends before
                // the cell.
                if (k == 0) k = cur.glyphs.size();
            }
            std::vector<Glyph> moved(cur.glyphs.begin() + std::ptrdiff_t(k), cur.glyphs.end());
            cur.glyphs.resize(k);
            // Kerning holds only while the previous glyph stays beside the cell, that is, when it
            // moves to the new row too.
            bool keep_prev = has_prev && !moved.empty();
            finish_row(false);
            row_section = moved.empty() ? si : moved.front().section;
            if (!moved.empty()) {
                float shift = moved.front().x;
                for (Glyph& m : moved) m.x -= shift;
                x = moved.back().x + moved.back().advance;
                cur.glyphs = std::move(moved);
            }
            if (!keep_prev) kern = 0.0f;
            has_prev = is_glyph;  // prev still names the glyph being placed
        }
        const double pen = x + kern;
        for (Glyph g : cell) {
            g.x = float(pen + g.x);
            cur.glyphs.push_back(g);
        }
        x = pen + advance;
    };

    std::string_view text = job.text;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = foundation::decode_utf8(text, pos);
        while (si + 1 < sections.size() && start >= sections[si].byte_end) ++si;
        if (cur.glyphs.empty()) row_section = si;
        if (c == U'\n') {
            // A newline leaves no glyph behind. Text ending in one still gets an empty last row
            // from the final finish_row, so "a" plus a newline makes two rows.
            finish_row(true);
            ++paragraph;
            row_section = si;
            continue;
        }
        if (auto cluster = shaping.clusters.find(std::uint32_t(start)); cluster != shaping.clusters.end()) {
            const ShapedCluster& shaped = cluster->second;
            // Skips the bytes the cluster covers; the max keeps the position from falling back
            // behind the character just decoded.
            pos = std::max<std::size_t>(shaped.end, pos);
            place(shaped.glyphs, std::uint32_t(start), 0.0f, shaped.advance, foundation::is_white_space(c), true);
            // Here prev still names a glyph from before the cluster, and place may have raised the
            // flag while wrapping, so it has to be cleared after the call.
            has_prev = false;
            continue;
        }
        const TextFormat& fmt = sections[si].format;
        Family& fam = family(fmt.font.family);
        Glyph g;
        g.chr = c;
        g.byte_index = std::uint32_t(start);
        g.section = std::uint32_t(si);
        g.font_size = fmt.font.size;
        g.color = fmt.color;
        g.level = shaping.levels.empty() ? 0 : shaping.levels[start];
        float kern = 0.0f;
        bool space = foundation::is_white_space(c);
        bool is_glyph = c != U'\t' && !is_control(c);
        if (c == U'\t') {
            Resolved r = resolve(fam, U' ');
            g.face = r.face;
            // A tab is four spaces wide wherever it stands, not a jump to a stop: a space of 640
            // units in an em of 2048 at size 16 gives 20.
            g.advance = 4.0f * advance_units(r.face, r.glyph) * fmt.font.size / faces_[r.face]->units_per_em;
            has_prev = false;
        } else if (is_control(c)) {
            g.face = fam.faces.front();
            has_prev = false;
        } else {
            Resolved r = resolve(fam, c);
            const Face& f = *faces_[r.face];
            float k = fmt.font.size / f.units_per_em;
            g.face = r.face;
            g.glyph_index = r.glyph;
            g.advance = advance_units(r.face, r.glyph) * k;
            g.visible = !space;
            // Glyph numbers have meaning only within their own face, so pairs that cross faces get
            // no kerning.
            if (has_prev && prev.face == r.face && f.has_kerning) {
                FT_Vector v{0, 0};
                if (FT_Get_Kerning(f.face, prev.glyph, r.glyph, FT_KERNING_UNSCALED, &v) == 0) kern = float(v.x) * k;
            }
            prev = r;
            has_prev = true;
        }
        const float advance = g.advance;
        g.x = 0.0f;
        place(std::span<const Glyph>(&g, 1), g.byte_index, kern, advance, space, is_glyph);
    }
    // An empty last row has no glyphs to take its height from, so it uses the section in force at
    // the end of the text.
    if (cur.glyphs.empty()) row_section = std::min(si, sections.size() - 1);
    finish_row(false);

    // Right-to-left runs were laid out in reading order: turn them around.
    if (!shaping.levels.empty()) {
        // Reordering has to wait until the rows are final, because wrapping cuts them in reading
        // order, and must precede the width measurement, which reads the glyphs from the right
        // end.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Row& row = rows[i];
            const bool mixed = (row.level & 1u) != 0 ||
                               std::ranges::any_of(row.glyphs, [](const Glyph& g) { return g.right_to_left(); });
            if (mixed) reorder_row(row.glyphs, row.level, !row.ends_with_newline && i + 1 < rows.size());
        }
    }

    Galley galley;
    float top = 0.0f;
    float widest = 0.0f;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        float ascent = 0.0f;
        float height = 0.0f;
        if (row.glyphs.empty()) {
            const Metrics& m = metrics[std::min(row_sections[i], metrics.size() - 1)];
            ascent = m.ascent;
            height = m.height;
        } else {
            for (const Glyph& g : row.glyphs) {
                ascent = std::max(ascent, metrics[g.section].ascent);
                height = std::max(height, metrics[g.section].height);
            }
        }
        row.top = top;
        row.ascent = ascent;
        row.height = height;
        top += height;
        bool wrapped = !row.ends_with_newline && i + 1 < rows.size();
        float width = 0.0f;
        for (auto it = row.glyphs.rbegin(); it != row.glyphs.rend(); ++it) {
            // White space at the end of a wrapped row is left out, so it does not push the text
            // off its alignment: "one " counts as 30 wide, not 40. Before a newline or at the end
            // of the text it does count.
            if (wrapped && foundation::is_white_space(it->chr)) continue;
            width = it->x + it->advance;
            break;
        }
        row.width = width;
        widest = std::max(widest, width);
    }
    for (Row& row : rows) {
        float offset = 0.0f;
        // A row starts at its paragraph's start: the right edge for a
        // paragraph read right to left.
        const bool right_to_left = (row.level & 1u) != 0;
        if (job.halign == Align::Center) offset = (widest - row.width) * 0.5f;
        // Max means the paragraph's far edge, so the two conditions cancel out for right-to-left
        // text. With a widest row of 100 and a row of 60, Min shifts by 0 left to right and by 40
        // right to left; centring shifts by 20.
        if (job.halign != Align::Center && (job.halign == Align::Max) != right_to_left) offset = widest - row.width;
        row.left = offset;
        if (offset != 0.0f) {
            for (Glyph& g : row.glyphs) g.x += offset;
        }
    }
    galley.rows = std::move(rows);
    galley.size = {widest, top};
    // Moved last, since the string view used above points into the job's text.
    galley.job = std::move(job);
    return galley;
}

// --- rasterising -------------------------------------------------------------

const AtlasGlyph* FontSet::find_glyph(std::uint32_t face, std::uint32_t glyph_index, float pixel_size) const {
    // A pure lookup: null means not rasterised yet, and the key must be built exactly as in
    // glyph().
    float bucket = glyph_size_bucket(pixel_size);
    auto it = glyphs_.find(GlyphKey{face, glyph_index, std::uint32_t(std::lround(bucket * 16.0f))});
    return it == glyphs_.end() ? nullptr : &it->second;
}

// Returns the atlas entry, rendering it on first use. Null means an unknown face, a size that
// isn't positive, a size FreeType refuses or a full atlas. A returned pointer holds until an
// overflow empties the table.
const AtlasGlyph* FontSet::glyph(std::uint32_t face, std::uint32_t glyph_index, float pixel_size) {
    if (face >= faces_.size()) return nullptr;
    if (atlas_overflowed_) {
        // The atlas ran full last time: start it again with only what is used now.
        atlas_overflowed_ = false;
        // Both go together, as the table's entries are positions in the old atlas.
        atlas_.clear();
        glyphs_.clear();
    }
    float bucket = glyph_size_bucket(pixel_size);
    if (bucket <= 0.0f) return nullptr;
    GlyphKey key{face, glyph_index, std::uint32_t(std::lround(bucket * 16.0f))};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;

    Face& f = *faces_[face];
    // FreeType takes 1/64 points, and at 72 dpi a point is a pixel: 13.25 becomes 848.
    FT_F26Dot6 size26 = FT_F26Dot6(std::lround(bucket * 64.0f));
    if (f.current_size != size26) {
        if (FT_Set_Char_Size(f.face, 0, size26, 72, 72) != 0) return nullptr;
        // Noted only after success, so a refused size is tried again next time.
        f.current_size = size26;
    }
    AtlasGlyph out;
    out.pixel_size = bucket;
    if (FT_Load_Glyph(f.face, glyph_index, FT_LOAD_TARGET_LIGHT) == 0 &&
        FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_LIGHT) == 0) {
        const FT_Bitmap& bm = f.face->glyph->bitmap;
        out.left = f.face->glyph->bitmap_left;
        out.top = f.face->glyph->bitmap_top;
        out.width = int(bm.width);
        out.height = int(bm.rows);
        if (out.width > 0 && out.height > 0) {
            auto spot = atlas_.allocate(out.width, out.height);
            if (!spot) {
                // Only a flag is set, so positions already handed out stay good until the next
                // call, which clears the atlas whichever glyph it asks for.
                atlas_overflowed_ = true;
                return nullptr;
            }
            out.x = (*spot)[0];
            out.y = (*spot)[1];
            for (int row = 0; row < out.height; ++row) {
                const unsigned char* src = bm.buffer + std::ptrdiff_t(row) * bm.pitch;
                // Computed after allocate, which may have moved the coverage buffer by growing it.
                std::uint8_t* dst = atlas_.coverage.data() + std::size_t(out.y + row) * atlas_.width + std::size_t(out.x);
                if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    std::memcpy(dst, src, std::size_t(out.width));
                } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // One bit per pixel, leftmost in the top bit: column 10 is byte 1, mask 0x20.
                    for (int col = 0; col < out.width; ++col) dst[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                }
            }
            atlas_.mark_dirty(out.x, out.y, out.x + out.width, out.y + out.height);
        }
    } else {
        // Glyphs that fail to render are stored as empty, like blank ones, so they are not tried
        // again on each request.
        out.width = 0;
        out.height = 0;
    }
    return &glyphs_.emplace(key, out).first->second;
}

// Counts spaces and tabs as well, but not newlines, which have no glyph.
std::size_t Galley::glyph_count() const {
    std::size_t n = 0;
    for (const Row& r : rows) n += r.glyphs.size();
    return n;
}

LayoutJob LayoutJob::simple(std::string text, FontId font, Color32 color, float wrap_width) {
    LayoutJob job;
    // The section must be made before the text is moved away, as it needs its length.
    job.sections.push_back({0, text.size(), TextFormat{std::move(font), color}});
    job.text = std::move(text);
    job.wrap_width = wrap_width;
    return job;
}

// Sections stay adjacent and ascending, which layout relies on as it steps through them; an empty
// piece adds an empty section that it passes over.
void LayoutJob::append(std::string_view more, TextFormat format) {
    std::size_t start = text.size();
    text.append(more);
    sections.push_back({start, text.size(), std::move(format)});
}

}  // namespace ovrane::paint
