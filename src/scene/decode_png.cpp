#include "scene/decode_png.hpp"

#include "platform/memory.hpp"
#include "platform/user_file.hpp"
#include "scene/decode_picture.hpp"
#include "scene/row_shrinker.hpp"

#include <fmt/format.h>

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovrane::scene {
namespace {

// Larger pictures (256 MB of RGBA and up) are left to stb_image, whose own
// size limits then decide whether they decode at all.
constexpr std::uint64_t MAX_PIXELS = std::uint64_t(1) << 26;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// What the libpng frame fills in. libpng leaves by longjmp, so everything
// with a destructor lives here, outside the jumping frame.
struct Reading {
    std::FILE* file = nullptr;
    std::jmp_buf jump{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    // A palette picture is read as one index a pixel and coloured here (RGBA
    // per entry, alpha 255 past the tRNS entries), as stb_image does.
    bool indexed = false;
    int palette_size = 0;
    std::array<std::uint8_t, 256 * 4> palette{};
    // libpng's complaint, when it gave up.
    std::array<char, 256> message{};
};

void keep_message(std::array<char, 256>& into, png_const_charp message) {
    std::snprintf(into.data(), into.size(), "%s", message ? message : "");
}

// Errors and warnings alike end the reading: whatever libpng complains
// about, stb_image may treat otherwise, so such files go to stb_image.
[[noreturn]] void give_up(png_structp png, png_const_charp message) {
    auto* reading = static_cast<Reading*>(png_get_error_ptr(png));
    keep_message(reading->message, message);
    std::longjmp(reading->jump, 1);
}

// Room for a whole picture of RGBA rows, and libpng's pointer to each row;
// throws when there is none.
void lay_out_rows(std::vector<std::uint8_t>& rgba, std::vector<png_bytep>& rows, std::uint32_t width,
                  std::uint32_t height) {
    const std::size_t stride = std::size_t(width) * 4;
    platform::resize_in_bulk(rgba, stride * height);
    rows.resize(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = rgba.data() + stride * y;
}

bool make_room(Reading& reading) noexcept {
    try {
        lay_out_rows(reading.rgba, reading.rows, reading.width, reading.height);
        return true;
    } catch (...) {
        return false;
    }
}

// The libpng part, in a frame that holds no objects with destructors.
bool read_png(Reading& reading) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, give_up, give_up);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(reading.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, reading.file);
    // Gamma, colour profiles, text and the other ancillary chunks play no part
    // in the pixels stb_image gives; skip them unread (tRNS is kept).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    // stb_image keeps 16 bits and drops them its own way; leave those to it.
    if (depth > 8 || std::uint64_t(width) * height > MAX_PIXELS) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    reading.indexed = colour == PNG_COLOR_TYPE_PALETTE;
    if (reading.indexed) {
        png_set_packing(png);
    } else {
        // 1/2/4-bit grey scaled to 8 bits (v × 255 / max, as stb_image does),
        // a tRNS colour to an alpha channel.
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != (reading.indexed ? 1 : 4) ||
        png_get_rowbytes(png, info) != std::size_t(width) * png_get_channels(png, info)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    reading.width = width;
    reading.height = height;
    if (!make_room(reading)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_image(png, reading.rows.data());
    // The chunks after the image still count: stb_image fails on an unknown
    // critical one (libpng looks at them only when given the info).
    png_read_end(png, info);
    if (reading.indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        png_bytep alphas = nullptr;
        int alpha_count = 0;
        png_color_16p unused = nullptr;
        png_get_PLTE(png, info, &colours, &count);
        if (!png_get_tRNS(png, info, &alphas, &alpha_count, &unused)) alpha_count = 0;
        reading.palette_size = std::clamp(count, 0, 256);
        for (int i = 0; i < reading.palette_size; ++i) {
            std::uint8_t* entry = &reading.palette[std::size_t(i) * 4];
            entry[0] = colours[i].red;
            entry[1] = colours[i].green;
            entry[2] = colours[i].blue;
            entry[3] = i < alpha_count ? alphas[i] : 255;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Colours the indices at the start of each row, from the right so that the
// row's RGBA can take their place. False for an index past the palette:
// stb_image reads whatever lies beyond its palette there, so it answers.
bool colour_indices(Reading& reading) {
    for (std::uint8_t* row : reading.rows) {
        for (std::uint32_t x = reading.width; x-- > 0;) {
            const unsigned index = row[x];
            if (int(index) >= reading.palette_size) return false;
            std::memcpy(row + std::size_t(x) * 4, &reading.palette[std::size_t(index) * 4], 4);
        }
    }
    return true;
}

// The file opens with the PNG signature and an IHDR chunk of 13 bytes, as
// stb_image requires (libpng lets some chunks come before IHDR).
bool starts_as_png(std::FILE* file) {
    static constexpr unsigned char head[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                               0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    unsigned char got[sizeof head] = {};
    const bool matches = std::fread(got, 1, sizeof got, file) == sizeof got && std::memcmp(got, head, sizeof head) == 0;
    std::rewind(file);
    return matches;
}

// What the reading to fit fills in; as above, everything with a destructor
// lives here, outside the frame libpng jumps out of.
struct FittedReading {
    std::FILE* file = nullptr;
    std::uint32_t max_side = PICTURE_MAX_SIDE;
    std::jmp_buf jump{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The bound it was over, when it was too large to read.
    std::uint64_t too_large = 0;
    bool interlaced = false;
    bool cut_short = false;
    bool no_memory = false;
    // A picture read row by row: one row, and the smaller picture.
    std::vector<std::uint8_t> row;
    std::optional<RowShrinker> shrinker;
    // An interlaced one, whose last rows come only in its last pass: whole.
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    std::array<char, 256> message{};
};

[[noreturn]] void stop_fitting(png_structp png, png_const_charp message) {
    auto* reading = static_cast<FittedReading*>(png_get_error_ptr(png));
    keep_message(reading->message, message);
    std::longjmp(reading->jump, 1);
}

// Warnings (a damaged text chunk, an odd colour profile) don't touch the
// pixels of a picture this large, which no other reader would take.
void pass_over_warning(png_structp, png_const_charp) {}

void read_fitted_bytes(png_structp png, png_bytep data, std::size_t length) {
    auto* reading = static_cast<FittedReading*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, reading->file) != length) {
        reading->cut_short = std::feof(reading->file) != 0;
        png_error(png, "Read Error");
    }
}

bool make_fitted_room(FittedReading& reading, bool whole) noexcept {
    try {
        if (whole) {
            lay_out_rows(reading.rgba, reading.rows, reading.width, reading.height);
        } else {
            reading.row.resize(std::size_t(reading.width) * 4);
            const auto [w, h] = capped_picture_size(reading.width, reading.height, reading.max_side);
            reading.shrinker = start_shrinking(reading.width, reading.height, w, h);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool shrink_fitted_row(FittedReading& reading) noexcept {
    try {
        shrink_row(*reading.shrinker, reading.row.data());
        return true;
    } catch (...) {
        return false;
    }
}

// The libpng part of the reading to fit, in a frame without destructors.
bool read_png_to_fit(FittedReading& reading) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, stop_fitting, pass_over_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(reading.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reading, read_fitted_bytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // libpng's own bound of a side (kMaxPictureSide) keeps a row and the
    // shares of its pixels to a few megabytes.
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    reading.width = width;
    reading.height = height;
    const bool whole = interlace != PNG_INTERLACE_NONE;
    reading.interlaced = whole;
    const std::uint64_t bound = whole ? kMaxWholePixels : kMaxStreamedPixels;
    if (std::uint64_t(width) * height > bound) {
        reading.too_large = bound;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    if (whole) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
        png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        keep_message(reading.message, "a colour type this reader doesn't take");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (!make_fitted_room(reading, whole)) {
        reading.no_memory = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (whole) {
        png_read_image(png, reading.rows.data());
    } else {
        for (std::uint32_t y = 0; y < height; ++y) {
            png_read_row(png, reading.row.data(), nullptr);
            if (!shrink_fitted_row(reading)) {
                reading.no_memory = true;
                png_destroy_read_struct(&png, &info, nullptr);
                return false;
            }
        }
    }
    // Whatever follows the pixels (text, the end mark) changes none of them.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::optional<stages::RgbaPicture> decode_png_with_libpng(const std::filesystem::path& path) {
    auto opened = platform::open_user_file(path, static_cast<std::size_t>(kMaxPictureFileBytes));
    if (!opened) return std::nullopt;
    const std::unique_ptr<std::FILE, FileCloser> file(::fdopen(opened->get(), "rb"));
    if (!file) return std::nullopt;
    (void)opened->release();
    return decode_png_with_libpng(file.get());
}

std::optional<stages::RgbaPicture> decode_png_with_libpng(std::FILE* file) {
    auto picture = decode_png_exactly(file);
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

std::expected<stages::RgbaPicture, std::string> decode_png_exactly(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::uintmax_t(status.st_size) > kMaxPictureFileBytes || !starts_as_png(file)) {
        return std::unexpected(std::string("it isn't a PNG file"));
    }
    Reading reading;
    reading.file = file;
    if (!read_png(reading)) return std::unexpected(std::string(reading.message.data()));
    if (reading.indexed && !colour_indices(reading))
        return std::unexpected(std::string("a pixel names a colour past its palette"));
    return stages::RgbaPicture{reading.width, reading.height, std::move(reading.rgba)};
}

std::expected<stages::RgbaPicture, std::string> decode_png_to_fit(std::FILE* file, std::uint32_t max_side) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::uintmax_t(status.st_size) > kMaxPictureFileBytes || !starts_as_png(file)) {
        return std::unexpected(std::string("it isn't a PNG file"));
    }
    FittedReading reading;
    reading.file = file;
    reading.max_side = max_side;
    try {
        const bool read = read_png_to_fit(reading);
        if (reading.cut_short) return std::unexpected(std::string("the file is cut short"));
        if (!read) {
            if (reading.no_memory) throw std::bad_alloc();
            if (reading.too_large)
                return std::unexpected(too_large_to_decode_reason(reading.width, reading.height,
                                                                  reading.interlaced ? "an interlaced PNG" : "a PNG", reading.too_large));
            return std::unexpected(fmt::format("its PNG data is damaged ({})", reading.message.data()));
        }
        if (reading.shrinker) return finish_shrinking(std::move(*reading.shrinker));
        stages::RgbaPicture whole{reading.width, reading.height, std::move(reading.rgba)};
        const auto [w, h] = capped_picture_size(whole.width, whole.height, max_side);
        if (w == whole.width && h == whole.height) return whole;
        return shrink_picture(whole, w, h);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("there isn't the memory to decode it"));
    }
}

}  // namespace ovrane::scene
