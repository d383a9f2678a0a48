#pragma once
// The last touches of an offscreen frame, done per band on the band's own
// thread: the vignette as a per-pixel multiplier and the opaque alpha.
#include <cstdint>
#include <span>

namespace ovrane::offscreen {

// Multiplies R, G and B of each pixel by its mask byte m (c × m / 255,
// rounded to nearest) for as many pixels as both spans hold, then sets every
// pixel's alpha to 255. An empty mask leaves the colours as they are.
// `pixels` holds RGBA bytes, `mask` one byte per pixel.
void finish_pixels(std::span<std::uint8_t> pixels, std::span<const std::uint8_t> mask);

// c × m / 255 rounded to nearest, in integers: the multiply of one channel.
constexpr std::uint8_t scale_channel(std::uint8_t c, std::uint8_t m) {
    const std::uint32_t p = std::uint32_t(c) * m + 128;
    return std::uint8_t((p + (p >> 8)) >> 8);
}

}  // namespace ovrane::offscreen
