/*
 * Draws the application icon by computing, for every pixel, how far its centre lies from a few
 * simple shapes, and packs the results into PNG and ICO files. Shapes live in a unit square with y
 * pointing down, so one set of numbers serves every size. A distance becomes a coverage from 0 to
 * 1, and a per-pixel canvas blends the shapes from back to front. The file writer renders each
 * size in turn and collects the small PNGs for the ICO, which is written last.
 */
#include "icon/icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <system_error>

#include <fmt/format.h>

#include "export/png_file.hpp"
#include "foundation/io_error.hpp"
#include "platform/fs.hpp"
#include "platform/panic.hpp"

namespace ovrane::icon {

namespace {

struct V2 {
    float x = 0.0f;
    float y = 0.0f;
};
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator*(V2 a, float k) { return {a.x * k, a.y * k}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float length(V2 a) { return std::sqrt(dot(a, a)); }

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// Signed distance: negative inside, zero on the edge. The box is shrunk by the radius and the
// radius taken off again, which rounds the corners. At the centre of the tile (half 0.46, radius
// 0.11) both q are -0.35, giving -0.46.
float rounded_rect_distance(V2 p, V2 center, V2 half, float radius) {
    const float qx = std::abs(p.x - center.x) - (half.x - radius);
    const float qy = std::abs(p.y - center.y) - (half.y - radius);
    const V2 outside{std::max(qx, 0.0f), std::max(qy, 0.0f)};
    return length(outside) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Clamping t to 0..1 gives the stroke round ends. With the default floor of 0, a and b must
// differ, or the division is 0/0.
float segment_distance(V2 p, V2 a, V2 b, float radius, float min_length_sq = 0.0f) {
    const V2 ab = b - a;
    const float len_sq = std::max(dot(ab, ab), min_length_sq);
    const float t = std::clamp(dot(p - a, ab) / len_sq, 0.0f, 1.0f);
    return length(a + ab * t - p) - radius;
}

constexpr int WAVE_SEGMENTS = 40;

std::array<V2, WAVE_SEGMENTS + 1> wave_points() {
    std::array<V2, WAVE_SEGMENTS + 1> points{};
    for (int k = 0; k <= WAVE_SEGMENTS; ++k) {
        const double t = double(k) / WAVE_SEGMENTS;
        points[std::size_t(k)] = {float(0.27 + 0.46 * t),
                                  float(0.52 - 0.04 * t - 0.10 * std::sin(2.2 * std::numbers::pi * t))};
    }
    return points;
}

// Paint order is stacking order: c = 1 replaces the colour below, c = 0 leaves it. Alpha only
// grows, so two layers of 0.5 give 0.75.
struct Canvas {
    Rgb color;
    float alpha = 0.0f;
    void paint(Rgb k, float c) {
        color = {color.r * (1.0f - c) + k.r * c, color.g * (1.0f - c) + k.g * c, color.b * (1.0f - c) + k.b * c};
        alpha = alpha + (1.0f - alpha) * c;
    }
};

std::uint8_t to_byte(float value) {
    const float scaled = std::min(1.0f, value) * 255.0f;
    return scaled <= 0.0f ? 0 : std::uint8_t(scaled);
}

}  // namespace

IconPicture render_app_icon(std::uint32_t size) {
    IconPicture picture;
    picture.size = size;
    if (size == 0) return picture;
    const std::size_t bytes = std::size_t(size) * size * 4;
    // Dividing back exposes a product that wrapped: with a 32-bit size_t, size 65536 gives 0
    // bytes, not 65536.
    if (bytes / 4 / size != size) platform::panic("application icon too large");
    picture.rgba.assign(bytes, 0);
    const auto wave = wave_points();
    const float s = float(size);
    // Multiplying by s turns d into pixels, so each edge fades over one pixel: 0.5 on the edge, 0
    // from half a pixel outside, 1 from half a pixel inside.
    auto coverage = [s](float d) { return std::min(1.0f, std::max(0.0f, 0.5f - d * s)); };

    for (std::uint32_t j = 0; j < size; ++j) {
        for (std::uint32_t i = 0; i < size; ++i) {
            const V2 p{(float(i) + 0.5f) / s, (float(j) + 0.5f) / s};
            Canvas canvas;
            const float a = coverage(rounded_rect_distance(p, {0.5f, 0.5f}, {0.46f, 0.46f}, 0.11f));
            canvas.paint({0.97f - 0.06f * p.y, 0.55f - 0.15f * p.y, 0.22f - 0.06f * p.y}, a);
            canvas.paint({0.85f, 0.86f, 0.88f},
                         coverage(rounded_rect_distance(p, {0.5f, 0.47f}, {0.33f, 0.25f}, 0.04f)) * a);
            // Smaller by 0.02 on each side than the grey shape below, which stays visible as a
            // border. The factor a keeps these layers within the tile.
            canvas.paint({1.0f, 1.0f, 1.0f},
                         coverage(rounded_rect_distance(p, {0.5f, 0.47f}, {0.31f, 0.23f}, 0.03f)) * a);
            const Rgb leg{0.98f, 0.98f, 0.98f};
            canvas.paint(leg, coverage(segment_distance(p, {0.4f, 0.72f}, {0.34f, 0.86f}, 0.022f)) * a);
            canvas.paint(leg, coverage(segment_distance(p, {0.6f, 0.72f}, {0.66f, 0.86f}, 0.022f)) * a);
            float wave_cover = 0.0f;
            // Skips the 40 distance tests where the stroke cannot reach. It spans 0.242 to 0.758
            // across, leaving 0.042 for the soft edge, enough for the half pixel (0.031) at size
            // 16. Moving or thickening the wave means checking this box.
            if (p.x >= 0.2f && p.x < 0.8f && p.y >= 0.3f && p.y < 0.7f) {
                float d = INFINITY;
                for (int k = 0; k < WAVE_SEGMENTS; ++k)
                    d = std::min(d, segment_distance(p, wave[std::size_t(k)], wave[std::size_t(k) + 1], 0.0f,
                                                     0.000001f));
                wave_cover = coverage(d - 0.028f);
            }
            canvas.paint({0.13f, 0.13f, 0.16f}, wave_cover);
            canvas.paint({1.0f, 0.78f, 0.2f}, coverage(length(p - V2{0.74f, 0.36f}) - 0.045f));

            // Untouched pixels keep the zeros from assign and stay fully transparent.
            if (canvas.alpha <= 0.0f) continue;
            std::uint8_t* px = &picture.rgba[(std::size_t(j) * size + i) * 4];
            px[0] = to_byte(canvas.color.r);
            px[1] = to_byte(canvas.color.g);
            px[2] = to_byte(canvas.color.b);
            px[3] = to_byte(canvas.alpha);
        }
    }
    return picture;
}

std::string build_ico(std::span<const IcoImage> images) {
    std::string out;
    // Low byte first, as ICO requires: 0x0102 goes out as 02 01.
    auto u16 = [&out](std::uint32_t v) {
        out.push_back(char(v & 0xff));
        out.push_back(char((v >> 8) & 0xff));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    u16(0);
    u16(1);
    u16(std::uint32_t(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: six images put
    // the first at 102.
    std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
    for (const IcoImage& image : images) {
        // One byte cannot hold 256, so the format writes that side as 0.
        const char side = image.size >= 256 ? char(0) : char(image.size);
        out.push_back(side);
        out.push_back(side);
        out.push_back(0);
        out.push_back(0);
        u16(1);
        u16(32);
        u32(std::uint32_t(image.png.size()));
        u32(offset);
        offset += std::uint32_t(image.png.size());
    }
    // Must follow the order of the entries, since their offsets were summed in it.
    for (const IcoImage& image : images) out += image.png;
    return out;
}

std::expected<void, std::string> write_icon_files(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(foundation::path_error_text(folder, ec));
    std::vector<IcoImage> kept;
    auto save = [](const std::filesystem::path& path, std::uint32_t size) {
        const IconPicture picture = render_app_icon(size);
        return exporting::write_png_rgba(path, picture.rgba, size, size);
    };
    for (std::uint32_t size : {16u, 32u, 48u, 64u, 128u, 256u, 512u, 1024u}) {
        const std::filesystem::path path = folder / fmt::format("icon-{}.png", size);
        if (auto written = save(path, size); !written) return std::unexpected(written.error());
        // 256 is the largest side an ICO entry can state. The PNG is read back from disk, so the
        // ICO holds the same bytes as the separate file.
        if (size <= 256) {
            auto bytes = platform::read_file(path);
            if (!bytes) return std::unexpected(bytes.error());
            kept.push_back({size, std::move(*bytes)});
        }
    }
    if (auto written = save(folder / "icon.png", 512); !written) return std::unexpected(written.error());
    const std::string ico = build_ico(kept);
    if (auto written = platform::write_file_atomic(folder / "icon.ico", ico); !written)
        return std::unexpected(written.error());
    return {};
}

}  // namespace ovrane::icon
