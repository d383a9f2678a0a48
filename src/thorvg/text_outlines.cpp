/*
 * Draws runs of text as SVG path data, one string per run, from glyph outlines that FreeType
 * reads. `text_outline_paths` first settles the blanks across all runs, then walks them with one
 * pen that `outline_run` moves as it collects commands. The commands are kept as points until the
 * line ends, because a centred or end-anchored line can be shifted only once its width is known;
 * `path_of` then writes them. A run whose font can't be used gets an empty path.
 */
#include "thorvg/text_outlines.hpp"

#include <cmath>
#include <memory>
#include <mutex>
#include <span>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "foundation/unicode.hpp"
#include "paint/embedded_fonts.hpp"
#include "paint/fallback_fonts.hpp"

namespace ovrane::thorvg {

namespace {

// Far more than any label: a document's text beyond it isn't outlined.
constexpr std::size_t kMaxGlyphs = 20000;

std::string trimmed(std::string_view text) { return std::string(foundation::trim_ascii_blank(text)); }

// Only ASCII letters change, so the bytes of other UTF-8 characters stay whole.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The first name of a font-family value, without its quotes.
std::string first_family(std::string_view value) {
    std::string name = trimmed(value.substr(0, value.find(',')));
    // Quotes go only as a matching pair; the size test keeps a lone quote from counting as both
    // ends.
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front())
        name = trimmed(std::string_view(name).substr(1, name.size() - 2));
    return name;
}

// The bytes of the font a family is drawn with: the built-in faces for
// the program's own families and the generic ones, fontconfig's choice
// otherwise. The bytes stay for the whole process.
std::span<const std::uint8_t> font_bytes_for(const std::string& family) {
    const std::string lower = lowered(family);
    if (lower.empty() || lower == "clean" || lower == "sans-serif" || lower == "dejavu sans")
        return paint::dejavu_sans_font();
    if (lower == "monospace" || lower == "typewriter" || lower == "dejavu sans mono")
        return paint::dejavu_sans_mono_font();
    const auto installed = paint::installed_family_font(family);
    // `outline_run` opens face 0 of the bytes it gets, so a font that sits at another index of its
    // file would come out as the wrong face; the built-in one is used instead.
    if (!installed || !installed->bytes || installed->face_index != 0) return paint::dejavu_sans_font();
    return {installed->bytes->data(), installed->bytes->size()};
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // The high bits of the first byte tell the length of a UTF-8 sequence; 0 marks a byte that
        // can't begin one.
        const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        // A bad first byte, or a sequence cut off by the end of the text, becomes one replacement
        // character. Moving on by a single byte lets decoding pick up at the next good character.
        if (length == 0 || at + length > text.size()) {
            out.push_back(U'\uFFFD');
            ++at;
            continue;
        }
        // The mask keeps the first byte's payload, 0x1f for two bytes, and each later byte adds
        // six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9, "é".
        char32_t c = length == 1 ? byte : byte & (0x7f >> length);
        for (int i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
        out.push_back(c);
        at += length;
    }
    return out;
}

// A point of an outline in user units, before the line's anchor moves it.
struct Point {
    double x = 0.0;
    double y = 0.0;
};

// One SVG path command. Only the first `count` points are meant: none for Z, one for M and L, two
// for Q, three for C.
struct Command {
    char op = 'M';
    Point points[3]{};
    int count = 1;
};

// What the FreeType callbacks share through their `user` pointer. `commands` is borrowed, `scale`
// takes font units to user units, and `open` is true while a contour still lacks its Z.
struct Outliner {
    std::vector<Command>* commands = nullptr;
    Point origin{};
    double scale = 1.0;
    bool open = false;

    // Font outlines have y growing upward and SVG has it downward, hence the minus: with an origin
    // y of 100 and a scale of 0.01, a point 700 units up lands at 93.
    Point at(const FT_Vector* v) const { return {origin.x + v->x * scale, origin.y - v->y * scale}; }
    void add(char op, std::initializer_list<const FT_Vector*> vectors) {
        Command command{op, {}, 0};
        for (const FT_Vector* v : vectors) command.points[command.count++] = at(v);
        commands->push_back(command);
    }
};

// FreeType announces where a contour starts but not where it ends, so each start closes the one
// before; `outline_run` closes the last. Returning 0 here and in the other callbacks lets the
// decomposition go on.
int move_to(const FT_Vector* to, void* user) {
    auto* o = static_cast<Outliner*>(user);
    if (o->open) o->commands->push_back(Command{'Z', {}, 0});
    o->add('M', {to});
    o->open = true;
    return 0;
}
int line_to(const FT_Vector* to, void* user) {
    static_cast<Outliner*>(user)->add('L', {to});
    return 0;
}
// SVG has both quadratic and cubic curves, so either kind of font outline passes through without
// being approximated.
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<Outliner*>(user)->add('Q', {control, to});
    return 0;
}
int cubic_to(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    static_cast<Outliner*>(user)->add('C', {control1, control2, to});
    return 0;
}

// Every `Face` must be gone before its library, as FT_Done_FreeType destroys the faces still open
// in it.
struct FreeLibrary {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FreeFace {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, FreeLibrary>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FreeFace>;

// A run's glyphs, drawn from the pen on and moving it.
void outline_run(FT_Library library, const TextRun& run, const std::u32string& words, Point& pen,
                 std::vector<Command>& commands, std::size_t& glyphs) {
    const auto bytes = font_bytes_for(first_family(run.family));
    FT_Face raw = nullptr;
    // FreeType reads from these bytes without copying them, so they must outlive the face. On
    // failure the run draws nothing and the pen stays put.
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &raw) != 0) return;
    const Face face(raw);
    // `units_per_EM` is the divisor of the scale below and can be 0 for a font without scalable
    // outlines.
    if (face->units_per_EM == 0 || !(std::isfinite(run.font_size) && run.font_size > 0)) return;
    Outliner outliner{&commands, {}, run.font_size / face->units_per_EM, false};
    const FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
    // Starts at 0 for each run, so no kerning is applied between the last glyph of one run and the
    // first of the next.
    FT_UInt previous = 0;
    for (const char32_t c : words) {
        // The count is shared by all the runs, so the limit is for the whole text; past it the pen
        // no longer moves either.
        if (++glyphs > kMaxGlyphs) return;
        // Index 0 is the font's missing-glyph shape: it is drawn and advances like others but
        // takes no part in kerning.
        const FT_UInt glyph = FT_Get_Char_Index(face.get(), c);
        if (previous != 0 && glyph != 0 && FT_HAS_KERNING(face.get())) {
            FT_Vector kerning{};
            if (FT_Get_Kerning(face.get(), previous, glyph, FT_KERNING_UNSCALED, &kerning) == 0)
                pen.x += kerning.x * outliner.scale;
        }
        previous = glyph;
        // Unscaled loading keeps points, advance and kerning all in font units, so
        // `outliner.scale` is the only conversion. A glyph that fails to load is skipped without
        // an advance.
        if (FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) continue;
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            outliner.origin = pen;
            outliner.open = false;
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &outliner);
            if (outliner.open) commands.push_back(Command{'Z', {}, 0});
        }
        // The pen moves even when nothing was drawn, which is how a space leaves its gap.
        pen.x += face->glyph->advance.x * outliner.scale;
    }
}

void append_number(std::string& out, double value) {
    // Values that would round to zero are made zero first, or a small negative one would be
    // written "-0". Infinity and NaN have no form in path data.
    if (!std::isfinite(value) || std::abs(value) < 0.005) value = 0.0;
    std::string number = fmt::format("{:.2f}", value);
    while (number.back() == '0') number.pop_back();
    // The point stops the loop above, so whole numbers keep their own zeros: 100.00 becomes "100"
    // and 12.50 becomes "12.5".
    if (number.back() == '.') number.pop_back();
    out += number;
}

// Writes the commands as, for example, "M1,2 L3,4 Z". `shift` moves x only, as anchoring is along
// the line.
std::string path_of(const std::vector<Command>& commands, double shift) {
    std::string out;
    for (const Command& command : commands) {
        if (!out.empty()) out += ' ';
        out += command.op;
        for (int i = 0; i < command.count; ++i) {
            out += i == 0 ? "" : " ";
            append_number(out, command.points[i].x + shift);
            out += ',';
            append_number(out, command.points[i].y);
        }
    }
    return out;
}

// The words as an SVG lays out a text element's content by default:
// breaks and tabs are spaces, runs of spaces one, none at either end.
std::vector<std::u32string> laid_out_words(const std::vector<TextRun>& runs) {
    std::vector<std::u32string> words;
    // Starts true to drop leading spaces, and is kept from run to run so that a space at a join
    // counts once: "a " and " b" become "a " and "b".
    bool space_before = true;
    for (const TextRun& run : runs) {
        std::u32string out;
        for (char32_t c : code_points(run.words)) {
            if (c == U'\n' || c == U'\r' || c == U'\t') c = U' ';
            if (c == U' ' && space_before) continue;
            space_before = c == U' ';
            out += c;
        }
        // Pushed even when empty, so that index i here is still run i.
        words.push_back(std::move(out));
    }
    // Spaces are already single, so at most one is left at the end, in the last run that has any
    // words.
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        if (word->empty()) continue;
        if (word->back() == U' ') word->pop_back();
        break;
    }
    return words;
}

}  // namespace

std::vector<std::string> text_outline_paths(const std::vector<TextRun>& runs) {
    // Sized up front, so a failure to start FreeType still gives one string per run, all empty.
    std::vector<std::string> paths(runs.size());
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0) return paths;
    const Library library(raw);
    const std::vector<std::u32string> words = laid_out_words(runs);
    // Each line of text (from one given x to the next) is moved as a whole.
    std::vector<std::vector<Command>> commands(runs.size());
    std::size_t line_start = 0;
    double line_x = 0.0;
    Point pen{};
    std::size_t glyphs = 0;
    const auto finish_line = [&](std::size_t end) {
        const double advance = pen.x - line_x;
        const TextAnchor anchor = line_start < runs.size() ? runs[line_start].anchor : TextAnchor::Start;
        const double shift = anchor == TextAnchor::Middle ? -advance / 2 : anchor == TextAnchor::End ? -advance : 0.0;
        for (std::size_t i = line_start; i < end; ++i) paths[i] = path_of(commands[i], shift);
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TextRun& run = runs[i];
        // The line before must be finished while `pen.x` still marks its end, as its width is
        // measured from there. A new y alone starts no line.
        if (run.x && i > 0) {
            finish_line(i);
            line_start = i;
        }
        if (run.x) pen.x = *run.x;
        if (run.y) pen.y = *run.y;
        // Offsets add to the given position, or to where the last run left the pen.
        pen.x += run.dx;
        pen.y += run.dy;
        // Taken after `dx`, so a line's first offset isn't part of its width, while offsets of
        // later runs in it are.
        if (run.x || i == 0) line_x = pen.x;
        outline_run(library.get(), run, words[i], pen, commands[i], glyphs);
    }
    // No further x comes to end the last line, so it is finished here.
    finish_line(runs.size());
    return paths;
}

}  // namespace ovrane::thorvg
