#pragma once
// One open font face of a font set, with what layout keeps of it: the metrics
// in font units, the advances asked so far and the shaper made on first use.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "paint/fonts.hpp"

namespace ovrane::paint {

struct FontSet::Face {
    FT_Face face = nullptr;
    std::shared_ptr<const std::vector<std::uint8_t>> owned;
    float units_per_em = 2048.0f;
    float ascender = 0.0f;
    float line_height = 0.0f;
    bool has_kerning = false;
    FT_F26Dot6 current_size = -1;
    std::unordered_map<std::uint32_t, std::int32_t> advances;
    hb_font_t* shaper = nullptr;
};

}  // namespace ovrane::paint
