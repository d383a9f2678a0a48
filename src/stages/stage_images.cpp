#include "stages/stage_images.hpp"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ovrane::stages {
namespace {

std::uint32_t at_least_one(float v) {
    // NaN and anything below 1 count as one pixel.
    if (!(v >= 1.0f)) return 1;
    if (v >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

bool well_formed(const RgbaPicture& p) {
    return p.width > 0 && p.height > 0 && p.rgba.size() == p.pixel_count() * 4;
}

// Nearest-pixel reduction, for the unlikely case that the filter cannot get
// its working memory.
RgbaPicture reduce_nearest(const RgbaPicture& picture, std::uint32_t w, std::uint32_t h) {
    RgbaPicture out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t sy = std::min(picture.height - 1, std::uint32_t(std::uint64_t(y) * picture.height / h));
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t sx = std::min(picture.width - 1, std::uint32_t(std::uint64_t(x) * picture.width / w));
            const std::uint8_t* src = &picture.rgba[(std::size_t(sy) * picture.width + sx) * 4];
            std::copy(src, src + 4, &out.rgba[(std::size_t(y) * w + x) * 4]);
        }
    }
    return out;
}

paint::TextureHandle upload(paint::PaintContext& ctx, std::string name, const RgbaPicture& picture) {
    return ctx.load_texture(std::move(name),
                            paint::ColorImage::from_rgba_unmultiplied(picture.width, picture.height, picture.rgba),
                            paint::TextureOptions::linear());
}

}  // namespace

std::string stage_key(std::string_view key, std::string_view stage) {
    std::string k;
    k.reserve(key.size() + 1 + stage.size());
    k.append(key).append("#").append(stage);
    return k;
}

std::array<std::uint32_t, 2> stage_size(std::uint32_t width, std::uint32_t height) {
    const float longer = float(std::max(width, height));
    const float scale = std::min(1.0f, float(STAGE_MAX_SIDE) / longer);
    return {at_least_one(float(width) * scale), at_least_one(float(height) * scale)};
}

RgbaPicture reduce_for_stages(const RgbaPicture& picture) {
    const auto [w, h] = stage_size(picture.width, picture.height);
    if (w == picture.width && h == picture.height) return picture;
    RgbaPicture out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    const int ok = stbir_resize_uint8_generic(picture.rgba.data(), int(picture.width), int(picture.height), 0,
                                              out.rgba.data(), int(w), int(h), 0, 4, 3, 0, STBIR_EDGE_CLAMP,
                                              STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
    if (!ok) return reduce_nearest(picture, w, h);
    return out;
}

float sobel_magnitude(std::span<const float> values, std::uint32_t width, std::uint32_t height, std::uint32_t x,
                      std::uint32_t y) {
    const auto P = [&](int dx, int dy) {
        const int cx = std::clamp(int(x) + dx, 0, int(width) - 1);
        const int cy = std::clamp(int(y) + dy, 0, int(height) - 1);
        return values[std::size_t(cy) * width + std::size_t(cx)];
    };
    const float gx = P(1, -1) + 2.0f * P(1, 0) + P(1, 1) - P(-1, -1) - 2.0f * P(-1, 0) - P(-1, 1);
    const float gy = P(-1, 1) + 2.0f * P(0, 1) + P(1, 1) - P(-1, -1) - 2.0f * P(0, -1) - P(1, -1);
    return std::sqrt(gx * gx + gy * gy);
}

StageImages derive_stage_images(const RgbaPicture& picture) {
    const RgbaPicture work = reduce_for_stages(picture);
    const std::uint32_t w = work.width;
    const std::uint32_t h = work.height;
    const std::size_t n = work.pixel_count();

    // Luma over white (the pixel composited on a white board) and alpha.
    std::vector<float> over_white(n);
    std::vector<float> alpha(n);
    StageImages out{{w, h, std::vector<std::uint8_t>(n * 4)},
                    {w, h, std::vector<std::uint8_t>(n * 4)},
                    {w, h, std::vector<std::uint8_t>(n * 4)}};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* px = &work.rgba[i * 4];
        const float y = 0.299f * float(px[0]) + 0.587f * float(px[1]) + 0.114f * float(px[2]);
        const float a = float(px[3]) / 255.0f;
        over_white[i] = (1.0f - a) * 255.0f + y * a;
        alpha[i] = float(px[3]);

        std::uint8_t* m = &out.mask.rgba[i * 4];
        m[0] = m[1] = m[2] = 255;
        m[3] = px[3];
        const auto g = static_cast<std::uint8_t>(std::clamp(y, 0.0f, 255.0f));
        std::uint8_t* gr = &out.gray.rgba[i * 4];
        gr[0] = gr[1] = gr[2] = g;
        gr[3] = px[3];
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const float edge_strength = std::max(sobel_magnitude(over_white, w, h, x, y),
                                                 0.8f * sobel_magnitude(alpha, w, h, x, y));
            const float darkness = std::clamp((70.0f - over_white[i]) / 50.0f, 0.0f, 1.0f);
            const float edge = std::clamp((edge_strength - 60.0f) / 140.0f, 0.0f, 1.0f);
            std::uint8_t* s = &out.sketch.rgba[i * 4];
            s[0] = SKETCH_INK[0];
            s[1] = SKETCH_INK[1];
            s[2] = SKETCH_INK[2];
            s[3] = static_cast<std::uint8_t>(std::clamp(std::max(darkness, edge) * 255.0f, 0.0f, 255.0f));
        }
    }
    return out;
}

void make_stage_images(TextureMap& pictures, paint::PaintContext& ctx, std::string_view key,
                       const std::optional<RgbaPicture>& picture, bool store_picture) {
    if (!picture || !well_formed(*picture)) {
        pictures.insert_or_assign(std::string(key), std::nullopt);
        return;
    }
    const StageImages stages = derive_stage_images(*picture);
    std::optional<paint::TextureHandle> itself;
    if (store_picture) itself = upload(ctx, std::string(key), *picture);
    pictures.insert_or_assign(std::string(key), std::move(itself));
    const RgbaPicture* images[] = {&stages.mask, &stages.sketch, &stages.gray};
    for (std::size_t i = 0; i < STAGE_NAMES.size(); ++i) {
        std::string k = stage_key(key, STAGE_NAMES[i]);
        paint::TextureHandle texture = upload(ctx, k, *images[i]);
        pictures.insert_or_assign(std::move(k), std::move(texture));
    }
}

}  // namespace ovrane::stages
