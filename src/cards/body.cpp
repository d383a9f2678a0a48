/*
 * Turns typed card fields into pieces of HTML and CSS. Text put into markup here goes through
 * escape_html first, for titles by way of stars_to_strong. Numbers take a longer path:
 * parse_number_text splits the typed text into a NumberText, number_text puts it together again,
 * and count_span writes both the finished text and the attributes to count by. The functions keep
 * no state between calls, but field and split_lines return views into the caller's strings, which
 * must outlive them.
 */
#include "cards/body.hpp"

#include "foundation/float_text.hpp"
#include "foundation/unicode.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace ovrane::cards {

namespace fd = ovrane::foundation;

// The view points into the map's own string, so it holds only while that entry is neither changed
// nor erased.
std::string_view field(const Fields& fields, std::string_view key) {
    auto it = fields.find(std::string(key));
    return it == fields.end() ? std::string_view{} : std::string_view(it->second);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Stepping past the line feed is what ends the loop after a final one: "a\r\nb\n" gives
        // "a" and "b". Blank lines in between stay as empty views.
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the "&" of an entity just written is not escaped again.
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&#39;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string stars_to_strong(std::string_view text) {
    // Escaping has to come before the strong tags are added, or they would be escaped too; it
    // leaves the asterisks alone.
    const std::string escaped = escape_html(text);
    std::string_view rest = escaped;
    std::string out;
    out.reserve(escaped.size() + 16);
    bool open = false;
    std::size_t at = rest.find("**");
    // With no marker left, at is npos and substr takes the whole remainder, here and in the loop.
    out.append(rest.substr(0, at));
    while (at != std::string_view::npos) {
        rest.remove_prefix(at + 2);
        out += open ? "</strong>" : "<strong>";
        open = !open;
        at = rest.find("**");
        out.append(rest.substr(0, at));
    }
    // An odd number of markers leaves the element open; closing it here keeps the rest of the card
    // from turning bold.
    if (open) out += "</strong>";
    return out;
}

namespace {

bool is_bullet(char32_t c) { return c == U'*' || c == U'-' || c == U'\u2022'; }

}  // namespace

// The items are copies but not escaped, so a caller must escape them before putting them into
// HTML.
std::vector<std::string> list_items(std::string_view text) {
    std::vector<std::string> items;
    for (std::string_view line : split_lines(text)) {
        line = fd::trim_white_space(line);
        std::size_t pos = 0;
        while (pos < line.size()) {
            // pos moves on only after a bullet, so the first other character is kept whole. The
            // run also ends at a space: "- * a" gives "* a".
            std::size_t next = pos;
            if (!is_bullet(fd::decode_utf8(line, next))) break;
            pos = next;
        }
        line = fd::trim_white_space(line.substr(pos));
        if (!line.empty()) items.emplace_back(line);
    }
    return items;
}

namespace {

// The rules go in as they stand, so their braces must balance or the media block would end in the
// wrong place.
std::string in_media(std::string_view media, std::string_view rules) {
    std::string css(media);
    css += "{";
    css += rules;
    css += "}";
    return css;
}

}  // namespace

std::string narrow_card_css(std::string_view rules) { return in_media(NARROW_CARD_MEDIA, rules); }

std::string narrowest_card_css(std::string_view rules) { return in_media(NARROWEST_CARD_MEDIA, rules); }

double em_width(std::string_view text) {
    static constexpr std::u32string_view NARROW = U".,:;'!|()[] ";
    static constexpr std::u32string_view WIDE = U"%@MWmw\u2014";
    double ems = 0.0;
    // decode_utf8 moves pos past each character, so the loop counts characters, not bytes: "1.5M"
    // gives 0.72 + 0.4 + 0.72 + 1 = 2.84.
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = fd::decode_utf8(text, pos);
        if (NARROW.find(c) != std::u32string_view::npos) {
            ems += 0.4;
        } else if (WIDE.find(c) != std::u32string_view::npos || c >= 0x1100) {  // wide scripts from Hangul on
            ems += 1.0;
        } else {
            ems += 0.72;
        }
    }
    return std::max(ems, 1.0);
}

std::string card_title_html(const Fields& fields) {
    std::string_view title = fd::trim_white_space(field(fields, "title"));
    if (title.empty()) return {};
    return "<h1 class=\"a\">" + stars_to_strong(title) + "</h1>";
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits and full stops (at least one digit) as a decimal
// number, correctly rounded; too large reads as infinity, too small as zero.
std::optional<double> read_decimal(std::string_view run) {
    double value = 0.0;
    auto res = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::fixed);
    // Parsing stops at a second full stop, so "1.2.3" is refused as a whole rather than read as
    // 1.2.
    if (res.ptr != run.data() + run.size()) return std::nullopt;
    // from_chars leaves value untouched when out of range, so the result has to be told from the
    // digits before the point.
    if (res.ec == std::errc::result_out_of_range) {
        // Only a number of at least 1 can overflow; anything below 1 underflowed.
        std::string_view whole = run.substr(0, run.find('.'));
        bool big = whole.find_first_not_of('0') != std::string_view::npos;
        return big ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (res.ec != std::errc{}) return std::nullopt;
    return value;
}

// printf's fixed form at any count of decimals (rounded from the exact binary
// value, ties to even), however long the text grows.
std::string fixed_any(double value, std::size_t decimals) {
    // Clamping before the cast keeps the precision within int and bounds the buffer below.
    int precision = static_cast<int>(std::min(decimals, MAX_SHOWN_DECIMALS));
    // At most 309 integer digits, a sign, the point and the terminator.
    std::vector<char> buffer(static_cast<std::size_t>(precision) + 320);
    int length = std::snprintf(buffer.data(), buffer.size(), "%.*f", precision, value);
    if (length < 0) return {};
    return std::string(buffer.data(), std::min(static_cast<std::size_t>(length), buffer.size() - 1));
}

}  // namespace

// Finds the first digits and cuts the text around them. "$-1,200.50 USD" gives prefix "$", value
// -1200.5, two decimals, grouped, and suffix " USD"; number_text then shows "-$1,200.50 USD".
std::optional<NumberText> parse_number_text(std::string_view text) {
    text = fd::trim_white_space(text);
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A full stop starts a number only with a digit right after it: ".5" starts at the point,
        // "v. 3" at the 3.
        if (is_digit(text[i]) || (text[i] == '.' && i + 1 < text.size() && is_digit(text[i + 1]))) {
            start = i;
            break;
        }
    }
    if (start == std::string_view::npos) return std::nullopt;

    NumberText number;
    std::string_view before = text.substr(0, start);
    // Only a minus touching the digits makes the value negative. In "-$5" it stays in the prefix
    // and the value is 5, which still shows as "-$5".
    const bool negative = !before.empty() && before.back() == '-';
    while (!before.empty() && before.back() == '-') before.remove_suffix(1);
    number.prefix = std::string(before);

    // The run takes in commas and full stops, then gives trailing ones back to the suffix, so "3."
    // is 3 followed by ".". The digit found above guarantees the run never becomes empty.
    std::size_t end = start;
    while (end < text.size() && (is_digit(text[end]) || text[end] == ',' || text[end] == '.')) ++end;
    while (end > start && (text[end - 1] == ',' || text[end - 1] == '.')) --end;
    std::string_view run = text.substr(start, end - start);

    std::string digits;
    digits.reserve(run.size());
    for (char c : run)
        if (c != ',') digits.push_back(c);
    std::optional<double> value = read_decimal(digits);
    if (!value) return std::nullopt;
    number.value = negative ? -*value : *value;

    // Counted in the typed run, not in the value, so the trailing zero of "1,200.50" is shown
    // again.
    std::size_t point = run.find('.');
    number.decimals = point == std::string_view::npos ? 0 : run.size() - point - 1;
    number.grouped = run.find(',') != std::string_view::npos;
    number.suffix = std::string(text.substr(end));
    return number;
}

std::string number_text(const NumberText& number) {
    // The sign is left out here because it has to stand before the prefix, not between prefix and
    // digits.
    std::string digits = fixed_any(std::fabs(number.value), number.decimals);
    if (number.grouped) {
        // Without a point, as in "1200" or an infinite value's text, the whole string is the
        // integer part.
        std::size_t whole = std::min(digits.find('.'), digits.size());
        std::string grouped;
        grouped.reserve(digits.size() + whole / 3);
        for (std::size_t i = 0; i < whole; ++i) {
            // A comma goes wherever a multiple of three digits remains: "1200" gets one at i = 1.
            // The test on i keeps "200" from becoming ",200".
            if (i > 0 && (whole - i) % 3 == 0) grouped.push_back(',');
            grouped.push_back(digits[i]);
        }
        grouped.append(digits, whole);
        digits = std::move(grouped);
    }
    std::string out;
    // Negative zero is not below 0, so a typed "-0" shows as "0".
    if (number.value < 0) out.push_back('-');
    out += number.prefix;
    out += digits;
    out += number.suffix;
    return out;
}

bool is_multiplier(const NumberText& number) {
    std::string_view rest = number.suffix;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    std::size_t sign = 0;
    if (rest.starts_with("x") || rest.starts_with("X")) {
        sign = 1;
    } else if (rest.starts_with("×")) {
        // The sign takes more than one byte in UTF-8, so its length is measured for the lookup of
        // what follows.
        sign = std::string_view("×").size();
    } else {
        return false;
    }
    // "10x" and "10x faster", but not "10 xylophones".
    if (rest.size() == sign) return true;
    // The cast keeps the argument in the range isalnum accepts. Bytes from 0x80 up belong to
    // characters outside ASCII, perhaps letters, and count as part of a word.
    const auto next = static_cast<unsigned char>(rest[sign]);
    return next < 0x80 && !std::isalnum(next);
}

// "3x" starts at 1 and "0.5x" at 0.5, while "-2x" falls through to 0 like a plain number.
double count_start(const NumberText& number) {
    // "0x" reads as "zero times": a multiplier counts up from one, and one
    // below one shows its own value from the start.
    if (is_multiplier(number) && number.value >= 0.0) return std::min(number.value, 1.0);
    return 0.0;
}

std::string count_span(const NumberText& number, float at, float dur) {
    std::string out = "<span data-count=\"";
    out += fd::plain_text(number.value);
    // A start of 0 is left unwritten, so the attribute appears only for multipliers above zero.
    if (const double from = count_start(number); from != 0.0) {
        out += "\" data-from=\"";
        out += fd::plain_text(from);
    }
    out += "\" data-dec=\"";
    out += std::to_string(number.decimals);
    out += "\" data-pre=\"";
    // Prefix and suffix are typed text inside quoted attributes; an unescaped quote would end the
    // attribute early.
    out += escape_html(number.prefix);
    out += "\" data-suf=\"";
    out += escape_html(number.suffix);
    out += "\" data-at=\"";
    out += two_decimals(at);
    out += "\" data-dur=\"";
    out += two_decimals(dur);
    out += '"';
    if (number.grouped) out += " data-sep=\"1\"";
    out += '>';
    // The element's own text is already the final number, so it reads correctly before any
    // counting runs.
    out += escape_html(number_text(number));
    out += "</span>";
    return out;
}

std::string delay_text(float seconds) { return "--d:" + two_decimals(seconds) + "s"; }

std::string two_decimals(double value) { return fd::fixed_text(value, 2); }

std::string one_decimal(double value) { return fd::fixed_text(value, 1); }

}  // namespace ovrane::cards
