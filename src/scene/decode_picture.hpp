#pragma once
// Picture files into RGBA pixels of bounded size: the one place where the
// renderer decodes raster pictures (PNG, JPEG, GIF, BMP and the other formats
// stb_image reads, PNG through libpng where that gives the same pixels; TIFF
// through libtiff).
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/guarded_file.hpp"
#include "stages/rgba_picture.hpp"

namespace ovrane::scene {

// Width, height and RGBA bytes with straight alpha, rows from the top.
using DecodedPicture = stages::RgbaPicture;

// The most bytes a picture file may have: far above any real one, far below
// what would hurt to read.
inline constexpr std::uintmax_t kMaxPictureFileBytes = platform::max_file_bytes(platform::FileUse::Picture);

// Decoded pictures are shrunk to fit this square, to bound texture memory.
// It is the largest a picture is ever drawn from, so larger files are
// decoded straight to this size where their format allows.
inline constexpr std::uint32_t PICTURE_MAX_SIDE = 2048;

// The most pixels a picture may have for each way of decoding it: read row
// by row and shrunk as it comes (a PNG that isn't interlaced; bounded by the
// time it takes), decoded whole first (an interlaced PNG, a TIFF: 256 MB of
// pixels), and decoded whole by stb_image, which holds it more than once (a
// GIF, a BMP and the other formats).
inline constexpr std::uint64_t kMaxStreamedPixels = std::uint64_t(1) << 30;
inline constexpr std::uint64_t kMaxWholePixels = std::uint64_t(1) << 26;
inline constexpr std::uint64_t kMaxStbPixels = std::uint64_t(1) << 24;
// The longest side a PNG read row by row may have (libpng's own bound): a
// row and the shares of its pixels stay a few megabytes.
inline constexpr std::uint32_t kMaxPictureSide = 1'000'000;

// Why a picture of width × height is left out, naming its size, e.g.
// it is too large to decode (20000 x 20000 pixels; an interlaced PNG may have up to 67 million)
std::string too_large_to_decode_reason(std::uint32_t width, std::uint32_t height, std::string_view kind,
                                       std::uint64_t bound);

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

// The same, or why the picture can't be had, in words that follow "can't be
// drawn: ": the file refused ("it isn't a regular file"), a name no decoder
// reads, a picture too large for its format's decoder (naming its size), a
// file cut short or damaged (the decoder's complaint), memory run out.
// The outcome is kept for picture_decode_problem.
std::expected<DecodedPicture, std::string> read_picture_file(const std::filesystem::path& path);

// Why the picture file at `path` can't be drawn, or none: what its last
// decoding in this process found, for the file as it is now; else what its
// head tells (no decoder for its name or content, too large). A file that
// can't be opened at all gives none (it has a note of its own).
std::optional<std::string> picture_decode_problem(const std::filesystem::path& path);

}  // namespace ovrane::scene
