// The runs of a text that cannot be placed glyph by glyph: right-to-left
// text and scripts whose letters change with their neighbours are shaped by
// HarfBuzz on the FreeType faces the set has open, in runs of one section,
// one face and one direction.
#include <algorithm>
#include <set>

#include <hb-ft.h>
#include <hb.h>
#include <unicode/uchar.h>

#include "foundation/unicode.hpp"
#include "paint/bidi.hpp"
#include "paint/font_face.hpp"

namespace ovrane::paint {

namespace {

bool is_control(char32_t c) { return c < 0x20 || c == 0x7F; }

// One character of a paragraph as the shaper sees it.
struct Char {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    char32_t c = 0;
    std::uint32_t section = 0;
    std::uint8_t level = 0;
    std::uint32_t face = 0;
    bool shaped = false;
};

}  // namespace

hb_font_t* FontSet::shaper(std::uint32_t face) {
    Face& f = *faces_[face];
    if (!f.shaper) {
        // HarfBuzz reads the tables through the FreeType face; positions come
        // in font units, scaled like the advances of unshaped text.
        hb_face_t* hb_face = hb_ft_face_create_referenced(f.face);
        f.shaper = hb_font_create(hb_face);
        hb_face_destroy(hb_face);
        const int units = int(f.units_per_em);
        hb_font_set_scale(f.shaper, units, units);
    }
    return f.shaper;
}

FontSet::Shaping FontSet::shape(const std::string& text, const std::vector<LayoutSection>& sections) {
    Shaping out;
    bool any_right_to_left = false;
    bool any_shaped = false;
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const char32_t c = foundation::decode_utf8(text, pos);
        any_right_to_left = any_right_to_left || is_right_to_left(c);
        any_shaped = any_shaped || needs_shaping(c);
    }
    if (!any_right_to_left && !any_shaped) return out;

    out.levels.assign(text.size(), 0);
    std::size_t si = 0;
    std::size_t paragraph_start = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    while (paragraph_start <= text.size()) {
        std::size_t paragraph_end = text.find('\n', paragraph_start);
        if (paragraph_end == std::string::npos) paragraph_end = text.size();
        const std::string_view paragraph(text.data() + paragraph_start, paragraph_end - paragraph_start);
        std::uint8_t paragraph_level = 0;
        if (any_right_to_left) {
            BidiLevels levels = bidi_levels(paragraph);
            paragraph_level = levels.paragraph;
            std::copy(levels.bytes.begin(), levels.bytes.end(),
                      out.levels.begin() + std::ptrdiff_t(paragraph_start));
            if (paragraph_end < text.size()) out.levels[paragraph_end] = paragraph_level;
        }
        out.paragraph_levels.push_back(paragraph_level);

        // Each character's section, level, face and whether it is shaped.
        std::vector<Char> chars;
        for (std::size_t pos = paragraph_start; pos < paragraph_end;) {
            Char ch;
            ch.start = std::uint32_t(pos);
            ch.c = foundation::decode_utf8(text, pos);
            ch.end = std::uint32_t(pos);
            while (si + 1 < sections.size() && ch.start >= sections[si].byte_end) ++si;
            ch.section = std::uint32_t(si);
            ch.level = out.levels[ch.start];
            if (ch.c == U'\t' || is_control(ch.c)) {
                chars.push_back(ch);
                continue;
            }
            const Char* before = chars.empty() ? nullptr : &chars.back();
            const bool joins = joins_previous(ch.c) && before && before->shaped && before->section == ch.section;
            ch.shaped = needs_shaping(ch.c) || (ch.level & 1u) != 0 || joins;
            // A mark stays in its letter's font when that font has it, so
            // that the shaper can place it on the letter.
            if (joins && (FT_Get_Char_Index(faces_[before->face]->face, FT_ULong(ch.c)) != 0 ||
                          u_charType(UChar32(ch.c)) == U_FORMAT_CHAR)) {
                ch.face = before->face;
            } else {
                ch.face = resolve(family(sections[si].format.font.family), ch.c).face;
            }
            chars.push_back(ch);
        }

        // Runs of shaped characters in one section, face and level.
        for (std::size_t i = 0; i < chars.size();) {
            if (!chars[i].shaped) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < chars.size() && chars[j].shaped && chars[j].section == chars[i].section &&
                   chars[j].face == chars[i].face && chars[j].level == chars[i].level)
                ++j;
            const Char& first = chars[i];
            const std::uint32_t run_end = chars[j - 1].end;
            const TextFormat& format = sections[first.section].format;
            const float scale = format.font.size / faces_[first.face]->units_per_em;

            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, text.data(), int(text.size()), first.start, int(run_end - first.start));
            hb_buffer_set_direction(buffer, (first.level & 1u) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(shaper(first.face), buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);

            // Where each cluster ends: at the next cluster's start, or the run's end.
            std::set<std::uint32_t> starts;
            for (unsigned g = 0; g < count; ++g) starts.insert(infos[g].cluster);
            for (unsigned g = 0; g < count;) {
                const std::uint32_t cluster = infos[g].cluster;
                auto next = starts.upper_bound(cluster);
                ShapedCluster shaped;
                shaped.end = next == starts.end() ? run_end : *next;
                std::size_t char_pos = cluster;
                const char32_t c = foundation::decode_utf8(text, char_pos);
                const bool space = foundation::is_white_space(c);
                for (; g < count && infos[g].cluster == cluster; ++g) {
                    Glyph glyph;
                    glyph.chr = c;
                    glyph.byte_index = cluster;
                    glyph.section = first.section;
                    glyph.font_size = format.font.size;
                    glyph.color = format.color;
                    glyph.level = first.level;
                    glyph.face = first.face;
                    glyph.glyph_index = infos[g].codepoint;
                    glyph.x = shaped.advance;
                    glyph.advance = float(positions[g].x_advance) * scale;
                    glyph.offset = {float(positions[g].x_offset) * scale, -float(positions[g].y_offset) * scale};
                    // Characters the shaper hides (joiners and the like) come as an empty glyph 0.
                    glyph.visible = !space && !(glyph.glyph_index == 0 && positions[g].x_advance == 0);
                    shaped.advance += glyph.advance;
                    shaped.glyphs.push_back(glyph);
                }
                out.clusters.insert_or_assign(cluster, std::move(shaped));
            }
            i = j;
        }
        paragraph_start = paragraph_end + 1;
    }
    hb_buffer_destroy(buffer);
    return out;
}

}  // namespace ovrane::paint
