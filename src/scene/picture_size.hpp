#pragma once
// A picture file's pixel size, read from its header: the pixels are never
// decoded, so a large photo costs a few hundred bytes of reading.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/fd.hpp"

namespace ovrane::scene {

// Width and height in pixels of a PNG, JPEG, GIF, BMP or TIFF file (told by
// its first bytes, not its name), or why it can't be read.
// The file is opened once (a regular file within kMaxPictureFileBytes, never
// waiting on a pipe).
std::expected<std::array<std::uint32_t, 2>, std::string> picture_pixel_size(const std::filesystem::path& path);

// The same for a file already open for reading, read from its start; the
// descriptor is taken over. `path` names it in libtiff's messages.
std::expected<std::array<std::uint32_t, 2>, std::string> picture_pixel_size(platform::Fd file,
                                                                            const std::filesystem::path& path);

}  // namespace ovrane::scene
