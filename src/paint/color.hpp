#pragma once
// Colours of the painting layer: 8-bit RGBA with sRGB-encoded colour channels
// and the alpha premultiplied into them. Shapes, vertices and textures all use
// this form; blending happens on the stored bytes.
#include <cstdint>

namespace ovrane::paint {

// Linear light (0..1) of an sRGB-encoded byte.
float linear_from_srgb_u8(std::uint8_t c);
// The sRGB encoding of linear light l as a byte (0 for 0; l x 12.92 x 255 near
// black; 1.055 l^(1/2.4) - 0.055 above), rounded half up and clamped.
std::uint8_t srgb_u8_from_linear(float l);

struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r, g, b, 255};
    }
    static constexpr Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                     std::uint8_t a) {
        return {r, g, b, a};
    }
    static constexpr Color32 from_black_alpha(std::uint8_t a) { return {0, 0, 0, a}; }
    // Straight (unmultiplied) colour into the premultiplied form: each byte times
    // a / 255, rounded to nearest. Blending takes the same bytes, so the colour
    // lands as the straight-alpha mix c x a + background x (1 - a).
    static Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    // White at opacity a / 255.
    static Color32 from_white_alpha(std::uint8_t a) { return from_rgba_unmultiplied(255, 255, 255, a); }

    static constexpr Color32 transparent() { return {0, 0, 0, 0}; }
    static constexpr Color32 black() { return {0, 0, 0, 255}; }
    static constexpr Color32 white() { return {255, 255, 255, 255}; }

    constexpr bool is_transparent() const { return r == 0 && g == 0 && b == 0 && a == 0; }
    constexpr bool is_opaque() const { return a == 255; }
    // Every channel scaled by factor (0..1), rounded to nearest: the same
    // colour at a lower coverage.
    Color32 gamma_multiply(float factor) const;
    // The word of the rasteriser's textures and targets: R in bits 0-7, G 8-15,
    // B 16-23, A 24-31.
    constexpr std::uint32_t to_word() const {
        return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24);
    }
    static constexpr Color32 from_word(std::uint32_t w) {
        return {std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)};
    }
    bool operator==(const Color32&) const = default;
};

}  // namespace ovrane::paint
