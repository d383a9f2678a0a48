#pragma once
// Writes test pictures as PNG files for a person to look at.
#include <cstdint>
#include <filesystem>
#include <string>

namespace ovrane::test_support {

// 8-bit pixels with 3 (RGB) or 4 (RGBA) channels, rows top to bottom.
// Answers an error text, or empty on success.
std::string write_png_file(const std::filesystem::path& path, const std::uint8_t* pixels, std::uint32_t width,
                           std::uint32_t height, int channels);

}  // namespace ovrane::test_support
