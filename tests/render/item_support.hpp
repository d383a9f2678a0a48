#pragma once
// Helpers for the item painting tests: a painting context, passes recorded as
// shapes or rasterised into an RGBA frame on a transparent background, pixel
// facts, and small element builders.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/element.hpp"
#include "paint/context.hpp"
#include "paint/painter.hpp"
#include "paint/raster.hpp"
#include "render/board_view.hpp"
#include "render/item_context.hpp"

namespace ovrane::render::testing {

// A context that has run its first pass, so that text can be measured.
inline std::shared_ptr<paint::PaintContext> new_context() {
    auto ctx = paint::PaintContext::create();
    (void)ctx->run(paint::RawInput{}, nullptr);
    return ctx;
}

inline ItemPaintContext item_context(std::shared_ptr<paint::PaintContext> gui,
                                     model::Motion motion = model::Motion::Calm) {
    ItemPaintContext ctx;
    ctx.gui = std::move(gui);
    ctx.motion = motion;
    return ctx;
}

// A 960 × 540 board at zoom 1 of a Wide project: half a point per board unit,
// the board origin at (480, 270).
inline BoardView wide_view(float width = 960.0f, float height = 540.0f) {
    BoardView view;
    view.rect = paint::Rect::from_min_size({0.0f, 0.0f}, {width, height});
    view.reference_width = 1920.0f;
    return view;
}

// The shapes one pass records.
template <class F>
std::vector<paint::ClippedShape> record(paint::PaintContext& ctx, F&& paint_fn, float width = 960.0f,
                                        float height = 540.0f) {
    paint::RawInput input;
    input.screen_rect = paint::Rect::from_min_size({0, 0}, {width, height});
    paint::FullOutput out = ctx.run(input, [&](paint::PaintContext& c) {
        paint::Painter painter = c.layer_painter(paint::LayerId::background());
        paint_fn(painter);
    });
    return std::move(out.shapes);
}

// Copies of the recorded shapes of one kind, in order.
template <class Shape>
std::vector<Shape> shapes_of(const std::vector<paint::ClippedShape>& shapes) {
    std::vector<Shape> found;
    for (const auto& s : shapes) {
        if (const auto* x = std::get_if<Shape>(&s.shape)) found.push_back(*x);
    }
    return found;
}

struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    paint::Color32 at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixels of at least `alpha` in the rectangle [x0, x1) × [y0, y1).
    int count(std::uint8_t alpha, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        if (x1 < 0) x1 = int(width);
        if (y1 < 0) y1 = int(height);
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, int(height)); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, int(width)); ++x) n += at(x, y).a >= alpha;
        return n;
    }
    std::uint8_t max_alpha() const {
        std::uint8_t m = 0;
        for (std::size_t i = 3; i < rgba.size(); i += 4) m = std::max(m, rgba[i]);
        return m;
    }
    // The smallest rectangle holding every pixel of at least `alpha`
    // (min inclusive, max exclusive); empty when there is none.
    paint::Rect ink_bounds(std::uint8_t alpha = 1) const {
        paint::Rect r = paint::Rect::nothing();
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                if (at(x, y).a >= alpha) r = r.union_with(paint::Rect::from_min_size({float(x), float(y)}, {1, 1}));
        return r;
    }
};

// One pass rasterised onto a transparent frame at one pixel per point.
template <class F>
Frame render(paint::PaintContext& ctx, F&& paint_fn, std::uint32_t width = 960, std::uint32_t height = 540) {
    paint::RawInput input;
    input.screen_rect = paint::Rect::from_min_size({0, 0}, {float(width), float(height)});
    paint::FullOutput out = ctx.run(input, [&](paint::PaintContext& c) {
        paint::Painter painter = c.layer_painter(paint::LayerId::background());
        paint_fn(painter);
    });
    paint::TextureStore store;
    for (const auto& [id, delta] : out.textures_delta.set) {
        if (const auto* img = std::get_if<paint::ColorImage>(&delta.image)) {
            store[id] = paint::new_offscreen_texture(std::uint32_t(img->width()), std::uint32_t(img->height()),
                                                     paint::texels_of(*img), 0, false);
        }
    }
    store[paint::TextureId::font()] = paint::new_font_atlas_texture(ctx.font_atlas_image());
    const auto prims = ctx.tessellate(out.shapes, out.pixels_per_point);
    Frame frame{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0)};
    paint::rasterize_parallel(prims, store, frame.rgba, width, height);
    return frame;
}

inline model::Element drawing(std::string name, model::Pair pos = {0.0f, 0.0f}) {
    model::Element e;
    e.id = 7;
    e.kind = model::DrawingKind{std::move(name)};
    e.pos = pos;
    e.color = {20, 30, 200};
    e.draw_secs = 2.0f;
    e.exit_angle = 45.0f;
    return e;
}

inline model::Element picture(float w, float h, model::Pair pos = {0.0f, 0.0f}) {
    model::Element e;
    e.id = 9;
    e.kind = model::ImageKind{"picture.png", w, h};
    e.pos = pos;
    e.draw_secs = 2.0f;
    e.exit_angle = 45.0f;
    return e;
}

}  // namespace ovrane::render::testing
