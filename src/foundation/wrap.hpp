#pragma once
// Re-wrapping a text to a number of characters per line.
#include <cstddef>
#include <string>
#include <string_view>

namespace ovrane::foundation {

// Fills lines greedily with the text's words (split at Unicode white space,
// each run of it made one space), at most `width` characters (code points) a
// line, breaking only where `line_break_offsets` allows: between words, and
// within the words of scripts written without spaces (Chinese, Japanese,
// Thai...). What cannot break and is longer than `width` stands alone. A bullet item (a lead before the first letter or
// digit holding "*", "•" or "-") keeps its lead in front and indents following
// lines by four spaces; other texts keep their leading white space in front of
// every line.
std::string rewrap_text(std::string_view text, std::size_t width);

// As many lines as rewrap_text makes at `width`, broken where it may break
// them, so that as few lines as can be hold one word alone (in a text of
// several), then the longest line is as short as can be, then the lines are
// as even as can be.
std::string rewrap_balanced(std::string_view text, std::size_t width);

}  // namespace ovrane::foundation
