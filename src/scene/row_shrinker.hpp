#pragma once
// Shrinking a picture while it is decoded: rows go in from the top one at a
// time and only the smaller picture and a row or two of sums are held, so a
// picture of any size costs what it is drawn at.
#include <cstdint>
#include <vector>

#include "stages/rgba_picture.hpp"

namespace ovrane::scene {

// For each target pixel along one axis, the source pixels it covers and the
// share of each (the shares add up to 1).
struct CoverSpan {
    std::uint32_t first = 0;
    std::vector<float> weights;
};

struct RowShrinker {
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    stages::RgbaPicture out;
    std::vector<CoverSpan> across;
    std::vector<CoverSpan> down;
    // The source row being added, reduced to the target's width.
    std::vector<float> reduced;
    // Sums of the target rows that have begun and not ended, from `open_from`.
    std::vector<std::vector<float>> open;
    std::uint32_t open_from = 0;
    std::uint32_t next_row = 0;  // of the source
};

// A shrinker of a source_width × source_height picture to width × height
// (each no larger than the source's, and at least 1).
RowShrinker start_shrinking(std::uint32_t source_width, std::uint32_t source_height, std::uint32_t width,
                            std::uint32_t height);

// Adds the next source row (source_width RGBA pixels, straight alpha).
void shrink_row(RowShrinker& shrinker, const std::uint8_t* rgba);

// The smaller picture, once every source row went in: each target pixel is
// the average of the source area it covers, the colour weighted by alpha so
// that transparent pixels lend no colour to the edges.
stages::RgbaPicture finish_shrinking(RowShrinker&& shrinker);

}  // namespace ovrane::scene
