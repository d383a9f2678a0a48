#include "scene/decode_picture.hpp"

#include <stb_image.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user_file.hpp"
#include "scene/decode_png.hpp"

namespace ovrane::scene {
namespace {

enum class Decoder { None, Stb, Tiff };

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

Decoder decoder_for(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext.empty()) return Decoder::None;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (ext == "tif" || ext == "tiff") return Decoder::Tiff;
    static constexpr std::array<std::string_view, 12> stb_formats{"png", "jpg", "jpeg", "jpe", "gif", "bmp",
                                                                  "tga", "psd", "hdr", "pic", "ppm", "pgm"};
    return std::find(stb_formats.begin(), stb_formats.end(), ext) != stb_formats.end() ? Decoder::Stb
                                                                                        : Decoder::None;
}

std::optional<DecodedPicture> decode_with_stb(std::FILE* file) {
    int w = 0;
    int h = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_file(file, &w, &h, &channels, 4),
                                                     stbi_image_free);
    if (!pixels || w <= 0 || h <= 0) return std::nullopt;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    return DecodedPicture{std::uint32_t(w), std::uint32_t(h), std::vector<std::uint8_t>(pixels.get(), pixels.get() + bytes)};
}

// libtiff reports problems through handlers; a picture that fails simply has
// no texture, so its messages are dropped.
int quiet_tiff_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Takes over the open descriptor `fd`.
std::optional<DecodedPicture> decode_with_tiff(platform::Fd fd, const std::filesystem::path& path) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet_tiff_handler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet_tiff_handler, nullptr);
    // TIFFClose closes the descriptor it was given; one it refused stays ours.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFFdOpenExt(fd.get(), path.c_str(), "r", options.get()), TIFFClose);
    if (!tif) return std::nullopt;
    (void)fd.release();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h)) {
        return std::nullopt;
    }
    // The same bound as the other decoders: 2^24 pixels a side, 2^31 bytes.
    if (w == 0 || h == 0 || w > (1u << 24) || h > (1u << 24) || std::uint64_t(w) * h * 4 > (std::uint64_t(1) << 31)) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return std::nullopt;
    DecodedPicture picture{w, h, std::vector<std::uint8_t>(raster.size() * 4)};
    for (std::size_t i = 0; i < raster.size(); ++i) {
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

// For each target pixel along one axis, the source pixels it covers and the
// share of each (the shares add up to 1).
struct Span {
    std::uint32_t first = 0;
    std::vector<float> weights;
};

std::vector<Span> area_spans(std::uint32_t source, std::uint32_t target) {
    std::vector<Span> spans(target);
    const double ratio = double(source) / double(target);
    for (std::uint32_t t = 0; t < target; ++t) {
        const double start = t * ratio;
        const double end = std::min(double(source), (t + 1) * ratio);
        const auto first = std::uint32_t(std::floor(start));
        const auto last = std::min(source, std::uint32_t(std::ceil(end)));
        Span& span = spans[t];
        span.first = first;
        for (std::uint32_t s = first; s < last; ++s) {
            const double overlap = std::min(end, double(s + 1)) - std::max(start, double(s));
            span.weights.push_back(float(std::max(overlap, 0.0) / (end - start)));
        }
    }
    return spans;
}

}  // namespace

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
    const std::vector<Span> across = area_spans(picture.width, width);
    const std::vector<Span> down = area_spans(picture.height, height);
    DecodedPicture out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    // Per target pixel of one row: colour × alpha (3), alpha, plain colour (3).
    constexpr std::size_t K = 7;
    std::vector<float> row(std::size_t(width) * K);
    std::vector<float> acc(std::size_t(width) * K);
    const auto reduce_row = [&](std::uint32_t sy) {
        const std::uint8_t* src = &picture.rgba[std::size_t(sy) * picture.width * 4];
        for (std::uint32_t x = 0; x < width; ++x) {
            float v[K] = {};
            const Span& span = across[x];
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const std::uint8_t* p = src + std::size_t(span.first + k) * 4;
                const float w = span.weights[k];
                const float a = float(p[3]);
                v[0] += w * float(p[0]) * a;
                v[1] += w * float(p[1]) * a;
                v[2] += w * float(p[2]) * a;
                v[3] += w * a;
                v[4] += w * float(p[0]);
                v[5] += w * float(p[1]);
                v[6] += w * float(p[2]);
            }
            std::copy(v, v + K, &row[std::size_t(x) * K]);
        }
    };
    const auto to_byte = [](float v) { return std::uint8_t(std::clamp(std::lround(v), 0l, 255l)); };
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const Span& span = down[y];
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            reduce_row(span.first + std::uint32_t(k));
            const float w = span.weights[k];
            for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w * row[i];
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const float* v = &acc[std::size_t(x) * K];
            std::uint8_t* p = &out.rgba[(std::size_t(y) * width + x) * 4];
            const float a = v[3];
            for (int c = 0; c < 3; ++c) p[c] = to_byte(a > 0.0f ? v[c] / a : v[4 + c]);
            p[3] = to_byte(a);
        }
    }
    return out;
}

std::optional<DecodedPicture> decode_picture_file(const std::filesystem::path& path) {
    const Decoder decoder = decoder_for(path);
    if (decoder == Decoder::None) return std::nullopt;
    // A project may name any path as a picture: the decoders' own opens would
    // wait forever on a pipe nobody writes and read a device without end, and
    // a second open by name could meet another file than the one checked.
    auto opened = platform::open_user_file(path, static_cast<std::size_t>(kMaxPictureFileBytes));
    if (!opened) return std::nullopt;
    try {
        std::optional<DecodedPicture> picture;
        if (decoder == Decoder::Tiff) {
            picture = decode_with_tiff(std::move(*opened), path);
        } else {
            std::unique_ptr<std::FILE, FileCloser> file(::fdopen(opened->get(), "rb"));
            if (!file) return std::nullopt;
            (void)opened->release();
            // PNGs decode faster through libpng, to the same pixels; what
            // it leaves (other formats, 16-bit, odd files) goes to stb.
            picture = decode_png_with_libpng(file.get());
            if (!picture) {
                std::rewind(file.get());
                picture = decode_with_stb(file.get());
            }
        }
        if (!picture) return std::nullopt;
        const auto [w, h] = capped_picture_size(picture->width, picture->height);
        if (w != picture->width || h != picture->height) return shrink_picture(*picture, w, h);
        return picture;
    } catch (const std::bad_alloc&) {
        // A picture too large to hold is one that cannot be decoded.
        return std::nullopt;
    }
}

}  // namespace ovrane::scene
