#pragma once
// Helpers for the scene tests: picture files written on the spot (PNG through
// libpng, TIFF through libtiff), a painting context whose passes are
// rasterised with their textures kept from pass to pass (as an export keeps
// them), pixel reads and PNG output of frames.
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "paint/context.hpp"
#include "paint/painter.hpp"
#include "paint/raster.hpp"
#include "stages/rgba_picture.hpp"
#include "support/test_files.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::scene::testing {
namespace fs = std::filesystem;

using test_support::scratch_dir;

// Where tests leave the frames they paint, for a person to look at.
inline fs::path frames_folder() {
    fs::path dir = fs::path(OVRANE_BINARY_DIR) / "test-frames" / "scene";
    fs::create_directories(dir);
    return dir;
}

// A w × h picture whose pixel (x, y) is colour(x, y) (straight RGBA).
inline stages::RgbaPicture make_picture(std::uint32_t w, std::uint32_t h,
                                        const std::function<std::array<std::uint8_t, 4>(std::uint32_t, std::uint32_t)>& colour) {
    stages::RgbaPicture p{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto c = colour(x, y);
            std::memcpy(&p.rgba[(std::size_t(y) * w + x) * 4], c.data(), 4);
        }
    return p;
}

inline stages::RgbaPicture flat_picture(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> c) {
    return make_picture(w, h, [c](std::uint32_t, std::uint32_t) { return c; });
}

inline std::array<std::uint8_t, 4> pixel(const stages::RgbaPicture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* q = &p.rgba[(std::size_t(y) * p.width + x) * 4];
    return {q[0], q[1], q[2], q[3]};
}

inline bool write_png(const fs::path& path, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

inline bool write_png(const fs::path& path, const stages::RgbaPicture& p) {
    return write_png(path, p.width, p.height, p.rgba);
}

// An 8-bit RGBA TIFF with unassociated (straight) alpha.
inline bool write_tiff(const fs::path& path, const stages::RgbaPicture& p) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
    bool ok = true;
    for (std::uint32_t y = 0; y < p.height && ok; ++y) {
        std::vector<std::uint8_t> row(p.rgba.begin() + std::ptrdiff_t(y) * p.width * 4,
                                      p.rgba.begin() + std::ptrdiff_t(y + 1) * p.width * 4);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

inline std::shared_ptr<paint::PaintContext> new_context() {
    auto ctx = paint::PaintContext::create();
    (void)ctx->run(paint::RawInput{}, nullptr);
    return ctx;
}

struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    paint::Color32 at(int x, int y) const {
        const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + std::size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    paint::Color32 at(paint::Pos2 p) const { return at(int(std::floor(p.x)), int(std::floor(p.y))); }
    // Pixels in [x0, x1) × [y0, y1) for which pred holds.
    template <class Pred>
    int count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, int(height)); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, int(width)); ++x) n += pred(at(x, y)) ? 1 : 0;
        return n;
    }
    bool operator==(const Frame&) const = default;
};

inline bool write_png(const fs::path& path, const Frame& frame) {
    return write_png(path, frame.width, frame.height, frame.rgba);
}

// Rasterises passes of one context at one pixel per point onto an opaque
// starting colour, keeping the context's textures between passes.
struct Canvas {
    std::shared_ptr<paint::PaintContext> ctx = new_context();
    paint::TextureStore store;

    // Applies the texture changes of the passes so far.
    void apply(const paint::TexturesDelta& delta) {
        for (const auto& [id, change] : delta.set) {
            const auto* img = std::get_if<paint::ColorImage>(&change.image);
            if (!img || !change.is_whole()) continue;
            store[id] = paint::new_offscreen_texture(std::uint32_t(img->width()), std::uint32_t(img->height()),
                                                     paint::texels_of(*img),
                                                     std::uint8_t(change.options.wrap_mode), false);
        }
    }

    template <class F>
    Frame render(F&& paint_fn, std::uint32_t width, std::uint32_t height,
                 paint::Color32 start = paint::Color32::from_rgb(0, 0, 0)) {
        paint::RawInput input;
        input.screen_rect = paint::Rect::from_min_size({0, 0}, {float(width), float(height)});
        paint::FullOutput out = ctx->run(input, [&](paint::PaintContext& c) {
            paint::Painter painter = c.layer_painter(paint::LayerId::background());
            paint_fn(painter);
        });
        apply(out.textures_delta);
        store[paint::TextureId::font()] = paint::new_font_atlas_texture(ctx->font_atlas_image());
        const auto prims = ctx->tessellate(out.shapes, out.pixels_per_point);
        Frame frame{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
        for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
            frame.rgba[i] = start.r;
            frame.rgba[i + 1] = start.g;
            frame.rgba[i + 2] = start.b;
            frame.rgba[i + 3] = start.a;
        }
        paint::rasterize_parallel(prims, store, frame.rgba, width, height);
        for (const paint::TextureId id : out.textures_delta.free) store.erase(id);
        return frame;
    }
};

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

template <class Shape>
std::vector<Shape> shapes_of(const std::vector<paint::ClippedShape>& shapes) {
    std::vector<Shape> found;
    for (const auto& s : shapes)
        if (const auto* x = std::get_if<Shape>(&s.shape)) found.push_back(*x);
    return found;
}

// Points the vector engine at our own library, built beside the program (or
// at the engine $OVRANE_TEST_VECTOR_ENGINE names, when the tests run again on
// real ThorVG), and loads it when no engine is loaded yet in this process.
inline bool load_own_vector_engine() {
    const char* chosen = std::getenv("OVRANE_TEST_VECTOR_ENGINE");
    const fs::path own = chosen && *chosen ? fs::path(chosen) : fs::path(OVRANE_BINARY_DIR) / "libovrane-vector.so";
    ::setenv("STROV_THORVG", own.c_str(), 1);
    thorvg::thorvg_init_engine();
    return thorvg::thorvg_available() || thorvg::thorvg_reload();
}

}  // namespace ovrane::scene::testing
