#pragma once
// Choosing a built-in drawing to stand beside a line of text.
#include <string>
#include <string_view>
#include <vector>

#include "snippets/fields.hpp"

namespace ovrane::snippets {

// The lower-cased text cut at every character that is neither a letter nor a
// digit, empty pieces dropped.
std::vector<std::string> lower_case_words(std::string_view text);

// A catalogue drawing for the words of `text`: a drawing whose name (or a
// word of it) is one of the text's longer words, else the first keyword row
// that one of the words names, else "Star".
std::string pick_drawing_for_text(std::string_view text);

// The drawing the user named in the picture field `picture_key` (letters in
// any case, answered as the catalogue spells it), else one picked from
// `text`. An empty key means the form has no picture field.
std::string pick_snippet_picture(const FieldValues& values, std::string_view picture_key, std::string_view text);

}  // namespace ovrane::snippets
