#pragma once
// Large JPEG files decoded at the size they are drawn at: libjpeg scales
// them down while decoding (to 1/8, 2/8 … of each side) and the rows that
// come out are shrunk the rest of the way as they come, so a photo of any
// size costs about what its texture does.
#include <cstdint>
#include <cstdio>
#include <expected>
#include <string>

#include "stages/rgba_picture.hpp"

namespace ovrane::scene {

// The most memory libjpeg may take for its own tables and buffers (a
// progressive file holds every coefficient of the picture until its last
// scan): far above what a picture drawn at 2048 pixels needs.
inline constexpr long kMaxJpegWorkBytes = 192l << 20;

// The picture in the JPEG file (open, read from its start) shrunk to fit
// max_side × max_side (as capped_picture_size), RGBA with alpha 255. The
// reason it fails names what went wrong: the picture too large to decode
// (a progressive one beyond kMaxJpegWorkBytes), the memory running out, or
// libjpeg's complaint about its data.
std::expected<stages::RgbaPicture, std::string> decode_jpeg_to_fit(std::FILE* file, std::uint32_t max_side);

}  // namespace ovrane::scene
