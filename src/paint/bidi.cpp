/*
 * Classifies characters for layout and turns rows from reading order into visual order, with ICU
 * supplying the character properties, the embedding levels and the reordering. bidi_levels works
 * on text and answers one level per UTF-8 byte; reorder_row works on glyphs already laid out and
 * reads the level each one carries. No state is kept between calls.
 */
#include "paint/bidi.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ubidi.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include "foundation/unicode.hpp"

namespace ovrane::paint {

// European and Arabic-Indic digits answer false: their bidi classes are number classes, not among
// those listed.
bool is_right_to_left(char32_t c) {
    switch (u_charDirection(UChar32(c))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_RIGHT_TO_LEFT_ISOLATE:
            return true;
        default:
            return false;
    }
}

bool needs_shaping(char32_t c) {
    if (c < 0x0590) return false;  // Latin, Greek, Cyrillic, Armenian: glyph by glyph
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(c), &err);
    if (U_FAILURE(err)) return false;
    // Lists the scripts that go without shaping, so one missing here, such as Thai, is shaped by
    // default. Common and inherited characters answer false even inside a word of a shaped script.
    switch (script) {
        case USCRIPT_COMMON:
        case USCRIPT_INHERITED:
        case USCRIPT_UNKNOWN:
        case USCRIPT_LATIN:
        case USCRIPT_GREEK:
        case USCRIPT_CYRILLIC:
        case USCRIPT_ARMENIAN:
        case USCRIPT_GEORGIAN:
        case USCRIPT_HAN:
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA:
        case USCRIPT_HANGUL:
        case USCRIPT_BOPOMOFO:
        case USCRIPT_YI:
        case USCRIPT_BRAILLE:
            return false;
        default:
            return true;
    }
}

bool joins_previous(char32_t c) {
    switch (u_charType(UChar32(c))) {
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
        // Takes in the zero width joiner (U+200D), so piece_end in context.cpp does not count it
        // as the start of a letter.
        case U_FORMAT_CHAR:
            return true;
        default:
            return false;
    }
}

BidiLevels bidi_levels(std::string_view paragraph) {
    BidiLevels out;
    // Level 0, left to right, for every byte is also the answer when ICU fails below.
    out.bytes.assign(paragraph.size(), 0);
    // ubidi counts UTF-16 units: each unit remembers the byte its character starts at.
    std::vector<UChar> units;
    std::vector<std::size_t> unit_byte;
    units.reserve(paragraph.size());
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
        const std::size_t start = pos;
        const char32_t c = foundation::decode_utf8(paragraph, pos);
        if (c > 0xFFFF) {
            units.push_back(UChar(U16_LEAD(c)));
            units.push_back(UChar(U16_TRAIL(c)));
            unit_byte.insert(unit_byte.end(), {start, start});
        } else {
            units.push_back(UChar(c));
            unit_byte.push_back(start);
        }
    }
    UErrorCode err = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(int32_t(units.size()), 0, &err);
    if (bidi == nullptr || U_FAILURE(err)) {
        if (bidi) ubidi_close(bidi);
        return out;
    }
    // ICU keeps a pointer to the text rather than a copy, so units must stay alive and unchanged
    // until ubidi_close.
    ubidi_setPara(bidi, units.data(), int32_t(units.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
    if (U_SUCCESS(err)) {
        out.paragraph = ubidi_getParaLevel(bidi);
        // The array belongs to bidi, so it is read before the close.
        const UBiDiLevel* levels = units.empty() ? nullptr : ubidi_getLevels(bidi, &err);
        if (levels != nullptr && U_SUCCESS(err)) {
            for (std::size_t i = 0; i < units.size(); ++i) {
                const std::size_t begin = unit_byte[i];
                // A character's bytes run up to the start of the next unit's character. For "a"
                // and a four-byte emoji, unit_byte is {0, 1, 1}: the lead surrogate fills nothing
                // (1 to 1) and the trail fills bytes 1 to 5.
                const std::size_t end = i + 1 < units.size() ? unit_byte[i + 1] : paragraph.size();
                std::fill(out.bytes.begin() + std::ptrdiff_t(begin), out.bytes.begin() + std::ptrdiff_t(std::max(begin, end)),
                          std::uint8_t(levels[i]));
            }
        }
    }
    ubidi_close(bidi);
    return out;
}

void reorder_row(std::vector<Glyph>& glyphs, std::uint8_t paragraph_level, bool wrapped) {
    if (glyphs.empty()) return;
    // Cells: one character, or one shaped cluster (its glyphs share a byte index).
    struct Cell {
        std::size_t first = 0;
        std::size_t last = 0;  // one past
        float start = 0.0f;
        float width = 0.0f;
        float gap = 0.0f;  // kerning against the cell before it in reading order
        std::uint8_t level = 0;
        bool space = false;
    };
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (cells.empty() || glyphs[i].byte_index != glyphs[cells.back().first].byte_index) {
            cells.push_back({i, i + 1, glyphs[i].x, 0.0f, 0.0f, glyphs[i].level,
                             foundation::is_white_space(glyphs[i].chr)});
        } else {
            cells.back().last = i + 1;
        }
    }
    // Starting from the first cell's own start makes its gap 0, so left is where the row began.
    float end_before = cells.front().start;
    for (Cell& cell : cells) {
        const Glyph& tail = glyphs[cell.last - 1];
        cell.width = tail.x + tail.advance - cell.start;
        cell.gap = cell.start - end_before;
        end_before = tail.x + tail.advance;
    }
    const float left = cells.front().start - cells.front().gap;
    // White space ending the line takes the paragraph's level (rule L1); a
    // wrapped row's is set aside past its end.
    std::size_t kept = cells.size();
    while (kept > 0 && cells[kept - 1].space) {
        cells[kept - 1].level = paragraph_level;
        --kept;
    }
    // An unwrapped row reorders its trailing space too: in a right-to-left paragraph it ends up at
    // the far left. A wrapped row appends it after the ordered cells, still in reading order.
    const std::size_t ordered = wrapped ? kept : cells.size();
    std::vector<UBiDiLevel> levels;
    for (std::size_t i = 0; i < ordered; ++i) levels.push_back(cells[i].level);
    std::vector<int32_t> visual(ordered);
    // Maps visual position to cell index: levels {0, 0, 1, 1} give {0, 1, 3, 2}.
    if (ordered > 0) ubidi_reorderVisual(levels.data(), int32_t(ordered), visual.data());
    for (std::size_t i = ordered; i < cells.size(); ++i) visual.push_back(int32_t(i));

    std::vector<Glyph> placed;
    placed.reserve(glyphs.size());
    double x = left;  // in double, as a row's pen is laid out
    for (std::size_t v = 0; v < visual.size(); ++v) {
        const std::size_t i = std::size_t(visual[v]);
        const Cell& cell = cells[i];
        // Kerning is added only when the cell just placed also comes right before this one in
        // reading order. With {0, 1, 3, 2}, cell 1 keeps its gap while 3 and 2 get none.
        if (v > 0 && std::size_t(visual[v - 1]) + 1 == i) x += cell.gap;
        for (std::size_t g = cell.first; g < cell.last; ++g) {
            Glyph moved = glyphs[g];
            // Keeps each glyph's offset within its cell, so a shaped cluster moves as one piece.
            moved.x = float(x + (moved.x - cell.start));
            placed.push_back(moved);
        }
        x += cell.width;
    }
    glyphs = std::move(placed);
}

}  // namespace ovrane::paint
