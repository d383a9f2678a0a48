/*
 * Encodes a pixel buffer in memory as an 8-bit PNG through libpng, row by row, and turns each
 * failure it detects into a returned text. The file handle closes itself, while the libpng structs
 * are freed by hand on each way out.
 */
#include "support/png_writer.hpp"

#include <cstdio>
#include <memory>

#include <png.h>

namespace ovrane::test_support {

std::string write_png_file(const std::filesystem::path& path, const std::uint8_t* pixels, std::uint32_t width,
                           std::uint32_t height, int channels) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return "cannot open " + path.string();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return "libpng could not start";
    }
    // With no error handler given above, libpng reports a failure by jumping back here, so this
    // must come before the calls that write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "libpng failed writing " + path.string();
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: at 4 RGB pixels a row, row 2 starts at byte 24.
    const std::size_t stride = std::size_t(width) * std::size_t(channels);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + std::size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

}  // namespace ovrane::test_support
