/*
 * Turns font records into glyphs made of strokes and sets text with them. pen_text_strokes looks
 * in a cache shared by all threads; on a miss it runs layout_pen_text on the built-in face, which
 * is parsed at first use and never freed. Results are shared and constant, so a caller may keep
 * one after the cache has dropped it.
 */
#include "pen_font/pen_font.hpp"

#include "foundation/unicode.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ovrane::pen_font {

namespace {

// Allows blanks around the digits and one plus sign: " 12" gives 12, while "1 2", "-1" and blanks
// alone give nothing. The caller passes three characters, so the number stays at 999 or below.
std::optional<std::size_t> parse_count(std::string_view field) {
    std::size_t b = 0, e = field.size();
    while (b < e && (field[b] == ' ' || field[b] == '\t')) ++b;
    while (e > b && (field[e - 1] == ' ' || field[e - 1] == '\t')) --e;
    field = field.substr(b, e - b);
    if (!field.empty() && field[0] == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    std::size_t n = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// Coordinates are characters counted from 'R': 'M' is -5, 'W' is 5.
float coord(char c) { return static_cast<float>(static_cast<int>(static_cast<unsigned char>(c)) - 'R'); }

}  // namespace

PenFont parse_pen_font(std::string_view data) {
    std::string t;
    t.reserve(data.size());
    // Line breaks may fall inside a record, so they go before positions are counted.
    for (char c : data)
        if (c != '\n' && c != '\r') t.push_back(c);

    PenFont font;
    std::size_t pos = 0;
    while (pos + 8 <= t.size()) {
        // A record is five skipped characters, three for the count n, then n pairs, the first
        // being the bearings. A count of 3 at position 0 puts the pairs at 8 to 13: bearings and
        // two points.
        auto n = parse_count(std::string_view(t).substr(pos + 5, 3));
        if (!n) {
            // No count here, so the search for a record moves on by one character.
            ++pos;
            continue;
        }
        std::size_t start = pos + 8;
        std::size_t end = std::min(t.size(), start + 2 * *n);
        pos = end;
        if (end - start < 2) continue;
        PenGlyph glyph;
        glyph.left = coord(t[start]);
        glyph.right = coord(t[start + 1]);
        std::vector<Stroke> strokes(1);
        for (std::size_t i = start + 2; i + 1 < end; i += 2) {
            if (t[i] == ' ' && t[i + 1] == 'R') {
                strokes.emplace_back();
            } else {
                strokes.back().push_back(Point{coord(t[i]), coord(t[i + 1])});
            }
        }
        // Drops strokes of fewer than two points, such as the empty one after a closing pen-up
        // pair.
        for (auto& s : strokes)
            if (s.size() >= 2) glyph.strokes.push_back(std::move(s));
        font.glyphs.push_back(std::move(glyph));
    }
    return font;
}

const PenFont& load_pen_font() {
    static const PenFont* font = new PenFont(parse_pen_font(kPenFontData));
    return *font;
}

PenText layout_pen_text(const PenFont& font, std::string_view text) {
    PenText out;
    float width = 0.0f;
    std::size_t lines = 0;
    std::size_t line_start = 0;
    while (true) {
        std::size_t line_end = text.find('\n', line_start);
        std::string_view line = text.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos
                                                                                          : line_end - line_start);
        float baseline = kPenLineHeight * static_cast<float>(lines) + kPenBaselineOffset;
        float x = 0.0f;
        bool in_word = false;
        std::size_t pos = 0;
        while (pos < line.size()) {
            char32_t c = foundation::decode_utf8(line, pos);
            std::size_t index = 31;  // "?" stands in for every code outside the face
            // 'A' is 65, so glyph 33. The test for 32 comes first because a smaller code would
            // wrap round in the subtraction.
            if (c >= 32 && c - 32 < font.glyphs.size()) index = c - 32;
            if (index >= font.glyphs.size()) break;  // a damaged face without "?"
            const PenGlyph& g = font.glyphs[index];
            if (foundation::is_white_space(c)) {
                in_word = false;
            } else {
                // The sizes before each append serve as indexes. For "ab c" with one stroke in a
                // and two in b, char_strokes is 0, 1, 3 and word_chars is 0, 2.
                if (!in_word) out.word_chars.push_back(out.char_strokes.size());
                in_word = true;
                out.char_strokes.push_back(out.strokes.size());
                for (const Stroke& s : g.strokes) {
                    Stroke placed;
                    placed.reserve(s.size());
                    // Puts the left bearing at the pen position: with x at 20 and left at -5, a
                    // point at -5 lands on 20.
                    for (const Point& p : s) placed.push_back(Point{x - g.left + p.x, baseline + p.y});
                    out.strokes.push_back(std::move(placed));
                }
            }
            x += g.right - g.left;
        }
        width = std::max(width, x);
        ++lines;
        // An empty text still counts as one line, and a final line break adds an empty one.
        if (line_end == std::string_view::npos) break;
        line_start = line_end + 1;
    }
    out.width = width > 1.0f ? width : 1.0f;
    out.height = static_cast<float>(lines) * kPenLineHeight;
    out.pacing = library::pace_strokes(out.strokes);
    out.ink.add(out.strokes);
    return out;
}

namespace {
struct PenTextCache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const PenText>, std::less<>> texts;
};
PenTextCache& cache() {
    // Never destroyed: painting threads may outlive main.
    static PenTextCache* c = new PenTextCache();
    return *c;
}
}  // namespace

std::shared_ptr<const PenText> pen_text_strokes(std::string_view text) {
    PenTextCache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (auto it = c.texts.find(text); it != c.texts.end()) return it->second;
    }
    // Laid out without the lock; a concurrent layout of the same text gives an equal result.
    auto laid_out = std::make_shared<const PenText>(layout_pen_text(load_pen_font(), text));
    std::lock_guard lock(c.mutex);
    // Empties the whole cache once it holds 257 texts; layouts in use live on through their shared
    // pointers.
    if (c.texts.size() > 256) c.texts.clear();
    c.texts.insert_or_assign(std::string(text), laid_out);
    return laid_out;
}

}  // namespace ovrane::pen_font
