#pragma once
// PNG files decoded with libpng into exactly the pixels stb_image gives for
// them (stbi_load with 4 channels), for the pictures decoded again and again
// (a card's frames): libpng's inflate and unfiltering are much faster.
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "stages/rgba_picture.hpp"

namespace ovrane::scene {

// The picture in the PNG file at its full size, RGBA with straight alpha:
// samples of fewer than 8 bits scaled to 0..255, a palette's or a tRNS
// chunk's transparency as alpha, 255 where there is none, gamma and colour
// chunks ignored. None for a file that isn't a regular file within
// kMaxPictureFileBytes (opened once, without waiting on a pipe), and for
// every file this reader leaves to stb_image: not a PNG, 16-bit samples, more
// than 2^26 pixels, and anything libpng rejects or warns about (a CRC
// mismatch, chunks out of order, a palette index past the palette), where
// stb_image may still answer differently.
std::optional<stages::RgbaPicture> decode_png_with_libpng(const std::filesystem::path& path);
// The same from a file already open, read from its start; the file stays open.
std::optional<stages::RgbaPicture> decode_png_with_libpng(std::FILE* file);
// The same, or libpng's complaint when it gives up.
std::expected<stages::RgbaPicture, std::string> decode_png_exactly(std::FILE* file);

// The picture in the PNG file (open, read from its start) shrunk while it is
// read to fit max_side × max_side (as capped_picture_size): a picture that
// isn't interlaced row by row, holding only the smaller picture and one row
// (up to kMaxStreamedPixels); an interlaced one, whose rows are whole only
// after its last pass, whole first (up to kMaxWholePixels). Any bit depth
// and colour type (16-bit samples keep their high byte); warnings are passed
// over. The reason it fails names what went wrong: "the file is cut short",
// the picture too large to decode, the memory running out, or libpng's
// complaint about its data.
std::expected<stages::RgbaPicture, std::string> decode_png_to_fit(std::FILE* file, std::uint32_t max_side);

}  // namespace ovrane::scene
