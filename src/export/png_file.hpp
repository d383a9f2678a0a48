#pragma once
// Writing one 8-bit RGBA picture as a PNG file with libpng.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace ovrane::exporting {

// Writes width x height RGBA pixels (rows top to bottom) to `path`, created
// or emptied. `pixels` must hold at least width x height x 4 bytes. The
// error is the system's text when the file cannot be opened, written or
// closed, else libpng's own text.
std::expected<void, std::string> write_png_rgba(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                std::uint32_t height);

}  // namespace ovrane::exporting
