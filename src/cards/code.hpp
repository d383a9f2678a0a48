#pragma once
// The code card: source code in a dark editor window, typed in line by line
// and coloured by a small grammar-free highlighter.
#include "cards/body.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace ovrane::cards {

// Which comments a language has: "#" lines; "//" lines and "/* */" blocks;
// "--" lines (with keywords matched in any case).
enum class CommentStyle { Hash, Slash, Dash };

// Keywords of many languages, compared with case.
extern const std::array<std::string_view, 114> CODE_KEYWORDS;

// The comment style for a language name, guessed from the code when the name is empty.
CommentStyle comment_style_for(std::string_view language, std::string_view code);

struct HighlightedLine {
    std::string html;
    bool in_block = false;  // still inside a block comment after the line
};

// One line's HTML with its tokens in colour classes ("k" keyword, "s" string,
// "c" comment, "n" number, "f" called name), everything escaped.
HighlightedLine highlight_code_line(std::span<const char32_t> line, CommentStyle style, bool in_block);

// The code template, from the fields "title", "code" and "language".
CardHtml code_card_html(const Fields& fields);

}  // namespace ovrane::cards
