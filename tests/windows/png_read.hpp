/*
 * Decodes PNG bytes from memory with libpng's simplified API; bytes that fail to decode give a
 * picture of zero size with no pixels.
 */
#pragma once
// Reads a PNG file into 8-bit RGBA for the window tests.
#include <cstdint>
#include <string>
#include <vector>

#include <png.h>

namespace ovrane::test {

struct RgbaPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    // Unchecked: x must be below width and y below height. In a picture 10 wide, (3, 2) starts at
    // byte (2 * 10 + 3) * 4 = 92.
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

inline RgbaPicture read_png_rgba(const std::string& bytes) {
    RgbaPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
    image.format = PNG_FORMAT_RGBA;
    // The size follows from the format, so the format is set first.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // Row stride 0 packs the rows without padding, as at() expects.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba = std::move(pixels);
    return picture;
}

}  // namespace ovrane::test
