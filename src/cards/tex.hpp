#pragma once
// A small TeX-like formula notation turned into MathML elements, in one
// left-to-right pass that never fails: what it does not understand is shown as
// upright text or as an operator sign.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovrane::cards {

// One parsed unit of a formula. Only the large operators (sums, products,
// integrals, limits) set the flag, which puts their scripts under and over them.
struct MathAtom {
    std::string mathml;
    bool large_operator = false;
};

// Formulas are typed by users and agents: beyond this many nested groups,
// arguments, scripts or roots the rest of the formula is shown as plain text,
// so no input can exhaust the stack.
inline constexpr int MAX_MATH_NESTING = 256;

// MathML for a formula, without an enclosing element; may be empty.
std::string tex_to_mathml(std::string_view text);

// A sequence of atoms with their scripts, from `pos` to the end or, in a
// group, to the closing brace (consumed). `depth` counts the enclosing atoms.
std::string parse_math_row(std::span<const char32_t> text, std::size_t& pos, bool in_group, int depth = 0);

// One atom at `pos`, or none (at the end, a space, a "\right." and the like).
std::optional<MathAtom> parse_math_atom(std::span<const char32_t> text, std::size_t& pos, int depth = 0);

// The argument of a fraction or root: a braced group's row without an
// enclosing mrow, else one atom, else the empty text.
std::string parse_math_argument(std::span<const char32_t> text, std::size_t& pos, int depth = 0);

// The sign of a large-operator command ("sum" gives "∑"), or none.
std::optional<std::string_view> find_large_operator(std::string_view name);

}  // namespace ovrane::cards
