#pragma once
// Re-wrapping a text to a number of characters per line.
#include <cstddef>
#include <string>
#include <string_view>

namespace ovrane::foundation {

// Fills lines greedily with the text's words (split at Unicode white space),
// at most `width` characters (code points) a line; a longer word stands alone
// and words are never broken. A bullet item (a lead before the first letter or
// digit holding "*", "•" or "-") keeps its lead in front and indents following
// lines by four spaces; other texts keep their leading white space in front of
// every line.
std::string rewrap_text(std::string_view text, std::size_t width);

// rewrap_text at the narrowest width that takes no more lines than `width`
// does: the lines come out even, and no word is left alone on the last one.
std::string rewrap_balanced(std::string_view text, std::size_t width);

}  // namespace ovrane::foundation
