#include "scene/decode_jpeg.hpp"

// jpeglib.h expects the standard C declarations before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "scene/decode_picture.hpp"
#include "scene/row_shrinker.hpp"

namespace ovrane::scene {
namespace {

struct Failure {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    std::array<char, JMSG_LENGTH_MAX> message{};
    int code = 0;
};

// What the libjpeg frame fills in; everything with a destructor lives here,
// outside the frame libjpeg jumps out of.
struct Reading {
    std::FILE* file = nullptr;
    std::uint32_t max_side = PICTURE_MAX_SIDE;
    std::uint32_t width = 0;  // as the file declares it
    std::uint32_t height = 0;
    bool progressive = false;
    bool cmyk = false;
    bool no_memory = false;
    std::vector<std::uint8_t> row;
    std::optional<RowShrinker> shrinker;
};

[[noreturn]] void stop_reading(j_common_ptr info) {
    auto* failure = reinterpret_cast<Failure*>(info->err);
    failure->code = failure->manager.msg_code;
    failure->manager.format_message(info, failure->message.data());
    std::longjmp(failure->jump, 1);
}

// Warnings (data cut short, a damaged marker) leave grey where the data
// ends, as other viewers show such a file.
void pass_over_message(j_common_ptr, int) {}

// The largest scale of n/8 (n = 1..8) at which the picture still covers the
// size it is drawn at, so nothing is lost to the scaling.
unsigned scale_eighths(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
    const auto [w, h] = capped_picture_size(width, height, max_side);
    for (unsigned n = 1; n < 8; ++n) {
        const std::uint64_t sw = (std::uint64_t(width) * n + 7) / 8;
        const std::uint64_t sh = (std::uint64_t(height) * n + 7) / 8;
        if (sw >= w && sh >= h) return n;
    }
    return 8;
}

bool make_room(Reading& reading, std::uint32_t out_width, std::uint32_t out_height) noexcept {
    try {
        reading.row.resize(std::size_t(out_width) * 4);
        const auto [w, h] = capped_picture_size(reading.width, reading.height, reading.max_side);
        reading.shrinker =
            start_shrinking(out_width, out_height, std::min(w, out_width), std::min(h, out_height));
        return true;
    } catch (...) {
        return false;
    }
}

bool shrink_scanline(Reading& reading) noexcept {
    try {
        std::uint8_t* row = reading.row.data();
        const std::size_t n = reading.row.size() / 4;
        if (reading.cmyk) {
            // Adobe's CMYK is stored inverted: the ink shows as c × k.
            for (std::size_t x = 0; x < n; ++x) {
                std::uint8_t* p = row + x * 4;
                const unsigned k = p[3];
                for (int c = 0; c < 3; ++c) p[c] = std::uint8_t((p[c] * k + 127) / 255);
                p[3] = 255;
            }
        }
        shrink_row(*reading.shrinker, row);
        return true;
    } catch (...) {
        return false;
    }
}

// The libjpeg part, in a frame holding no objects with destructors.
bool read_jpeg(Reading& reading, Failure& failure) {
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = stop_reading;
    failure.manager.emit_message = pass_over_message;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxJpegWorkBytes;
    jpeg_stdio_src(&info, reading.file);
    jpeg_read_header(&info, TRUE);
    reading.width = info.image_width;
    reading.height = info.image_height;
    reading.progressive = info.progressive_mode != 0;
    reading.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = reading.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    info.scale_num = scale_eighths(reading.width, reading.height, reading.max_side);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || info.output_width == 0 || info.output_height == 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (!make_room(reading, info.output_width, info.output_height)) {
        reading.no_memory = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {reading.row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        if (!shrink_scanline(reading)) {
            reading.no_memory = true;
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    // What follows the last scan changes no pixel.
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

std::expected<stages::RgbaPicture, std::string> decode_jpeg_to_fit(std::FILE* file, std::uint32_t max_side) {
    Reading reading;
    reading.file = file;
    reading.max_side = max_side;
    Failure failure;
    try {
        if (read_jpeg(reading, failure)) return finish_shrinking(std::move(*reading.shrinker));
    } catch (const std::bad_alloc&) {
        reading.no_memory = true;
    }
    if (reading.no_memory || failure.code == JERR_OUT_OF_MEMORY) {
        if (reading.progressive && failure.code == JERR_OUT_OF_MEMORY)
            return std::unexpected(fmt::format("it is too large to decode ({} x {} pixels, a progressive JPEG)",
                                               reading.width, reading.height));
        return std::unexpected(std::string("there isn't the memory to decode it"));
    }
    if (failure.code == JERR_NO_BACKING_STORE)
        return std::unexpected(fmt::format("it is too large to decode ({} x {} pixels, a progressive JPEG)",
                                           reading.width, reading.height));
    if (failure.message[0] == '\0') return std::unexpected(std::string("its JPEG data couldn't be read"));
    return std::unexpected(fmt::format("its JPEG data is damaged ({})", failure.message.data()));
}

}  // namespace ovrane::scene
