/*
 * Generates the paper grain from seeded noise and paints the board's fill, grain and vignette. The
 * grain's pixels carry only coverage; colour and strength come from grain_tint when it is drawn,
 * so one image serves all boards. paint_board_background lays an opaque fill first and the grain
 * over it, so the vignette, a separate call, has to follow it to be seen.
 */
#include "scene/board_background.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovrane::scene {
namespace {

constexpr int LATTICE = 16;

// The sRGB byte of a grain value's linear light.
std::uint8_t grain_srgb(std::uint8_t g) {
    const float l = float(g) / 255.0f;
    float v = 0.0f;
    if (l == 0.0f) {
        v = 0.0f;
    } else if (l <= 0.0031308f) {
        v = l * 3294.6f + 0.5f;
    } else {
        // The 0.5 makes the truncating cast round to nearest. A g of 96 gives 165, and 255 gives
        // 255.5, which the clamp brings back to 255.
        v = 269.025f * float(std::pow(double(l), double(1.0f / 2.4f))) - 14.025f + 0.5f;
    }
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// Flat at both ends, so neighbouring lattice cells meet without a visible crease.
float smooth(float t) { return (3.0f - 2.0f * t) * t * t; }

}  // namespace

float GrainRandom::next() {
    // The state must not be zero, or it would stay zero for good; from a nonzero seed these steps
    // never reach it.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Scales by about 1 / 2^32. The largest states round up to 1.0, so callers must allow for 1
    // itself.
    return float(state) * 2.3283064e-10f;
}

paint::ColorImage make_board_grain() {
    GrainRandom random;
    float lattice[LATTICE][LATTICE];
    // The lattice takes the first 256 draws and the pixels follow row by row; changing this order
    // changes the image.
    for (auto& row : lattice)
        for (float& v : row) v = random.next();

    paint::ColorImage image = paint::ColorImage::filled(GRAIN_SIDE, GRAIN_SIDE, paint::Color32::transparent());
    for (std::uint32_t y = 0; y < GRAIN_SIDE; ++y) {
        // A cell spans 16 pixels: row 40 lies at 2.5, halfway between lattice rows 2 and 3.
        const float fy = float(y) / float(GRAIN_SIDE) * float(LATTICE);
        const int iy = int(std::floor(fy));
        const float sy = smooth(fy - float(iy));
        for (std::uint32_t x = 0; x < GRAIN_SIDE; ++x) {
            const float fx = float(x) / float(GRAIN_SIDE) * float(LATTICE);
            const int ix = int(std::floor(fx));
            const float sx = smooth(fx - float(ix));
            // The modulo makes cell 15 blend towards column or row 0, which is what joins opposite
            // edges.
            const float a = lattice[iy % LATTICE][ix % LATTICE];
            const float b = lattice[iy % LATTICE][(ix + 1) % LATTICE];
            const float c = lattice[(iy + 1) % LATTICE][ix % LATTICE];
            const float d = lattice[(iy + 1) % LATTICE][(ix + 1) % LATTICE];
            const float top = a + (b - a) * sx;
            const float bottom = c + (d - c) * sx;
            const float v = top + (bottom - top) * sy;
            const float n = random.next();
            // The power is taken in double precision and rounded once, so that the
            // image does not hang on the last bit of a maths library's powf.
            const float grain = float(std::pow(double(0.15f * v + 0.85f * n), 1.4));
            // The mix is mostly per-pixel noise with a faint cloudiness, and the power thins the
            // middle values: 0.5 becomes about 0.379, stored as 96.
            const auto g = static_cast<std::uint8_t>(std::clamp(grain * 255.0f, 0.0f, 255.0f));
            const std::uint8_t c8 = grain_srgb(g);
            image.pixels[std::size_t(y) * GRAIN_SIDE + x] = paint::Color32::from_rgba_premultiplied(c8, c8, c8, g);
        }
    }
    return image;
}

paint::Color32 grain_tint(model::BoardTexture texture, model::Rgb background) {
    // Chalk is decided first, whatever the background colour.
    if (texture == model::BoardTexture::Chalk) return paint::Color32::from_rgba_premultiplied(90, 90, 90, 26);
    const float brightness = 0.3f * float(background.r) + 0.59f * float(background.g) + 0.11f * float(background.b);
    // The weights add up to 1, so brightness runs 0..255 and exactly 128 counts as dark. Pure red
    // gives 76.5 and is lightened; yellow gives about 227 and is darkened.
    if (brightness > 128.0f) return paint::Color32::from_rgba_premultiplied(0, 0, 0, 12);
    return paint::Color32::from_rgba_premultiplied(66, 66, 66, 14);
}

paint::Vec2 grain_repeat(float width, float height) {
    // A NaN height leaves the width.
    const float m = std::fmin(width, height);
    // The floor also keeps the tile above zero for an empty rectangle, so the division below
    // holds. At 1920 × 1080 the tile is 256 and the answer 7.5 by about 4.22.
    const float s = std::fmax(m / 1080.0f, 0.25f);
    const float tile = 256.0f * s;
    return {width / tile, height / tile};
}

void paint_board_background(const SceneTextures& textures, model::BoardTexture texture, model::Rgb background,
                            paint::Painter& painter, const paint::Rect& rect) {
    painter.rect_filled(rect, paint::Rounding{}, paint::Color32::from_rgb(background.r, background.g, background.b));
    if (texture == model::BoardTexture::Clean || !textures.board_grain) return;
    const paint::Vec2 repeat = grain_repeat(rect.width(), rect.height());
    // Coordinates beyond 1 repeat the image, so the texture has to be set to wrap.
    painter.image(textures.board_grain->id(), rect, paint::Rect::from_min_max({0.0f, 0.0f}, {repeat.x, repeat.y}),
                  grain_tint(texture, background));
}

paint::Mesh vignette_mesh(const paint::Rect& rect) {
    const float x0 = rect.min.x;
    const float y0 = rect.min.y;
    const float x1 = rect.max.x;
    const float y1 = rect.max.y;
    const float dx = 0.22f * (x1 - x0);
    const float dy = 0.2f * (y1 - y0);
    const paint::Color32 edge = paint::Color32::from_black_alpha(32);
    const paint::Color32 clear = paint::Color32::transparent();
    paint::Mesh mesh;
    // Vertices 0 to 3 are the outer corners clockwise from the top left, 4 to 7 the inner ones in
    // the same order; the triangle table relies on this.
    mesh.colored_vertex({x0, y0}, edge);
    mesh.colored_vertex({x1, y0}, edge);
    mesh.colored_vertex({x1, y1}, edge);
    mesh.colored_vertex({x0, y1}, edge);
    mesh.colored_vertex({x0 + dx, y0 + dy}, clear);
    mesh.colored_vertex({x1 - dx, y0 + dy}, clear);
    mesh.colored_vertex({x1 - dx, y1 - dy}, clear);
    mesh.colored_vertex({x0 + dx, y1 - dy}, clear);
    // Two triangles per side: top, right, bottom, left. None covers the inner rectangle, which for
    // a 1000 × 500 board spans 220..780 by 100..400.
    constexpr std::uint32_t triangles[8][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                               {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (const auto& t : triangles) mesh.add_triangle(t[0], t[1], t[2]);
    return mesh;
}

void paint_vignette(paint::Painter& painter, const paint::Rect& rect) { painter.mesh(vignette_mesh(rect)); }

}  // namespace ovrane::scene
