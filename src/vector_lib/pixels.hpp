#pragma once
// Pixel words: our drawing works in premultiplied words with A, R, G, B from
// the high byte down; a canvas target may ask for R in the low byte and for
// straight alpha.
#include <cstddef>
#include <cstdint>

#include "thorvg/capi.hpp"

namespace ovrane::vector_lib {

// A premultiplied A-R-G-B word in the target's layout, and back.
std::uint32_t to_target(std::uint32_t premultiplied, ovrane::thorvg::capi::Colorspace colorspace);
std::uint32_t from_target(std::uint32_t word, ovrane::thorvg::capi::Colorspace colorspace);
// to_target over `count` words, from `premultiplied` into `target`: the
// same words, the empty and the opaque ones without the per-channel work.
void to_target_row(const std::uint32_t* premultiplied, std::uint32_t* target, std::size_t count,
                   ovrane::thorvg::capi::Colorspace colorspace);

// Source-over of a premultiplied image placed at the top left of a
// premultiplied canvas, clipped to the canvas.
void composite_over(const std::uint32_t* source, std::uint32_t source_width, std::uint32_t source_height,
                    std::uint32_t* canvas, std::uint32_t canvas_width, std::uint32_t canvas_height);

}  // namespace ovrane::vector_lib
