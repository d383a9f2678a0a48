/*
 * Converts between sRGB bytes and linear light, and scales Color32 channels by alpha or coverage.
 */
#include "paint/color.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ovrane::paint {

namespace {

std::array<float, 256> make_linear_table() {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
        float c = float(i) / 255.0f;
        // Bytes 0 to 10 take the straight segment (10 / 255 is about 0.039), the rest the power
        // curve.
        t[std::size_t(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    }
    return t;
}

}  // namespace

float linear_from_srgb_u8(std::uint8_t c) {
    static const std::array<float, 256> table = make_linear_table();
    return table[c];
}

std::uint8_t srgb_u8_from_linear(float l) {
    float v;
    // Written as a negation so that NaN gives 0 as well as negative light.
    if (!(l > 0.0f)) {
        return 0;
    } else if (l <= 0.0031308f) {
        v = l * 3294.6f + 0.5f;
    } else {
        v = 269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f + 0.5f;
    }
    // Full light comes to 255.5 with the rounding half, so the clamp is needed before the cast.
    return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
}

Color32 Color32::from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // c x a is a whole number, never halfway between multiples of 255, so
    // adding 127 before dividing rounds to nearest.
    const auto times_alpha = [a](std::uint8_t c) { return std::uint8_t((unsigned(c) * a + 127u) / 255u); };
    return {times_alpha(r), times_alpha(g), times_alpha(b), a};
}

Color32 Color32::gamma_multiply(float factor) const {
    // NaN also returns here, leaving the colour unchanged. Alpha is scaled below like the colour
    // channels, which keeps the result premultiplied.
    if (!(factor < 1.0f)) return *this;
    if (!(factor > 0.0f)) return transparent();
    auto m = [factor](std::uint8_t c) { return std::uint8_t(std::min(255.0f, float(c) * factor + 0.5f)); };
    return {m(r), m(g), m(b), m(a)};
}

}  // namespace ovrane::paint
