/*
 * Finds a picture's format and pixel size from its first bytes, and judges from them whether it is
 * small enough to decode for drawing. open_head reads the head of an open descriptor through a
 * stdio stream: a PNG's fields are parsed here, a TIFF is only recognised, and the rest goes to
 * stb_image. The descriptor comes back from a successful open_head only for a TIFF, whose size
 * tiff_size then asks of libtiff. Failures travel as text for the caller's message.
 */
#include "scene/picture_size.hpp"

#include <stb_image.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>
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

// The two signatures are the little-endian and big-endian forms of the number 42 ('*'). They hold
// a zero byte, so they are compared with memcmp and not as strings.
bool is_tiff(const unsigned char* head, std::size_t n) {
    return n >= 4 && ((std::memcmp(head, "II*\0", 4) == 0) || (std::memcmp(head, "MM\0*", 4) == 0));
}

// libtiff's complaint about the file, kept for the caller's message.
int keep_tiff_error(TIFF*, void* user, const char*, const char* format, va_list args) {
    // `user` is the string given to tiff_options_keeping_complaint. Only the first complaint is
    // kept, cut to 511 characters by the buffer.
    auto* message = static_cast<std::string*>(user);
    if (message->empty()) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        *message = buffer;
    }
    // A non-zero answer tells libtiff the message is dealt with, so its process-wide handler isn't
    // called as well.
    return 1;
}
int ignore_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Each byte is widened before its shift: a first byte of 0x80 or more shifted by 24 would overflow
// a signed int. The bytes 00 00 04 00 give 1024.
std::uint32_t big_endian(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Opened {
    std::expected<PictureHead, std::string> head;
    platform::Fd fd;  // still ours for a TIFF
};

// Takes over `fd`.
PixelSize tiff_size(platform::Fd fd, const std::filesystem::path& path) {
    std::string message;
    // The options keep the address of `message`, which is declared before them and before `tif` so
    // that it outlives both.
    const TiffOptions options = tiff_options_keeping_complaint(message);
    if (!options) return std::unexpected(std::string("out of memory"));
    // The descriptor shares its file offset with the duplicate open_head read through, so it has
    // to be set back to the start.
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return std::unexpected(platform::os_error_text(errno));
    // TIFFClose closes the descriptor it was given; one it refused stays ours.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFFdOpenExt(fd.get(), path.c_str(), "r", options.get()), TIFFClose);
    // From here TIFFClose closes the descriptor; keeping it in `fd` too would close it twice.
    if (tif) (void)fd.release();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (tif && TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) &&
        w > 0 && h > 0) {
        return std::array{w, h};
    }
    // `message` can be empty when libtiff opened the file without complaint but a size tag is
    // absent or zero.
    return std::unexpected(message.empty() ? std::string("not a readable TIFF picture") : message);
}

}  // namespace

PixelSize picture_pixel_size(const std::filesystem::path& path) {
    auto opened = platform::open_user_file(path, static_cast<std::size_t>(kMaxPictureFileBytes));
    if (!opened) return std::unexpected(std::move(opened.error().text));
    return picture_pixel_size(std::move(*opened), path);
}

// The 33 bytes are a PNG's 8-byte signature and its whole IHDR chunk: length (4), type (4), data
// (13) and CRC (4). The CRC isn't checked. Shorter files of other formats are fine, since `n`
// guards each comparison.
std::expected<PictureHead, std::string> read_picture_head(std::FILE* file) {
    std::rewind(file);
    unsigned char head[33] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    // Besides going back to the start, this clears the end-of-file mark that a file shorter than
    // 33 bytes leaves.
    std::rewind(file);
    static constexpr unsigned char png[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // The signature alone settles that it is a PNG. After that a short or odd IHDR is an error
    // here and is not passed on to stb_image.
    if (n >= 8 && std::memcmp(head, png, 8) == 0) {
        if (n < sizeof head || std::memcmp(head, png, sizeof png) != 0)
            return std::unexpected(std::string("its PNG header is cut short or damaged"));
        const std::uint32_t w = big_endian(head + 16);
        const std::uint32_t h = big_endian(head + 20);
        // PNG limits each side to 2^31 - 1 and forbids zero.
        if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
            return std::unexpected(fmt::format("its PNG header gives an impossible size ({} x {})", w, h));
        // Byte 28 is the interlace method, the last of the 13 data bytes that begin at byte 16;
        // any value but 0 counts as interlaced.
        return PictureHead{PictureFormat::Png, w, h, head[28] != 0};
    }
    // The size stays 0 x 0 here, so a caller has to fill it in from tiff_size before relying on
    // it.
    if (is_tiff(head, n)) return PictureHead{PictureFormat::Tiff, 0, 0, false};
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info_from_file(file, &w, &h, &channels)) {
        std::rewind(file);
        return std::unexpected(std::string(stbi_failure_reason()));
    }
    std::rewind(file);
    if (w <= 0 || h <= 0) return std::unexpected(std::string("the picture has no pixels"));
    PictureFormat format = PictureFormat::Other;
    if (n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) format = PictureFormat::Jpeg;
    else if (n >= 4 && std::memcmp(head, "GIF8", 4) == 0) format = PictureFormat::Gif;
    else if (n >= 2 && std::memcmp(head, "BM", 2) == 0) format = PictureFormat::Bmp;
    return PictureHead{format, std::uint32_t(w), std::uint32_t(h), false};
}

// A TIFF's head needs its real size first: the 0 x 0 that read_picture_head gives would pass as
// decodable. GIF and BMP change only the wording and share the starting bound with other formats.
std::optional<std::string> decode_size_problem(const PictureHead& head) {
    std::uint64_t bound = kMaxStbPixels;
    const char* kind = "a picture of its format";
    switch (head.format) {
    case PictureFormat::Png:
        bound = head.interlaced ? kMaxWholePixels : kMaxStreamedPixels;
        kind = head.interlaced ? "an interlaced PNG" : "a PNG";
        break;
    case PictureFormat::Jpeg: return std::nullopt;
    case PictureFormat::Tiff:
        bound = kMaxWholePixels;
        kind = "a TIFF";
        break;
    case PictureFormat::Gif: kind = "a GIF"; break;
    case PictureFormat::Bmp: kind = "a BMP"; break;
    case PictureFormat::Other: break;
    }
    // The side limit is checked apart from the area, because a very long, thin PNG can have few
    // pixels and still be over it.
    if (head.format == PictureFormat::Png && std::max(head.width, head.height) > kMaxPictureSide)
        return fmt::format("it is too large to decode ({} x {} pixels; a PNG may have up to {} a side)", head.width,
                           head.height, kMaxPictureSide);
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. A picture exactly
    // at the bound is accepted.
    if (std::uint64_t(head.width) * head.height <= bound) return std::nullopt;
    return too_large_to_decode_reason(head.width, head.height, kind, bound);
}

namespace {

// The head of the picture in `fd` (taken over, except for a TIFF's, which
// is handed back for libtiff to read).
Opened open_head(platform::Fd fd) {
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) return {std::unexpected(platform::os_error_text(errno)), std::move(fd)};
    // The stream gets a duplicate, so closing it leaves `fd` open for libtiff.
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(::dup(fd.get()), "rb"));
    if (!file) return {std::unexpected(platform::os_error_text(errno)), std::move(fd)};
    auto head = read_picture_head(file.get());
    if (head && head->format == PictureFormat::Tiff) return {std::move(head), std::move(fd)};
    return {std::move(head), platform::Fd()};
}

}  // namespace

PixelSize picture_pixel_size(platform::Fd fd, const std::filesystem::path& path) {
    Opened opened = open_head(std::move(fd));
    if (!opened.head) return std::unexpected(std::move(opened.head.error()));
    if (opened.head->format == PictureFormat::Tiff) return tiff_size(std::move(opened.fd), path);
    return std::array{opened.head->width, opened.head->height};
}

PixelSize drawable_picture_size(platform::Fd fd, const std::filesystem::path& path) {
    Opened opened = open_head(std::move(fd));
    if (!opened.head) return std::unexpected(std::move(opened.head.error()));
    PictureHead head = *opened.head;
    // Only libtiff knows a TIFF's size, so it is put into the head before decode_size_problem
    // judges it.
    if (head.format == PictureFormat::Tiff) {
        auto size = tiff_size(std::move(opened.fd), path);
        if (!size) return size;
        head.width = (*size)[0];
        head.height = (*size)[1];
    }
    if (auto problem = decode_size_problem(head)) return std::unexpected(std::move(*problem));
    return std::array{head.width, head.height};
}

// The handlers belong to these options and not to the whole process, so files opened elsewhere
// keep their own. `message` is held by address and must outlive any TIFF opened with them.
TiffOptions tiff_options_keeping_complaint(std::string& message) {
    TiffOptions options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return options;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_tiff_error, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_tiff_warning, nullptr);
    return options;
}

}  // namespace ovrane::scene
