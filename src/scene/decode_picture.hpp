#pragma once
// Picture files into RGBA pixels of bounded size: the one place where the
// renderer decodes raster pictures (PNG, JPEG, GIF, BMP and the other formats
// stb_image reads, PNG through libpng where that gives the same pixels; TIFF
// through libtiff).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/guarded_file.hpp"
#include "stages/rgba_picture.hpp"

namespace ovrane::scene {

// Width, height and RGBA bytes with straight alpha, rows from the top.
using DecodedPicture = stages::RgbaPicture;

// The most bytes a picture file may have: far above any real one, far below
// what would hurt to read.
inline constexpr std::uintmax_t kMaxPictureFileBytes = platform::max_file_bytes(platform::FileUse::Picture);

// Decoded pictures are shrunk to fit this square, to bound texture memory.
inline constexpr std::uint32_t PICTURE_MAX_SIDE = 2048;

// The size a w × h picture is kept at: unchanged when neither side exceeds
// max_side; otherwise the longer side becomes max_side and the other is
// scaled alike, rounded to the nearest pixel and at least 1.
std::array<std::uint32_t, 2> capped_picture_size(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t max_side = PICTURE_MAX_SIDE);

// The picture shrunk to width × height (each no larger than the picture's):
// every target pixel is the average of the source area it covers, the colour
// weighted by alpha so that transparent pixels lend no colour to the edges.
DecodedPicture shrink_picture(const DecodedPicture& picture, std::uint32_t width, std::uint32_t height);

// The picture in the file, the format chosen by its extension (any case),
// capped at PICTURE_MAX_SIDE; none when the file cannot be opened or decoded,
// its extension names no format the decoders read, or it isn't a regular
// file within kMaxPictureFileBytes. The file is opened once, without waiting
// on a pipe, and the decoders read that open file.
std::optional<DecodedPicture> decode_picture_file(const std::filesystem::path& path);

}  // namespace ovrane::scene
