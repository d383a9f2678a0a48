/*
 * Turns a TeX math string into MathML by recursive descent over decoded code points. A row is a
 * loop that asks for one atom after another and wraps each in the scripts that follow it; atoms in
 * turn open nested rows for braces and hand backslash commands to a dispatcher, which reads its
 * arguments through the same functions. All of them share one text span and one cursor, passed by
 * reference, which each reader leaves just after what it consumed. Every nested level passes a
 * higher depth, so the recursion is bounded. Malformed input is not reported: it still produces
 * some markup.
 */
#include "cards/tex.hpp"

#include "cards/body.hpp"
#include "foundation/unicode.hpp"

#include <array>
#include <utility>
#include <vector>

namespace ovrane::cards {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// The stated size has to grow with each new row: too many rows do not compile, while too few leave
// entries with an empty key.
constexpr std::array<Entry, 35> IDENTIFIERS{{
    {"alpha", "α"},   {"beta", "β"},    {"gamma", "γ"},    {"delta", "δ"},   {"epsilon", "ε"},
    {"zeta", "ζ"},    {"eta", "η"},     {"theta", "θ"},    {"iota", "ι"},    {"kappa", "κ"},
    {"lambda", "λ"},  {"mu", "μ"},      {"nu", "ν"},       {"xi", "ξ"},      {"pi", "π"},
    {"rho", "ρ"},     {"sigma", "σ"},   {"tau", "τ"},      {"phi", "φ"},     {"chi", "χ"},
    {"psi", "ψ"},     {"omega", "ω"},   {"Gamma", "Γ"},    {"Delta", "Δ"},   {"Theta", "Θ"},
    {"Lambda", "Λ"},  {"Pi", "Π"},      {"Sigma", "Σ"},    {"Phi", "Φ"},     {"Psi", "Ψ"},
    {"Omega", "Ω"},   {"infty", "∞"},   {"partial", "∂"},  {"nabla", "∇"},   {"hbar", "ℏ"},
}};

constexpr std::array<Entry, 31> OPERATORS{{
    {"times", "×"},      {"cdot", "·"},        {"div", "÷"},
    {"pm", "±"},         {"mp", "∓"},          {"leq", "≤"},
    {"le", "≤"},         {"geq", "≥"},         {"ge", "≥"},
    {"neq", "≠"},        {"ne", "≠"},          {"approx", "≈"},
    {"equiv", "≡"},      {"propto", "∝"},      {"to", "→"},
    {"rightarrow", "→"}, {"leftarrow", "←"},   {"Rightarrow", "⇒"},
    {"leftrightarrow", "↔"}, {"rightleftharpoons", "⇌"}, {"in", "∈"},
    {"notin", "∉"},      {"subset", "⊂"},      {"cup", "∪"},
    {"cap", "∩"},        {"forall", "∀"},      {"exists", "∃"},
    {"cdots", "⋯"},      {"ldots", "…"},       {"degree", "°"},
    {"circ", "∘"},
}};

constexpr std::array<Entry, 5> LARGE_OPERATORS{{
    {"sum", "∑"}, {"prod", "∏"}, {"int", "∫"}, {"oint", "∮"}, {"lim", "lim"},
}};

// A linear search for an exact, case-sensitive match, so "in" never matches "int" and "pi" differs
// from "Pi". The returned view points into a string literal and stays valid for the whole run.
std::optional<std::string_view> lookup(std::span<const Entry> table, std::string_view name) {
    for (const auto& [key, text] : table)
        if (key == name) return text;
    return std::nullopt;
}

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The character at `pos`, or 0 at or beyond the end (used only to ask
// whether a digit follows, which 0 never is).
char32_t at(std::span<const char32_t> text, std::size_t pos) { return pos < text.size() ? text[pos] : 0; }
bool at_end(std::span<const char32_t> text, std::size_t pos) { return pos >= text.size(); }

void append_escaped(std::string& out, char32_t c) {
    std::string s;
    foundation::append_utf8(s, c);
    out += escape_html(s);
}

void append_escaped(std::string& out, std::span<const char32_t> chars) {
    std::string s;
    for (char32_t c : chars) foundation::append_utf8(s, c);
    out += escape_html(s);
}

void append_mo(std::string& out, char32_t c) {
    out += "<mo>";
    append_escaped(out, c);
    out += "</mo>";
}

void skip_spaces(std::span<const char32_t> text, std::size_t& pos) {
    while (!at_end(text, pos) && text[pos] == U' ') ++pos;
}

// The writers below append to `out` in place: a deeply nested formula is then
// copied once per level at most, not once per enclosing template.
void row_into(std::string& out, std::span<const char32_t> text, std::size_t& pos, bool in_group, int depth);
// None means that no element was written (end of text, a space, or an invisible delimiter).
// Otherwise exactly one element was appended, and the flag tells row_into whether it takes its
// limits below and above.
std::optional<bool> atom_into(std::string& out, std::span<const char32_t> text, std::size_t& pos, int depth);

// A braced argument is written as bare siblings without an element of its own, and a missing one
// writes nothing, so the caller has to supply the wrapper where MathML counts children.
void argument_into(std::string& out, std::span<const char32_t> text, std::size_t& pos, int depth) {
    skip_spaces(text, pos);
    if (!at_end(text, pos) && text[pos] == U'{') {
        ++pos;
        row_into(out, text, pos, true, depth);
        return;
    }
    atom_into(out, text, pos, depth);
}

// A command after its backslash. Answers the large-operator flag, or none
// when the command gives no atom.
std::optional<bool> command_into(std::string& out, std::span<const char32_t> text, std::size_t& pos, int depth) {
    std::string name;
    while (!at_end(text, pos) && is_ascii_letter(text[pos])) name.push_back(static_cast<char>(text[pos++]));

    // No letter follows the backslash, so the command is one character. Consuming it here keeps an
    // escaped brace from opening or closing a group: \{ becomes a plain operator.
    if (name.empty()) {
        if (at_end(text, pos)) {
            out += "<mspace width=\"0.2em\"/>";
            return false;
        }
        char32_t c = text[pos++];
        if (c == U' ' || c == U'!' || c == U',' || c == U';') out += "<mspace width=\"0.2em\"/>";
        else append_mo(out, c);
        return false;
    }
    if (name == "frac" || name == "dfrac" || name == "tfrac") {
        // mfrac needs exactly two children; the mrow pair guarantees that even when an argument is
        // empty or holds several atoms.
        out += "<mfrac><mrow>";
        argument_into(out, text, pos, depth + 1);
        out += "</mrow><mrow>";
        argument_into(out, text, pos, depth + 1);
        out += "</mrow></mfrac>";
        return false;
    }
    if (name == "sqrt") {
        if (!at_end(text, pos) && text[pos] == U'[') {
            std::size_t start = pos + 1;
            std::size_t end = start;
            while (end < text.size() && text[end] != U']') ++end;
            // The cursor has to pass the index first, because mroot wants the radicand before it.
            // For \sqrt[3]{x} the cursor moves to the opening brace, x is written, and then the
            // saved range "3" is read with its own cursor. Without a closing bracket the index
            // runs to the end and the radicand is empty.
            pos = end < text.size() ? end + 1 : end;
            out += "<mroot><mrow>";
            argument_into(out, text, pos, depth + 1);
            out += "</mrow><mrow>";
            std::size_t index_pos = 0;
            row_into(out, text.subspan(start, end - start), index_pos, false, depth + 1);
            out += "</mrow></mroot>";
            return false;
        }
        out += "<msqrt>";
        argument_into(out, text, pos, depth + 1);
        out += "</msqrt>";
        return false;
    }
    if (name == "left" || name == "right" || name == "big" || name == "Big" || name == "bigg" || name == "Bigg") {
        if (at_end(text, pos)) {
            out += "<mo> </mo>";
            return false;
        }
        char32_t delimiter = text[pos++];
        // A dot stands for an invisible delimiter: it is consumed but writes nothing, so row_into
        // must not treat it as a base.
        if (delimiter == U'.') return std::nullopt;
        append_mo(out, delimiter);
        return false;
    }
    if (name == "quad" || name == "qquad") {
        out += "<mspace width=\"1em\"/>";
        return false;
    }
    if (name == "text" || name == "mathrm" || name == "textrm" || name == "operatorname") {
        skip_spaces(text, pos);
        out += "<mtext>";
        if (!at_end(text, pos) && text[pos] == U'{') {
            // The content is copied as characters up to the first closing brace rather than
            // parsed, which is what keeps its spaces.
            std::size_t start = ++pos;
            while (pos < text.size() && text[pos] != U'}') ++pos;
            append_escaped(out, text.subspan(start, pos - start));
            if (pos < text.size()) ++pos;
        }
        out += "</mtext>";
        return false;
    }
    if (auto c = lookup(IDENTIFIERS, name)) {
        out += "<mi>";
        out += *c;
        out += "</mi>";
        return false;
    }
    if (auto c = lookup(OPERATORS, name)) {
        out += "<mo>";
        out += *c;
        out += "</mo>";
        return false;
    }
    if (auto c = find_large_operator(name)) {
        // With movablelimits off, the limits stay below and above the sign in inline formulas too.
        out += "<mo largeop=\"true\" movablelimits=\"false\">";
        out += *c;
        out += "</mo>";
        return true;
    }
    // An unknown command shows its own name. It needs no escaping, since only ASCII letters were
    // collected.
    out += "<mi mathvariant=\"normal\">";
    out += name;
    out += "</mi>";
    return false;
}

std::optional<bool> atom_into(std::string& out, std::span<const char32_t> text, std::size_t& pos, int depth) {
    if (at_end(text, pos)) return std::nullopt;
    // Too deep: the rest of the span becomes plain text. Moving the cursor to the end makes the
    // enclosing loops over this span stop, while each level still writes its closing tag, so the
    // markup stays balanced.
    if (depth > MAX_MATH_NESTING) {
        out += "<mtext>";
        append_escaped(out, text.subspan(pos));
        out += "</mtext>";
        pos = text.size();
        return false;
    }
    const char32_t c = text[pos];
    if (c == U'{') {
        ++pos;
        out += "<mrow>";
        row_into(out, text, pos, true, depth + 1);
        out += "</mrow>";
        return false;
    }
    if (c == U'\\') {
        ++pos;
        return command_into(out, text, pos, depth);
    }
    if (c == U' ') {
        ++pos;
        return std::nullopt;
    }
    // A point belongs to the number only when a digit follows: "3.14" and ".5" are single numbers,
    // but "3." gives the number 3 and then an operator.
    if (is_digit(c) || (c == U'.' && is_digit(at(text, pos + 1)))) {
        out += "<mn>";
        out.push_back(static_cast<char>(c));
        ++pos;
        while (!at_end(text, pos) && (is_digit(text[pos]) || (text[pos] == U'.' && is_digit(at(text, pos + 1)))))
            out.push_back(static_cast<char>(text[pos++]));
        out += "</mn>";
        return false;
    }
    // Each branch below uses exactly this one character, so the cursor advances even for symbols
    // with no special meaning.
    ++pos;
    if (is_ascii_letter(c) || foundation::is_alphabetic(c)) {
        out += "<mi>";
        append_escaped(out, c);
        out += "</mi>";
    } else if (c == U'*') {
        out += "<mo>·</mo>";
    } else if (c == U'-') {
        out += "<mo>−</mo>";
    } else {
        append_mo(out, c);
    }
    return false;
}

// Nested groups consume their own closing brace, so one seen here belongs to this row: it ends a
// group, and outside a group it is dropped. An unclosed group ends with the text.
void row_into(std::string& out, std::span<const char32_t> text, std::size_t& pos, bool in_group, int depth) {
    while (!at_end(text, pos)) {
        if (text[pos] == U'}') {
            ++pos;
            if (in_group) return;
            continue;
        }
        // The base is written before it is known whether scripts follow, so its start is kept as
        // an offset, which survives reallocation of the string, and the opening tag is inserted
        // there later.
        const std::size_t base_at = out.size();
        std::optional<bool> large = atom_into(out, text, pos, depth);
        if (!large) continue;

        std::optional<std::string> sup, sub;
        while (true) {
            skip_spaces(text, pos);
            if (at_end(text, pos) || (text[pos] != U'^' && text[pos] != U'_')) break;
            std::optional<std::string>& script = text[pos] == U'^' ? sup : sub;
            ++pos;
            // Scripts may come in either order. Engaging the value first records the script even
            // if its atom writes nothing, and a repeated script of the same kind replaces the
            // earlier one.
            script.emplace();
            atom_into(*script, text, pos, depth);
        }
        if (!sup && !sub) continue;

        std::string_view open, close;
        if (!sub) {
            open = "<msup>", close = "</msup>";
        } else if (!sup) {
            open = *large ? "<munder>" : "<msub>";
            close = *large ? "</munder>" : "</msub>";
        } else {
            // \sum_{i}^{n} gives munderover, while x_1^2 gives msubsup.
            open = *large ? "<munderover>" : "<msubsup>";
            close = *large ? "</munderover>" : "</msubsup>";
        }
        out.insert(base_at, open);
        // MathML expects the subscript before the superscript, whatever the source order. The mrow
        // makes each script one child, even when it is empty.
        for (const std::optional<std::string>* script : {&sub, &sup}) {
            if (!*script) continue;
            out += "<mrow>";
            out += **script;
            out += "</mrow>";
        }
        out += close;
    }
}

}  // namespace

std::optional<std::string_view> find_large_operator(std::string_view name) { return lookup(LARGE_OPERATORS, name); }

// The cursor can move even when the result is none, as after a space, so a caller that loops
// should test for the end of the text itself.
std::optional<MathAtom> parse_math_atom(std::span<const char32_t> text, std::size_t& pos, int depth) {
    MathAtom atom;
    std::optional<bool> large = atom_into(atom.mathml, text, pos, depth);
    if (!large) return std::nullopt;
    atom.large_operator = *large;
    return atom;
}

std::string parse_math_argument(std::span<const char32_t> text, std::size_t& pos, int depth) {
    std::string out;
    argument_into(out, text, pos, depth);
    return out;
}

// With in_group set, the cursor must already be past the opening brace; it is left after the
// closing one.
std::string parse_math_row(std::span<const char32_t> text, std::size_t& pos, bool in_group, int depth) {
    std::string out;
    row_into(out, text, pos, in_group, depth);
    return out;
}

// The result is the bare row without a surrounding math element. The byte length is enough to
// reserve, as a code point takes at least one byte.
std::string tex_to_mathml(std::string_view text) {
    std::vector<char32_t> chars;
    chars.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) chars.push_back(foundation::decode_utf8(text, pos));
    std::size_t pos = 0;
    return parse_math_row(chars, pos, false, 0);
}

}  // namespace ovrane::cards
