/*
 * Answers questions about single code points through ICU and builds the UTF-8 text helpers on one
 * decoder. decode_utf8 moves a byte position forward, and the validating, counting, trimming,
 * splitting and quoting functions loop over it until the position reaches the end. Bad bytes
 * therefore never stop a loop: each counts as one U+FFFD. The trimming and splitting functions
 * return views, so the caller's text has to outlive their results. The ASCII helpers work on bytes
 * and leave those of multi-byte characters alone.
 */
#include "foundation/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <fmt/format.h>

namespace ovrane::foundation {

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

// Wider than is_decimal_digit: "½" passes here as U_OTHER_NUMBER but is no decimal digit.
bool is_numeric(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

// Narrower than is_alphabetic: the Roman numeral sign U+2167 is alphabetic but, being a letter
// number, no letter.
bool is_letter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }

bool is_decimal_digit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)) != 0; }

bool is_uppercase(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)) != 0; }

bool is_lowercase(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)) != 0; }

// The caller must make sure that pos < s.size(), since the first byte is read unchecked. Each path
// advances pos by at least one, which is what ends the callers' loops.
char32_t decode_utf8(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte gives the length and the top bits; `min` is the smallest value that needs this
    // length. For C3 A9, len is 2 and cp starts as 3, then becomes (3 << 6) | 0x29 = 0xE9, "é".
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else { ++pos; return 0xFFFD; }
    // A sequence cut off by the end gives up one byte only, so E2 82 at the end of the text
    // decodes as two U+FFFD.
    if (pos + len > s.size()) { ++pos; return 0xFFFD; }
    for (int i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) { ++pos; return 0xFFFD; }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past the Unicode range and surrogates. C0 80 would decode to
    // 0, below the minimum of 0x80 for two bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++pos; return 0xFFFD; }
    pos += len;
    return cp;
}

// Splits the code point into six-bit groups behind a lead byte that tells the length: U+20AC
// becomes E2 82 AC. The value isn't checked, so a surrogate would be written as three bytes that
// decode_utf8 refuses.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t before = pos;
        char32_t c = decode_utf8(s, pos);
        if (c == 0xFFFD) {
            // A real U+FFFD is three bytes EF BF BD; a replacement for a bad byte advances one.
            if (pos - before != 3) return false;
        }
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string text;
    // Only a starting size: each bad byte grows from one byte to three, so the string may still
    // have to grow.
    text.reserve(bytes.size() + 16);
    std::size_t pos = 0;
    while (pos < bytes.size()) append_utf8(text, decode_utf8(bytes, pos));
    return text;
}

std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0, pos = 0;
    while (pos < s.size()) {
        decode_utf8(s, pos);
        ++n;
    }
    return n;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Equal sizes also keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::string ascii_upper_first(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string_view trim_white_space_start(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Decodes on a copy of the position, so `pos` passes a code point only once it is known to
        // be white.
        std::size_t next = pos;
        char32_t c = decode_utf8(s, next);
        if (!is_white_space(c)) break;
        pos = next;
    }
    return s.substr(pos);
}

std::string_view trim_white_space_end(std::string_view s) {
    // Walk forward remembering the end of the last non-white code point.
    std::size_t pos = 0, end = 0;
    // For "a b " the end goes to 1, then 3, and the last space leaves it there. Text that is all
    // white leaves it at 0, giving an empty view.
    while (pos < s.size()) {
        char32_t c = decode_utf8(s, pos);
        if (!is_white_space(c)) end = pos;
    }
    return s.substr(0, end);
}

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Looking at single bytes from the back is fine in UTF-8, because the bytes of a multi-byte
// character are all 0x80 or above.
std::string_view trim_ascii_blank(std::string_view s) {
    while (!s.empty() && is_ascii_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_white_space(std::string_view s) { return trim_white_space_end(trim_white_space_start(s)); }

// The words must stay views into `text`: break_pieces in wrap.cpp subtracts data pointers to get
// their offsets.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    // npos means that no word is open; otherwise this is the offset where the open word began.
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const bool white = is_white_space(decode_utf8(text, pos));
        if (white && start != std::string_view::npos) {
            words.push_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!white && start == std::string_view::npos) {
            start = at;
        }
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

namespace {
std::string from_icu(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}
}  // namespace

std::string to_lower_full(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result the same on every system; under Turkish rules "I" would
    // become a dotless "ı".
    u.toLower(icu::Locale::getRoot());
    return from_icu(u);
}

std::string to_upper_full(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toUpper(icu::Locale::getRoot());
    return from_icu(u);
}

namespace {
bool printable(char32_t c) {
    // Has to come before the switch, where the plain space would be refused as a space separator.
    if (c == ' ') return true;
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}
}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = decode_utf8(text, pos);
        // `continue` here goes on with the while loop, so an escaped character skips the general
        // cases below.
        switch (c) {
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\n': out += "\\n"; continue;
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case 0: out += "\\0"; continue;
        default: break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (!printable(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

}  // namespace ovrane::foundation
