#pragma once
// Unicode facts the program needs in several places, answered by ICU so that
// every module agrees on what counts as white space, a letter or a digit.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::foundation {

// Code point classes (Unicode properties White_Space, Alphabetic, Numeric:
// numeric means general category Nd, Nl or No).
bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
// Letters (general category L), decimal digits (Nd), and the Uppercase and
// Lowercase properties.
bool is_letter(char32_t c);
bool is_decimal_digit(char32_t c);
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

// Trims Unicode white space from both ends (or one end) of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// ASCII letters only, for protocol words, hex digits and names that compare
// without regard to case; other bytes pass unchanged.
char ascii_lower(char c);
std::string ascii_lowered(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// The text with its first byte upper-cased when it is an ASCII letter (a
// label word shown as the start of a sentence).
std::string ascii_upper_first(std::string text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// ASCII white space as markup, style sheets, URLs and base64 read it: space,
// tab, line feed, form feed and carriage return (not the vertical tab that
// std::isspace adds). For the bytes of pictures and other documents, where
// Unicode white space is no separator.
bool is_ascii_blank(char c);
std::string_view trim_ascii_blank(std::string_view text);

// The words of UTF-8 text: the runs between Unicode white space (line breaks
// included), in order, as views into the text.
std::vector<std::string_view> split_white_space(std::string_view text);

// Full Unicode lower-casing (locale independent; "İ" becomes two code points).
std::string to_lower_full(std::string_view text);
// Full Unicode upper-casing (locale independent; "ß" becomes "SS").
std::string to_upper_full(std::string_view text);

// Decodes one code point from UTF-8 at `pos`, advancing it. Invalid bytes decode
// as U+FFFD, one byte at a time.
char32_t decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view text);
// The bytes with every invalid UTF-8 byte replaced by U+FFFD (for file names
// and program output).
std::string utf8_lossy(std::string_view bytes);
// Number of code points.
std::size_t utf8_length(std::string_view text);

// The text in double quotes with the escapes a debug listing uses: \t \r \n
// \\ \" \0, and \u{hex} for other control, format, separator, private-use,
// unassigned and combining code points. Used in reader messages such as
// `invalid type: string "a\tb", expected f32`.
std::string debug_quoted(std::string_view text);

}  // namespace ovrane::foundation
