/*
 * Derives three drawing stages from a picture, a white mask, an ink sketch and a grayscale copy,
 * and uploads them as textures under keys built from the picture's own. The picture is first
 * reduced to a bounded size, so the stages can be smaller than the picture texture.
 * make_stage_images does everything in one call; derive_picture_look does the pixel work without a
 * paint context, and store_picture_look uploads its result later. Malformed pictures are stopped
 * before the pixel loops, which index without checks, and leave an empty entry under their key.
 */
#include "stages/stage_images.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/memory.hpp"

namespace ovrane::stages {
namespace {

std::uint32_t at_least_one(float v) {
    // NaN and anything below 1 count as one pixel.
    if (!(v >= 1.0f)) return 1;
    // As a float this literal rounds up to 4294967296, and converting a value that large to 32
    // bits is undefined, so the test has to come before the cast.
    if (v >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

// The byte count must match exactly, since the loops below index by width and height alone. A 2 ×
// 3 picture needs 24 bytes.
bool well_formed(const RgbaPicture& p) {
    return p.width > 0 && p.height > 0 && p.rgba.size() == p.pixel_count() * 4;
}

// One axis of a triangle (tent) reduction: for each output pixel the
// source pixels under a tent as wide as the reduction ratio on each side of
// its centre, with their weights summing to one (the edges clamp by leaving
// out what lies beyond them).
struct Taps {
    // Output pixel o reads source pixels from first[o] on, count[o] of them, with weights starting
    // at offset[o]. The counts differ near the edges, which is why the offsets are stored.
    std::vector<std::uint32_t> first;    // per output pixel
    std::vector<std::uint32_t> count;    // per output pixel
    std::vector<float> weights;          // concatenated
    std::vector<std::size_t> offset;     // per output pixel, into weights
};

// Both sizes must be above zero. From 4 to 2 pixels the ratio and the radius are 2; output 0 has
// its centre at 1.0 and takes source pixels 0 to 2 with raw weights 0.75, 0.75 and 0.25, which
// become about 0.43, 0.43 and 0.14.
Taps tent_taps(std::uint32_t from, std::uint32_t to) {
    Taps taps;
    const double ratio = double(from) / double(to);
    // At least one pixel wide, so an axis that keeps its size gives each pixel weight 1 on itself
    // and 0 on its neighbours.
    const double radius = std::max(1.0, ratio);
    for (std::uint32_t o = 0; o < to; ++o) {
        const double centre = (double(o) + 0.5) * ratio;
        // Clamped while still a double, because a negative value can't be converted to an unsigned
        // one.
        const auto lo = std::uint32_t(std::max(0.0, std::floor(centre - radius)));
        const auto hi = std::uint32_t(std::min(double(from), std::ceil(centre + radius)));
        taps.first.push_back(lo);
        taps.offset.push_back(taps.weights.size());
        double total = 0.0;
        const std::size_t begin = taps.weights.size();
        for (std::uint32_t i = lo; i < hi; ++i) {
            const double w = std::max(0.0, 1.0 - std::fabs(double(i) + 0.5 - centre) / radius);
            taps.weights.push_back(float(w));
            total += w;
        }
        if (total <= 0.0) {
            // Cannot happen for a tent at least one pixel wide; keep the nearest pixel.
            taps.weights.resize(begin);
            taps.first.back() = std::min(from - 1, std::uint32_t(centre));
            taps.weights.push_back(1.0f);
            total = 1.0;
        }
        // Dividing by the total keeps the brightness at the edges, where part of the tent is cut
        // off.
        for (std::size_t k = begin; k < taps.weights.size(); ++k) taps.weights[k] = float(taps.weights[k] / total);
        taps.count.push_back(std::uint32_t(taps.weights.size() - begin));
    }
    return taps;
}

// Reduces with the triangle filter, colours weighted by their alpha so that
// transparent pixels lend no colour to their neighbours.
RgbaPicture reduce_triangle(const RgbaPicture& picture, std::uint32_t w, std::uint32_t h) {
    // Works in two passes, first across into w × H float pixels, then down to w × h, so the cost
    // per pixel grows with the sum of the two tent widths and not with their product.
    const std::uint32_t W = picture.width, H = picture.height;
    const Taps across = tent_taps(W, w);
    const Taps down = tent_taps(H, h);
    // Rows reduced across, premultiplied, as floats.
    std::vector<float> rows;
    platform::resize_in_bulk(rows, std::size_t(w) * H * 4);
    for (std::uint32_t y = 0; y < H; ++y) {
        const std::uint8_t* src = &picture.rgba[std::size_t(y) * W * 4];
        float* dst = &rows[std::size_t(y) * w * 4];
        for (std::uint32_t x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* wt = &across.weights[across.offset[x]];
            for (std::uint32_t k = 0; k < across.count[x]; ++k) {
                const std::uint8_t* px = src + std::size_t(across.first[x] + k) * 4;
                const float a = float(px[3]) / 255.0f;
                acc[0] += wt[k] * float(px[0]) * a;
                acc[1] += wt[k] * float(px[1]) * a;
                acc[2] += wt[k] * float(px[2]) * a;
                // Alpha is summed on its 0 to 255 scale, without the factor a that the colours
                // carry.
                acc[3] += wt[k] * float(px[3]);
            }
            std::copy(acc, acc + 4, dst + std::size_t(x) * 4);
        }
    }
    RgbaPicture out{w, h, {}};
    platform::resize_in_bulk(out.rgba, std::size_t(w) * h * 4);
    const auto to_byte = [](float v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    for (std::uint32_t y = 0; y < h; ++y) {
        const float* wt = &down.weights[down.offset[y]];
        for (std::uint32_t x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::uint32_t k = 0; k < down.count[y]; ++k) {
                const float* px = &rows[(std::size_t(down.first[y] + k) * w + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += wt[k] * px[c];
            }
            std::uint8_t* dst = &out.rgba[(std::size_t(y) * w + x) * 4];
            const float a = acc[3] / 255.0f;
            // Undoes the premultiplication. An opaque red and a fully transparent pixel at equal
            // weights sum to red 127.5 and alpha 127.5; a is 0.5, so red returns to 255 with alpha
            // 128. Where a is zero there is no colour to recover and the division is avoided.
            for (int c = 0; c < 3; ++c) dst[c] = a > 0.0f ? to_byte(acc[c] / a) : 0;
            dst[3] = to_byte(acc[3]);
        }
    }
    return out;
}

// The pixels carry straight alpha, hence the unmultiplied constructor.
paint::TextureHandle upload(paint::PaintContext& ctx, std::string name, const RgbaPicture& picture) {
    return ctx.load_texture(std::move(name),
                            paint::ColorImage::from_rgba_unmultiplied(picture.width, picture.height, picture.rgba),
                            paint::TextureOptions::linear());
}

}  // namespace

// Key "cat" with stage "mask" gives "cat#mask"; lookups must build their keys the same way.
std::string stage_key(std::string_view key, std::string_view stage) {
    std::string k;
    k.reserve(key.size() + 1 + stage.size());
    k.append(key).append("#").append(stage);
    return k;
}

std::array<std::uint32_t, 2> stage_size(std::uint32_t width, std::uint32_t height) {
    const float longer = float(std::max(width, height));
    // Capped at 1, so small pictures are not enlarged. One scale serves both sides, and
    // at_least_one keeps a very thin picture from losing its short side.
    const float scale = std::min(1.0f, float(STAGE_MAX_SIDE) / longer);
    return {at_least_one(float(width) * scale), at_least_one(float(height) * scale)};
}

RgbaPicture reduce_for_stages(const RgbaPicture& picture) {
    const auto [w, h] = stage_size(picture.width, picture.height);
    // A picture already within the limit is copied unfiltered.
    if (w == picture.width && h == picture.height) return picture;
    return reduce_triangle(picture, w, h);
}

// values holds one row after another, width × height in all, with neither side zero. Neighbours
// beyond the border repeat the edge pixel, so the border itself makes no edge. A straight step
// from 0 to 255 gives 4 × 255 = 1020.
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
    std::vector<float> over_white;
    std::vector<float> alpha;
    platform::resize_in_bulk(over_white, n);
    platform::resize_in_bulk(alpha, n);
    StageImages out{{w, h, {}}, {w, h, {}}, {w, h, {}}};
    for (RgbaPicture* image : {&out.mask, &out.sketch, &out.gray}) platform::resize_in_bulk(image->rgba, n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* px = &work.rgba[i * 4];
        const float y = 0.299f * float(px[0]) + 0.587f * float(px[1]) + 0.114f * float(px[2]);
        const float a = float(px[3]) / 255.0f;
        // Fully transparent pixels become 255 whatever colour they hide, so they don't count as
        // dark in the sketch.
        over_white[i] = (1.0f - a) * 255.0f + y * a;
        alpha[i] = float(px[3]);

        std::uint8_t* m = &out.mask.rgba[i * 4];
        m[0] = m[1] = m[2] = 255;
        m[3] = px[3];
        // Uses the pixel's own luma, not the one over white, because alpha is copied beside it.
        const auto g = static_cast<std::uint8_t>(std::clamp(y, 0.0f, 255.0f));
        std::uint8_t* gr = &out.gray.rgba[i * 4];
        gr[0] = gr[1] = gr[2] = g;
        gr[3] = px[3];
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            // The alpha gradient finds the outline of a white shape on a transparent ground, where
            // the luma over white has no step.
            const float edge_strength = std::max(sobel_magnitude(over_white, w, h, x, y),
                                                 0.8f * sobel_magnitude(alpha, w, h, x, y));
            // Ink starts below a luma of 70 and is full at 20; edges start at 60 and are full at
            // 200. The stronger of the two wins: luma 45 with no edge gives 0.5, stored as alpha
            // 127.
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

namespace {

void store_look(TextureMap& pictures, paint::PaintContext& ctx, std::string_view key, const RgbaPicture& picture,
                const StageImages& stages, bool store_picture) {
    std::optional<paint::TextureHandle> itself;
    if (store_picture) itself = upload(ctx, std::string(key), picture);
    // The entry is written even when store_picture is false, then without a texture, while the
    // stages are still stored.
    pictures.insert_or_assign(std::string(key), std::move(itself));
    // Must follow the order of STAGE_NAMES and match its length, since the loop pairs them by
    // index.
    const RgbaPicture* images[] = {&stages.mask, &stages.sketch, &stages.gray};
    for (std::size_t i = 0; i < STAGE_NAMES.size(); ++i) {
        std::string k = stage_key(key, STAGE_NAMES[i]);
        // Uploads before k is moved into the map on the next line.
        paint::TextureHandle texture = upload(ctx, k, *images[i]);
        pictures.insert_or_assign(std::move(k), std::move(texture));
    }
}

}  // namespace

PictureLook derive_picture_look(std::optional<RgbaPicture> picture) {
    PictureLook look;
    if (!picture || !well_formed(*picture)) return look;
    // Derived before the picture is moved into the look. For a malformed picture both members stay
    // unset, which store_picture_look tests for.
    look.stages = derive_stage_images(*picture);
    look.picture = std::move(picture);
    return look;
}

void make_stage_images(TextureMap& pictures, paint::PaintContext& ctx, std::string_view key,
                       const std::optional<RgbaPicture>& picture, bool store_picture) {
    if (!picture || !well_formed(*picture)) {
        // Records the key without a texture, so a lookup finds an entry rather than no key at all.
        pictures.insert_or_assign(std::string(key), std::nullopt);
        return;
    }
    store_look(pictures, ctx, key, *picture, derive_stage_images(*picture), store_picture);
}

void store_picture_look(TextureMap& pictures, paint::PaintContext& ctx, std::string_view key,
                        const PictureLook& look, bool store_picture) {
    if (!look.picture || !look.stages) {
        pictures.insert_or_assign(std::string(key), std::nullopt);
        return;
    }
    store_look(pictures, ctx, key, *look.picture, *look.stages, store_picture);
}


}  // namespace ovrane::stages
