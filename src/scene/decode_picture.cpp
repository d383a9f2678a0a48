#include "scene/decode_picture.hpp"

#include <stb_image.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/memory.hpp"
#include "platform/user_file.hpp"
#include "scene/decode_jpeg.hpp"
#include "scene/decode_png.hpp"
#include "scene/picture_size.hpp"
#include "scene/row_shrinker.hpp"

namespace ovrane::scene {
namespace {

enum class Decoder { None, Stb, Tiff };

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

using Decoded = std::expected<DecodedPicture, std::string>;

std::string lower_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return ext;
}

Decoder decoder_for(const std::filesystem::path& path) {
    const std::string ext = lower_extension(path);
    if (ext.empty()) return Decoder::None;
    if (ext == "tif" || ext == "tiff") return Decoder::Tiff;
    static constexpr std::array<std::string_view, 12> stb_formats{"png", "jpg", "jpeg", "jpe", "gif", "bmp",
                                                                  "tga", "psd", "hdr", "pic", "ppm", "pgm"};
    return std::find(stb_formats.begin(), stb_formats.end(), ext) != stb_formats.end() ? Decoder::Stb
                                                                                        : Decoder::None;
}

// A head that couldn't be read, as a reason: the PNG reader's own words, or
// stb_image's terse ones ("unknown image type") wrapped.
std::string head_reason(const std::string& problem) {
    if (problem.starts_with("its ")) return problem;
    return fmt::format("its data couldn't be decoded ({})", problem);
}

std::string no_decoder_reason(const std::filesystem::path& path) {
    const std::string ext = lower_extension(path);
    if (ext.empty()) return "its name has no extension that tells a picture format";
    return fmt::format("pictures ending in \".{}\" aren't read (PNG, JPEG, GIF, BMP and TIFF are)", ext);
}

Decoded decode_with_stb(std::FILE* file) {
    int w = 0;
    int h = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_file(file, &w, &h, &channels, 4),
                                                     stbi_image_free);
    if (!pixels || w <= 0 || h <= 0)
        return std::unexpected(fmt::format("its data couldn't be decoded ({})", stbi_failure_reason()));
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    return DecodedPicture{std::uint32_t(w), std::uint32_t(h), std::vector<std::uint8_t>(pixels.get(), pixels.get() + bytes)};
}


// Takes over the open descriptor `fd`.
Decoded decode_with_tiff(platform::Fd fd, const std::filesystem::path& path) {
    std::string message;
    const auto complaint = [&](std::string_view otherwise) {
        return std::unexpected(fmt::format("its TIFF data couldn't be read ({})",
                                           message.empty() ? std::string(otherwise) : message));
    };
    const TiffOptions options = tiff_options_keeping_complaint(message);
    if (!options) throw std::bad_alloc();
    // TIFFClose closes the descriptor it was given; one it refused stays ours.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFFdOpenExt(fd.get(), path.c_str(), "r", options.get()), TIFFClose);
    if (!tif) return complaint("not a TIFF file");
    (void)fd.release();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0) {
        return complaint("it tells no size");
    }
    if (auto problem = decode_size_problem(PictureHead{PictureFormat::Tiff, w, h, false}))
        return std::unexpected(std::move(*problem));
    // libtiff fills 32-bit pixels; they are turned into bytes in place.
    DecodedPicture picture{w, h, {}};
    platform::resize_in_bulk(picture.rgba, std::size_t(w) * h * 4);
    auto* raster = reinterpret_cast<std::uint32_t*>(picture.rgba.data());
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster, ORIENTATION_TOPLEFT, 0)) return complaint("damaged");
    for (std::size_t i = 0; i < picture.pixel_count(); ++i) {
        const std::uint32_t p = raster[i];
        const std::uint32_t a = TIFFGetA(p);
        std::uint32_t rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        // libtiff hands colour over with the alpha multiplied in.
        if (a > 0 && a < 255) {
            for (auto& c : rgb) c = std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
        }
        std::uint8_t* out = &picture.rgba[i * 4];
        out[0] = std::uint8_t(rgb[0]);
        out[1] = std::uint8_t(rgb[1]);
        out[2] = std::uint8_t(rgb[2]);
        out[3] = std::uint8_t(a);
    }
    return picture;
}

// A PNG: one no larger than it is drawn through libpng to the pixels
// stb_image would give (what libpng leaves, to stb_image); a larger one
// read row by row and shrunk as it comes.
Decoded decode_png(std::FILE* file, const PictureHead& head) {
    const auto [w, h] = capped_picture_size(head.width, head.height);
    if (w == head.width && h == head.height) {
        auto exact = decode_png_exactly(file);
        if (exact) return exact;
        const bool cut_short = std::feof(file) != 0;
        std::rewind(file);
        auto loose = decode_with_stb(file);
        if (loose) return loose;
        if (cut_short) return std::unexpected(std::string("the file is cut short"));
        if (!exact.error().empty()) return std::unexpected(fmt::format("its PNG data is damaged ({})", exact.error()));
        return loose;
    }
    auto fitted = decode_png_to_fit(file, PICTURE_MAX_SIDE);
    if (fitted || std::uint64_t(head.width) * head.height > kMaxStbPixels) return fitted;
    // Small enough for stb_image, which passes over what libpng refuses
    // (a checksum that doesn't match, say).
    std::rewind(file);
    if (auto loose = decode_with_stb(file)) return loose;
    return fitted;
}

// A JPEG: one no larger than it is drawn through stb_image, as always; a
// larger one scaled by libjpeg while it is decoded (also what stb_image
// can't read: arithmetic coding, 12-bit samples).
Decoded decode_jpeg(std::FILE* file, const PictureHead& head) {
    const auto [w, h] = capped_picture_size(head.width, head.height);
    if (w == head.width && h == head.height) {
        if (auto loose = decode_with_stb(file)) return loose;
        std::rewind(file);
    }
    return decode_jpeg_to_fit(file, PICTURE_MAX_SIDE);
}

Decoded decode_open_file(platform::Fd opened, const std::filesystem::path& path, Decoder decoder) {
    if (decoder == Decoder::Tiff) return decode_with_tiff(std::move(opened), path);
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(opened.get(), "rb"));
    if (!file) throw std::bad_alloc();
    (void)opened.release();
    auto head = read_picture_head(file.get());
    if (!head) return std::unexpected(head_reason(head.error()));
    if (auto problem = decode_size_problem(*head)) return std::unexpected(std::move(*problem));
    if (head->format == PictureFormat::Png) return decode_png(file.get(), *head);
    if (head->format == PictureFormat::Jpeg) return decode_jpeg(file.get(), *head);
    return decode_with_stb(file.get());
}

// The outcome of each picture file's last decoding, for the notes of the
// doors that tell what a video or still is drawn without. A file changed
// since (another inode, size or time) counts as not yet decoded.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileVersion&) const = default;
};

struct Outcome {
    FileVersion version;
    std::optional<std::string> problem;
};

struct Outcomes {
    std::mutex lock;
    std::map<std::string, Outcome, std::less<>> by_path;
};

Outcomes& outcomes() {
    static Outcomes* kept = new Outcomes();
    return *kept;
}

// Past this many files the record starts over: it only spares decoding a
// picture twice, never decides what is drawn.
constexpr std::size_t kMaxOutcomes = 4096;

std::optional<FileVersion> version_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileVersion{info.st_dev, info.st_ino, info.st_size,
                       std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void remember_outcome(const std::filesystem::path& path, const FileVersion& version,
                      std::optional<std::string> problem) {
    try {
        Outcomes& kept = outcomes();
        std::lock_guard guard(kept.lock);
        if (kept.by_path.size() >= kMaxOutcomes) kept.by_path.clear();
        kept.by_path.insert_or_assign(path.string(), Outcome{version, std::move(problem)});
    } catch (...) {
        // Not remembered: the head is asked again instead.
    }
}

std::optional<Outcome> remembered_outcome(const std::filesystem::path& path) {
    Outcomes& kept = outcomes();
    std::lock_guard guard(kept.lock);
    const auto found = kept.by_path.find(path.string());
    if (found == kept.by_path.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::string too_large_to_decode_reason(std::uint32_t width, std::uint32_t height, std::string_view kind,
                                       std::uint64_t bound) {
    return fmt::format("it is too large to decode ({} x {} pixels; {} may have up to {:.0f} million)", width, height,
                       kind, double(bound) / 1e6);
}

std::array<std::uint32_t, 2> capped_picture_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
    const std::uint32_t longer = std::max(width, height);
    if (longer <= max_side) return {width, height};
    const auto scaled = [&](std::uint32_t side) {
        const double v = std::round(double(side) * double(max_side) / double(longer));
        return std::max<std::uint32_t>(1, std::uint32_t(v));
    };
    return width >= height ? std::array{max_side, scaled(height)} : std::array{scaled(width), max_side};
}

DecodedPicture shrink_picture(const DecodedPicture& picture, std::uint32_t width, std::uint32_t height) {
    RowShrinker shrinker = start_shrinking(picture.width, picture.height, width, height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        shrink_row(shrinker, &picture.rgba[std::size_t(y) * picture.width * 4]);
    return finish_shrinking(std::move(shrinker));
}

std::optional<DecodedPicture> decode_picture_file(const std::filesystem::path& path) {
    auto picture = read_picture_file(path);
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

Decoded read_picture_file(const std::filesystem::path& path) {
    const Decoder decoder = decoder_for(path);
    if (decoder == Decoder::None) return std::unexpected(no_decoder_reason(path));
    // A project may name any path as a picture: the decoders' own opens would
    // wait forever on a pipe nobody writes and read a device without end, and
    // a second open by name could meet another file than the one checked.
    auto opened = platform::open_user_file(path, static_cast<std::size_t>(kMaxPictureFileBytes));
    if (!opened) return std::unexpected(std::move(opened.error().text));
    const std::optional<FileVersion> version = version_of(opened->get());
    Decoded picture = std::unexpected(std::string("there isn't the memory to decode it"));
    try {
        picture = decode_open_file(std::move(*opened), path, decoder);
        if (picture) {
            const auto [w, h] = capped_picture_size(picture->width, picture->height);
            if (w != picture->width || h != picture->height) picture = shrink_picture(*picture, w, h);
        }
    } catch (const std::bad_alloc&) {
        // A picture too large to hold is one that cannot be decoded.
        picture = std::unexpected(std::string("there isn't the memory to decode it"));
    } catch (const std::length_error&) {
        picture = std::unexpected(std::string("there isn't the memory to decode it"));
    }
    if (version) remember_outcome(path, *version, picture ? std::nullopt : std::optional(picture.error()));
    return picture;
}

std::optional<std::string> picture_decode_problem(const std::filesystem::path& path) {
    const Decoder decoder = decoder_for(path);
    if (decoder == Decoder::None) return no_decoder_reason(path);
    auto opened = platform::open_user_file(path, static_cast<std::size_t>(kMaxPictureFileBytes));
    if (!opened) return std::nullopt;
    const std::optional<FileVersion> version = version_of(opened->get());
    if (const auto kept = remembered_outcome(path); kept && version && kept->version == *version) return kept->problem;
    if (decoder == Decoder::Tiff) {
        auto size = drawable_picture_size(std::move(*opened), path);
        if (!size) return size.error();
        return std::nullopt;
    }
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(opened->get(), "rb"));
    if (!file) return std::nullopt;
    (void)opened->release();
    auto head = read_picture_head(file.get());
    if (!head) return head_reason(head.error());
    return decode_size_problem(*head);
}

}  // namespace ovrane::scene
