#pragma once
// A picture as decoders and the vector engine hand it over: 8-bit RGBA with
// straight (not premultiplied) alpha, rows from the top.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovrane::stages {

struct RgbaPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width × height × 4 bytes

    std::size_t pixel_count() const { return std::size_t(width) * height; }
    bool operator==(const RgbaPicture&) const = default;
};

}  // namespace ovrane::stages
