#include "export/png_file.hpp"

#include <cerrno>
#include <csetjmp>
#include <string_view>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"

namespace ovrane::exporting {

namespace {

constexpr std::size_t kFlushBytes = 1 << 16;

// What libpng's callbacks report back. libpng leaves by longjmp on an
// error, so everything they touch lives outside the jumping frame.
struct Sink {
    int fd = -1;
    std::string buffer;
    std::string error;  // the first failure's text
    std::jmp_buf jump{};

    bool flush() {
        if (buffer.empty()) return true;
        auto written = platform::write_all(fd, buffer);
        buffer.clear();
        if (!written) {
            error = written.error();
            return false;
        }
        return true;
    }
};

void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    if (sink->error.empty()) sink->error = message ? message : "PNG error";
    std::longjmp(sink->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->buffer.append(reinterpret_cast<const char*>(data), length);
    if (sink->buffer.size() >= kFlushBytes && !sink->flush()) png_error(png, sink->error.c_str());
}

void on_flush(png_structp) {}

// The libpng part, in a frame of its own that holds no objects with
// destructors (longjmp skips them).
bool encode(Sink& sink, std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) {
        sink.error = "Couldn't start the PNG encoder";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        sink.error = "Couldn't start the PNG encoder";
        return false;
    }
    if (setjmp(sink.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, on_write, on_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Frames are large and many: a light compression keeps the folder export
    // close to the speed of painting. Each row is stored as its difference
    // from the row above: on a board's pictures that compresses better than
    // libpng's own choice among the five filters row by row, in half the
    // time, since no row is filtered five times to choose.
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + std::size_t(y) * width * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::expected<void, std::string> write_png_rgba(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                std::uint32_t height) {
    std::size_t needed = 0;
    if (__builtin_mul_overflow(std::size_t(width) * 4, std::size_t(height), &needed) || needed > pixels.size())
        return std::unexpected(std::string("Bad frame size"));
    auto fd = platform::open_output(path);
    if (!fd) return std::unexpected(std::move(fd.error()));
    Sink sink;
    sink.fd = fd->get();
    if (!encode(sink, pixels, width, height)) return std::unexpected(sink.error);
    if (!sink.flush()) return std::unexpected(sink.error);
    if (::close(fd->release()) != 0 && errno != EINTR) return std::unexpected(platform::os_error_text(errno));
    return {};
}

}  // namespace ovrane::exporting
