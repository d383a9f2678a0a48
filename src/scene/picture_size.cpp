#include "scene/picture_size.hpp"

#include <stb_image.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "foundation/io_error.hpp"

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

PixelSize tiff_size(const std::filesystem::path& path) {
    std::string message;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return std::unexpected(std::string("out of memory"));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_tiff_error, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_tiff_warning, nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(path.c_str(), "r", options.get()), TIFFClose);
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
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::unexpected(foundation::io_error_text(std::error_code(errno, std::system_category())));
    unsigned char head[4] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, file.get());
    if (is_tiff(head, n)) return tiff_size(path);
    std::rewind(file.get());
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_file(file.get(), &w, &h, &channels)) return std::unexpected(std::string(stbi_failure_reason()));
    if (w <= 0 || h <= 0) return std::unexpected(std::string("the picture has no pixels"));
    return std::array{std::uint32_t(w), std::uint32_t(h)};
}

}  // namespace ovrane::scene
