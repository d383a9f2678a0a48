#pragma once
// A picture file's pixel size, read from its header: the pixels are never
// decoded, so a large photo costs a few hundred bytes of reading.
#include <array>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/fd.hpp"

struct TIFFOpenOptions;

namespace ovrane::scene {

// libtiff's options for opening a file: its first complaint about the file
// goes into `message` (kept for the caller's own), its warnings nowhere.
// Null when there is no memory for them.
using TiffOptions = std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)>;
TiffOptions tiff_options_keeping_complaint(std::string& message);

// Width and height in pixels of a PNG, JPEG, GIF, BMP or TIFF file (told by
// its first bytes, not its name), or why it can't be read.
// The file is opened once (a regular file within kMaxPictureFileBytes, never
// waiting on a pipe).
std::expected<std::array<std::uint32_t, 2>, std::string> picture_pixel_size(const std::filesystem::path& path);

// The same for a file already open for reading, read from its start; the
// descriptor is taken over. `path` names it in libtiff's messages.
std::expected<std::array<std::uint32_t, 2>, std::string> picture_pixel_size(platform::Fd file,
                                                                            const std::filesystem::path& path);

// What a picture file's first bytes say: its format (as far as decoding
// differs), its size and, for a PNG, whether it is interlaced.
enum class PictureFormat : std::uint8_t { Png, Jpeg, Tiff, Gif, Bmp, Other };
struct PictureHead {
    PictureFormat format = PictureFormat::Other;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool interlaced = false;
    bool operator==(const PictureHead&) const = default;
};

// The head of a picture in a file open for reading, read from its start (a
// TIFF's only by its signature: its size is libtiff's to read); the file is
// rewound after. The PNG header is read here: stb_image refuses to size a
// PNG of more than 2^30 bytes of pixels ("unknown image type").
std::expected<PictureHead, std::string> read_picture_head(std::FILE* file);

// Why a picture with this head can't be decoded for drawing, naming its
// size: larger than its format's decoder takes (kMaxStreamedPixels and
// kMaxPictureSide a side for a PNG read row by row, kMaxWholePixels for an
// interlaced PNG or a TIFF, kMaxStbPixels for the other formats; a JPEG of
// any size is decoded scaled).
// None when it can.
std::optional<std::string> decode_size_problem(const PictureHead& head);

// Width and height as picture_pixel_size gives them, or why they can't be
// had or why the picture can't be decoded for drawing (decode_size_problem).
std::expected<std::array<std::uint32_t, 2>, std::string> drawable_picture_size(platform::Fd file,
                                                                               const std::filesystem::path& path);

}  // namespace ovrane::scene
