/*
 * Turns floating-point values into text in two stages: a template reduces a value to its sign,
 * shortest digits and point position, and two formatters lay these out in plain or exponent
 * notation. The public functions choose the layout by the point position, and deal with NaN and
 * infinity first, because the digit parsing expects a finite number. Fixed-decimal text takes its
 * own path through snprintf.
 */
#include "foundation/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ovrane::foundation {

namespace {

template <class F>
ShortestDigits shortest_impl(F value) {
    ShortestDigits out;
    // The sign bit, unlike a comparison with zero, also catches negative zero, which json_f32_text
    // writes as "-0.0".
    out.negative = std::signbit(value);
    F mag = std::fabs(value);
    if (mag == 0) {
        out.digits = "0";
        out.point = 1;
        return out;
    }
    char buf[64];
    // Shortest is judged for the type F, so a float must not be widened before this: 0.1f would
    // come out as 0.10000000149011612.
    auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    // d[.ddd]e[+-]XX
    std::size_t e = s.find('e');
    std::string_view mant = s.substr(0, e);
    // The view has no terminating null, which atoi needs, hence the copy. atoi accepts the leading
    // plus or minus sign.
    int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
    for (char c : mant)
        if (c != '.') out.digits.push_back(c);
    while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
    // Scientific form has one digit before its point, so the point sits one further than the
    // exponent: 1.5e+20 gives digits "15" and point 21, 2e-7 gives "2" and point -6.
    out.point = exp + 1;
    return out;
}

// Plain notation of digits with a decimal point at `point`.
std::string plain_from(const ShortestDigits& d, bool whole_gets_zero) {
    std::string out;
    if (d.negative) out.push_back('-');
    int n = static_cast<int>(d.digits.size());
    // The value is below 1: 0.05 has digits "5" and point -1, so one zero goes between "0." and
    // the digits.
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= n) {
        out += d.digits;
        // Zeros fill the places up to the point: 1500 has digits "15" and point 4, so two are
        // added.
        out.append(static_cast<std::size_t>(d.point - n), '0');
        if (whole_gets_zero) out += ".0";
    } else {
        out += d.digits.substr(0, static_cast<std::size_t>(d.point));
        out.push_back('.');
        out += d.digits.substr(static_cast<std::size_t>(d.point));
    }
    return out;
}

std::string exponent_from(const ShortestDigits& d, bool plus_sign) {
    std::string out;
    if (d.negative) out.push_back('-');
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
        out.push_back('.');
        out += d.digits.substr(1);
    }
    out.push_back('e');
    // Undoes the shift made in shortest_impl, since one digit again stands before the point.
    int exp = d.point - 1;
    if (exp < 0) {
        out.push_back('-');
        exp = -exp;
    } else if (plus_sign) {
        out.push_back('+');
    }
    out += std::to_string(exp);
    return out;
}

}  // namespace

ShortestDigits shortest_digits(float value) { return shortest_impl(value); }
ShortestDigits shortest_digits(double value) { return shortest_impl(value); }

std::string json_f32_text(float value) {
    if (!std::isfinite(value)) return "null";
    ShortestDigits d = shortest_digits(value);
    // point is kk: 10^(kk-1) <= |v| < 10^kk. Plain for 1e-6 <= |v| < 1e13.
    if (value == 0 || (d.point >= -5 && d.point <= 13)) return plain_from(d, true);
    return exponent_from(d, true);
}

std::string message_f64_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    ShortestDigits d = shortest_digits(value);
    // The lower bound is exclusive here: 1e-5 has point -4 and stays plain, while 1e-6 has point
    // -5 and becomes "1e-6".
    if (value == 0 || (d.point > -5 && d.point <= 16)) return plain_from(d, true);
    return exponent_from(d, false);
}

std::string plain_text(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return plain_from(shortest_digits(value), false);
}

std::string plain_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return plain_from(shortest_digits(value), false);
}

std::string fixed_text(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // glibc's printf rounds the exact binary value to nearest, ties to even.
    int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    if (length < 0) return {};
    // The extra byte takes the terminating null that snprintf writes; the resize below drops it
    // again.
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"  // the buffer was sized by the first call
    std::snprintf(out.data(), out.size(), "%.*f", decimals, value);
#pragma GCC diagnostic pop
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace ovrane::foundation
