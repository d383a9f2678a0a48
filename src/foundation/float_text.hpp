#pragma once
// The decimal forms in which the program writes floating-point numbers.
#include <string>

namespace ovrane::foundation {

// Shortest decimal digits that read back to the same value, with the decimal
// exponent of the first digit: value = 0.d1d2d3... x 10^point.
struct ShortestDigits {
    bool negative = false;
    std::string digits;  // "0" for zero
    int point = 1;       // position of the decimal point relative to the digits
};
ShortestDigits shortest_digits(float value);
ShortestDigits shortest_digits(double value);

// Project-file form of a 32-bit float: shortest round-trip digits; plain
// notation for magnitudes from 1e-6 up to below 1e13 and for zero, with ".0"
// on whole numbers; exponent notation with a signed exponent otherwise
// (1e+13, 1.5e+20, 2e-7). Infinite and NaN values have no JSON form: "null".
std::string json_f32_text(float value);

// The form used inside reader messages ("floating point `1e39`"): shortest
// digits, whole numbers with ".0", plain notation for magnitudes from 1e-5 up to
// below 1e16, exponent notation without a plus sign otherwise.
std::string message_f64_text(double value);

// Plain shortest form, never in exponent notation and without a trailing ".0"
// on whole numbers (1, 0.6, 100000000000000000000, 0.0000001).
std::string plain_text(float value);
std::string plain_text(double value);

// Fixed number of decimals, rounded from the exact binary value with ties to even.
std::string fixed_text(double value, int decimals);

}  // namespace ovrane::foundation
