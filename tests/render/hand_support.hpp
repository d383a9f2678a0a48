#pragma once
// Helpers for the hand tests: a painting context, passes recorded as shapes
// or rasterised onto a board colour (textures kept from pass to pass, as the
// export keeps them), pixel reads and PNG output.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "paint/context.hpp"
#include "paint/painter.hpp"
#include "paint/raster.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::render::hand_testing {

inline std::shared_ptr<paint::PaintContext> new_context() {
    auto ctx = paint::PaintContext::create();
    (void)ctx->run(paint::RawInput{}, nullptr);
    return ctx;
}

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    // The pixel at (x, y); transparent outside the image.
    paint::Color32 at(int x, int y) const {
        if (x < 0 || y < 0 || x >= int(width) || y >= int(height)) return paint::Color32::transparent();
        const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + std::size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    paint::Color32 at(paint::Pos2 p) const { return at(int(std::floor(p.x)), int(std::floor(p.y))); }
    bool operator==(const Image&) const = default;
};

// The shapes one pass records.
template <class F>
std::vector<paint::ClippedShape> record(paint::PaintContext& ctx, F&& paint_fn, float width = 800.0f,
                                        float height = 600.0f) {
    paint::RawInput input;
    input.screen_rect = paint::Rect::from_min_size({0, 0}, {width, height});
    paint::FullOutput out = ctx.run(input, [&](paint::PaintContext& c) {
        paint::Painter painter = c.layer_painter(paint::LayerId::background());
        paint_fn(painter);
    });
    return std::move(out.shapes);
}

template <class Shape>
std::vector<const Shape*> shapes_of(const std::vector<paint::ClippedShape>& shapes) {
    std::vector<const Shape*> found;
    for (const auto& s : shapes) {
        if (const auto* x = std::get_if<Shape>(&s.shape)) found.push_back(x);
    }
    return found;
}

// Rasterises passes of one context at one pixel per point, keeping the
// context's textures between passes.
struct Canvas {
    std::shared_ptr<paint::PaintContext> ctx = new_context();
    paint::TextureStore store;

    template <class F>
    Image render(F&& paint_fn, std::uint32_t width, std::uint32_t height,
                 paint::Color32 board = paint::Color32::from_rgb(250, 248, 242)) {
        paint::RawInput input;
        input.screen_rect = paint::Rect::from_min_size({0, 0}, {float(width), float(height)});
        paint::FullOutput out = ctx->run(input, [&](paint::PaintContext& c) {
            paint::Painter painter = c.layer_painter(paint::LayerId::background());
            paint_fn(painter);
        });
        for (const auto& [id, delta] : out.textures_delta.set) {
            const auto* img = std::get_if<paint::ColorImage>(&delta.image);
            if (!img || !delta.is_whole()) continue;
            store[id] = paint::new_offscreen_texture(std::uint32_t(img->width()), std::uint32_t(img->height()),
                                                     paint::texels_of(*img),
                                                     std::uint8_t(delta.options.wrap_mode), false);
        }
        store[paint::TextureId::font()] = paint::new_font_atlas_texture(ctx->font_atlas_image());
        const auto prims = ctx->tessellate(out.shapes, out.pixels_per_point);
        Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
            image.rgba[i] = board.r;
            image.rgba[i + 1] = board.g;
            image.rgba[i + 2] = board.b;
            image.rgba[i + 3] = board.a;
        }
        paint::rasterize_parallel(prims, store, image.rgba, width, height);
        for (const paint::TextureId id : out.textures_delta.free) store.erase(id);
        return image;
    }
};

// Copies `part` into `sheet` with its top-left at (x, y).
inline void blit(Image& sheet, const Image& part, std::uint32_t x, std::uint32_t y) {
    for (std::uint32_t row = 0; row < part.height && y + row < sheet.height; ++row) {
        const std::uint32_t n = std::min(part.width, sheet.width - x);
        std::memcpy(&sheet.rgba[(std::size_t(y + row) * sheet.width + x) * 4],
                    &part.rgba[std::size_t(row) * part.width * 4], std::size_t(n) * 4);
    }
}

// Loads our own vector library as the engine (the test executables are not
// beside it, so nothing else finds it).
inline bool load_engine() {
    ::setenv("STROV_THORVG", (std::string(OVRANE_BINARY_DIR) + "/libovrane-vector.so").c_str(), 1);
    thorvg::thorvg_init_engine();
    return thorvg::thorvg_reload();
}

inline bool write_png(const std::filesystem::path& path, const Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr) != 0;
}

}  // namespace ovrane::render::hand_testing
