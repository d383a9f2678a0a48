#pragma once
// Picture files far larger in pixels than in bytes, written row by row so a
// test never holds them: the left part of each row in one colour, the rest
// in another, so a picture drawn from them shows both where they belong.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

// jpeglib.h expects the standard C declarations before it.
#include <jpeglib.h>

namespace ovrane::test_support {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// One row of `width` RGB pixels: `left` up to `split` (a fraction of the
// width), `right` after.
inline std::vector<std::uint8_t> two_colour_row(std::uint32_t width, Rgb left, Rgb right, double split = 0.5) {
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    const auto edge = std::uint32_t(double(width) * split);
    for (std::uint32_t x = 0; x < width; ++x) {
        const Rgb c = x < edge ? left : right;
        row[std::size_t(x) * 3] = c.r;
        row[std::size_t(x) * 3 + 1] = c.g;
        row[std::size_t(x) * 3 + 2] = c.b;
    }
    return row;
}

namespace detail {
// The libpng part, in a frame that holds no objects with destructors.
inline bool encode_rows(std::FILE* file, std::uint32_t width, std::uint32_t height, bool interlaced,
                        png_bytep row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // Runs of one colour: the fastest setting packs them as well as any.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct JpegFailure {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] inline void jpeg_failed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

inline bool encode_jpeg(std::FILE* file, std::uint32_t width, std::uint32_t height, bool progressive,
                        JSAMPROW row) {
    jpeg_compress_struct info{};
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_failed;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, &row, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
}  // namespace detail

// An RGB PNG of width × height whose rows are all `row` (width × 3 bytes).
inline bool write_rows_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                           std::vector<std::uint8_t> row, bool interlaced = false) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = detail::encode_rows(file, width, height, interlaced, row.data());
    return std::fclose(file) == 0 && ok;
}

// A JPEG of width × height whose rows are all `row` (width × 3 bytes).
inline bool write_rows_jpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                            std::vector<std::uint8_t> row, bool progressive = false) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = detail::encode_jpeg(file, width, height, progressive, row.data());
    return std::fclose(file) == 0 && ok;
}

}  // namespace ovrane::test_support
