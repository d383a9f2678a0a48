#include "scene/picture_size.hpp"

#include <stb_image.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "platform/os_error.hpp"
#include "platform/user_file.hpp"
#include "scene/decode_picture.hpp"

namespace ovrane::scene {
namespace {

using PixelSize = std::expected<std::array<std::uint32_t, 2>, std::string>;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

bool is_tiff(const unsigned char* head, std::size_t n) {
    return n >= 4 && ((std::memcmp(head, "II*\0", 4) == 0) || (std::memcmp(head, "MM\0*", 4) == 0));
}

// libtiff's complaint about the file, kept for the caller's message.
int keep_tiff_error(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* message = static_cast<std::string*>(user);
    if (message->empty()) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        *message = buffer;
    }
    return 1;
}
int ignore_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Takes over `fd`.
PixelSize tiff_size(platform::Fd fd, const std::filesystem::path& path) {
    std::string message;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return std::unexpected(std::string("out of memory"));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_tiff_error, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_tiff_warning, nullptr);
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return std::unexpected(platform::os_error_text(errno));
    // TIFFClose closes the descriptor it was given; one it refused stays ours.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFFdOpenExt(fd.get(), path.c_str(), "r", options.get()), TIFFClose);
    if (tif) (void)fd.release();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (tif && TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) &&
        w > 0 && h > 0) {
        return std::array{w, h};
    }
    return std::unexpected(message.empty() ? std::string("not a readable TIFF picture") : message);
}

}  // namespace

PixelSize picture_pixel_size(const std::filesystem::path& path) {
    auto opened = platform::open_user_file(path, static_cast<std::size_t>(kMaxPictureFileBytes));
    if (!opened) return std::unexpected(std::move(opened.error().text));
    return picture_pixel_size(std::move(*opened), path);
}

PixelSize picture_pixel_size(platform::Fd fd, const std::filesystem::path& path) {
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return std::unexpected(platform::os_error_text(errno));
    unsigned char head[4] = {};
    std::size_t n = 0;
    while (n < sizeof head) {
        const ssize_t got = ::read(fd.get(), head + n, sizeof head - n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
    }
    if (is_tiff(head, n)) return tiff_size(std::move(fd), path);
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return std::unexpected(platform::os_error_text(errno));
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd.get(), "rb"));
    if (!file) return std::unexpected(platform::os_error_text(errno));
    (void)fd.release();
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_file(file.get(), &w, &h, &channels)) return std::unexpected(std::string(stbi_failure_reason()));
    if (w <= 0 || h <= 0) return std::unexpected(std::string("the picture has no pixels"));
    return std::array{std::uint32_t(w), std::uint32_t(h)};
}

}  // namespace ovrane::scene
