#pragma once
// Helpers shared by the painting tests: a texture store kept up to date from a
// context's texture changes, frames rendered through the rasteriser, pixel
// access and PNG output.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "paint/context.hpp"
#include "paint/painter.hpp"
#include "paint/raster.hpp"

namespace ovrane::paint::testing {

// Applies texture changes the way the offscreen renderer does: colour images
// become mipmapped textures (regions are written in place), and any atlas
// change copies the whole atlas from the context.
inline void apply_textures(TextureStore& store, const TexturesDelta& delta, PaintContext& ctx) {
    bool font = !store.contains(TextureId::font());
    for (const auto& [id, d] : delta.set) {
        if (const auto* img = std::get_if<ColorImage>(&d.image)) {
            auto it = store.find(id);
            if (it != store.end() && d.pos) {
                update_texture_region(it->second, std::uint32_t((*d.pos)[0]), std::uint32_t((*d.pos)[1]),
                                      std::uint32_t(img->width()), std::uint32_t(img->height()), texels_of(*img));
            } else {
                store[id] = new_offscreen_texture(std::uint32_t(img->width()), std::uint32_t(img->height()),
                                                  texels_of(*img), std::uint8_t(d.options.wrap_mode), true);
            }
        } else {
            font = true;
        }
    }
    if (font) store[TextureId::font()] = new_font_atlas_texture(ctx.font_atlas_image());
}

struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    Frame(std::uint32_t w, std::uint32_t h, Color32 fill) : width(w), height(h), rgba(std::size_t(w) * h * 4) {
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = fill.r;
            rgba[i + 1] = fill.g;
            rgba[i + 2] = fill.b;
            rgba[i + 3] = fill.a;
        }
    }
    Color32 at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

// One pass of ctx painted into frame: textures applied, shapes tessellated at
// one pixel per point, rasterised, freed textures dropped. Answers the pass's
// texture changes.
template <typename F>
TexturesDelta render(PaintContext& ctx, TextureStore& store, Frame& frame, F&& paint,
                     std::uint32_t max_texture_side = 8192) {
    RawInput input;
    input.screen_rect = Rect::from_min_size({0, 0}, {float(frame.width), float(frame.height)});
    input.max_texture_side = max_texture_side;
    FullOutput out = ctx.run(input, [&](PaintContext& c) {
        Painter p = c.layer_painter(LayerId::background());
        paint(p);
    });
    apply_textures(store, out.textures_delta, ctx);
    auto prims = ctx.tessellate(out.shapes, out.pixels_per_point);
    rasterize_parallel(prims, store, frame.rgba, frame.width, frame.height);
    for (TextureId id : out.textures_delta.free) store.erase(id);
    return std::move(out.textures_delta);
}

// Writes an 8-bit RGBA PNG; answers an error text or empty.
std::string write_png(const std::filesystem::path& path, const Frame& frame);

}  // namespace ovrane::paint::testing
