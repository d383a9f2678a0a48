/*
 * Converts pixels between the premultiplied A-R-G-B words used for drawing and the layout a target
 * asks for, and lays one premultiplied image over another. A conversion splits a word into
 * channels, changes the alpha form if the target is straight, and puts red and blue where the
 * target wants them. Nothing is kept between calls.
 */
#include "vector_lib/pixels.hpp"

#include <algorithm>

namespace ovrane::vector_lib {
namespace capi = ovrane::thorvg::capi;

namespace {

struct Channels {
    std::uint32_t a = 0, r = 0, g = 0, b = 0;
};

Channels split(std::uint32_t argb) { return {argb >> 24, (argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff}; }

// Rounds to the nearest value: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap handles a
// channel larger than its alpha, and alpha 0 is answered without dividing.
std::uint32_t unpremultiply(std::uint32_t c, std::uint32_t a) {
    return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
}
// The inverse, also rounded: 128 at alpha 128 gives 16511 / 255 = 64. Low alpha loses detail: 100
// at alpha 10 is stored as 4 and comes back as 102.
std::uint32_t premultiply(std::uint32_t c, std::uint32_t a) { return (c * a + 127) / 255; }

bool is_straight(capi::Colorspace colorspace) {
    return colorspace == capi::Abgr8888S || colorspace == capi::Argb8888S;
}
bool low_byte_is_red(capi::Colorspace colorspace) {
    return colorspace == capi::Abgr8888 || colorspace == capi::Abgr8888S;
}

}  // namespace

std::uint32_t to_target(std::uint32_t premultiplied, capi::Colorspace colorspace) {
    Channels c = split(premultiplied);
    if (is_straight(colorspace)) {
        if (c.a == 0) return 0;
        c.r = unpremultiply(c.r, c.a);
        c.g = unpremultiply(c.g, c.a);
        c.b = unpremultiply(c.b, c.a);
    }
    if (low_byte_is_red(colorspace)) return (c.a << 24) | (c.b << 16) | (c.g << 8) | c.r;
    return (c.a << 24) | (c.r << 16) | (c.g << 8) | c.b;
}

void to_target_row(const std::uint32_t* premultiplied, std::uint32_t* target, std::size_t count,
                   capi::Colorspace colorspace) {
    const bool red_low = low_byte_is_red(colorspace);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = premultiplied[i];
        // Nothing, and an opaque colour, whose straight channels are its
        // premultiplied ones: only the byte order may change.
        if (word == 0) {
            target[i] = 0;
        } else if ((word >> 24) == 0xff) {
            // Swaps red and blue in place, so 0xff112233 becomes 0xff332211.
            target[i] = red_low ? (word & 0xff00ff00u) | ((word >> 16) & 0xffu) | ((word & 0xffu) << 16) : word;
        } else {
            target[i] = to_target(word, colorspace);
        }
    }
}

std::uint32_t from_target(std::uint32_t word, capi::Colorspace colorspace) {
    Channels c = split(word);
    // The swap comes first so that the channels carry their right names from here on.
    if (low_byte_is_red(colorspace)) std::swap(c.r, c.b);
    if (is_straight(colorspace)) {
        c.r = premultiply(c.r, c.a);
        c.g = premultiply(c.g, c.a);
        c.b = premultiply(c.b, c.a);
    }
    return (c.a << 24) | (c.r << 16) | (c.g << 8) | c.b;
}

void composite_over(const std::uint32_t* source, std::uint32_t source_width, std::uint32_t source_height,
                    std::uint32_t* canvas, std::uint32_t canvas_width, std::uint32_t canvas_height) {
    const std::uint32_t width = std::min(source_width, canvas_width);
    const std::uint32_t height = std::min(source_height, canvas_height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows advance by the full widths, not the clipped one, or a clipped image would come out
        // slanted.
        const std::uint32_t* from = source + static_cast<std::size_t>(y) * source_width;
        std::uint32_t* to = canvas + static_cast<std::size_t>(y) * canvas_width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t s = from[x];
            // The share of the canvas that shows through, out of 255.
            const std::uint32_t keep = 255 - (s >> 24);
            if (keep == 255) continue;
            if (keep == 0) {
                to[x] = s;
                continue;
            }
            const std::uint32_t d = to[x];
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Alpha goes through the same sum as the colours. A source channel of 100 at alpha
                // 128 over 200 gives 100 + (200 * 127 + 127) / 255 = 200. The cap below stops a
                // sum over 255 from spilling into the next channel.
                const std::uint32_t channel = ((s >> shift) & 0xff) + (((d >> shift) & 0xff) * keep + 127) / 255;
                out |= std::min<std::uint32_t>(channel, 255) << shift;
            }
            to[x] = out;
        }
    }
}

}  // namespace ovrane::vector_lib
