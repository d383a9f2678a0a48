#include "offscreen/frame_renderer.hpp"

#include "reframe/reframe.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "fonts/font_context.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_finish.hpp"
#include "offscreen/texture_uploads.hpp"
#include "paint/painter.hpp"
#include "platform/memory.hpp"
#include "render/element_size.hpp"
#include "render/item_context.hpp"
#include "render/scene_paint.hpp"
#include "scene/board_background.hpp"
#include "scene/prepare_textures.hpp"

namespace ovrane::offscreen {

namespace {

// The largest texture the rasteriser takes; the glyph atlas grows no taller.
constexpr std::uint32_t MAX_TEXTURE_SIDE = 8192;

std::size_t frame_bytes(const FrameRenderer& r) { return std::size_t(r.width) * std::size_t(r.height) * 4; }

// What one pass leaves for the rasteriser: its primitives (the textures they
// use already in the store) and the textures to drop once it is drawn.
struct Pass {
    std::vector<paint::ClippedPrimitive> primitives;
    std::vector<paint::TextureId> freed;
    std::vector<paint::TextureId> changed;  // textures the pass set or replaced
};

std::size_t vertices_of(std::span<const paint::ClippedPrimitive> primitives) {
    std::size_t n = 0;
    for (const paint::ClippedPrimitive& p : primitives)
        if (const auto* mesh = std::get_if<paint::Mesh>(&p.primitive)) n += mesh->vertices.size();
    return n;
}

// One pass of the renderer's context over the whole frame: one point is one
// output pixel, so the tessellated positions are pixel coordinates. With
// `slices` set, shapes past the renderer's budget go there while painting.
template <class Paint>
Pass run_pass(FrameRenderer& r, Paint&& paint_board, const paint::SliceSink& slices = {}) {
    paint::RawInput input;
    input.screen_rect = paint::Rect::from_min_size({0.0f, 0.0f}, {float(r.width), float(r.height)});
    input.max_texture_side = MAX_TEXTURE_SIDE;
    const paint::Rect board = input.screen_rect;
    const paint::PassSlices budget{slices ? r.slice_bytes : 0, slices};
    paint::FullOutput out = r.context->run(
        input,
        [&](paint::PaintContext& ctx) {
            paint::Painter painter = ctx.layer_painter(paint::LayerId::background());
            paint_board(painter, board);
        },
        budget);
    upload_textures(r.store, out.textures_delta, *r.context);
    Pass pass;
    for (const auto& set : out.textures_delta.set) pass.changed.push_back(set.first);
    // The atlas is copied whole when the store had none.
    if (!pass.changed.empty()) pass.changed.push_back(paint::TextureId::font());
    pass.primitives = r.context->tessellate(out.shapes, out.pixels_per_point);
    out.shapes = {};
    pass.freed = std::move(out.textures_delta.free);
    return pass;
}

// The primitives of shapes handed over in the middle of a pass, the textures
// they use uploaded first.
Pass slice_pass(FrameRenderer& r, std::vector<paint::ClippedShape> shapes) {
    paint::TexturesDelta delta = r.context->take_textures_delta(shapes);
    upload_textures(r.store, delta, *r.context);
    Pass pass;
    pass.primitives = r.context->tessellate(shapes, r.context->pixels_per_point());
    shapes = {};
    pass.freed = std::move(delta.free);
    return pass;
}

paint::BandPool& band_pool(FrameRenderer& r) {
    if (!r.bands) {
        const long threads = r.band_threads > 0 ? long(r.band_threads) : paint::usable_processors();
        r.bands = std::make_unique<paint::BandPool>(paint::raster_thread_count(threads));
    }
    return *r.bands;
}

// Runs `draw` for every band of the frame on the renderer's band threads.
template <class Draw>
void for_each_band(FrameRenderer& r, Draw&& draw) {
    paint::BandPool& pool = band_pool(r);
    const std::vector<paint::RasterBand> bands = paint::raster_bands(r.height, pool.threads());
    pool.run(std::uint32_t(bands.size()), [&](std::uint32_t i) { draw(bands[i]); });
}

// Draws a pass's primitives over a whole-frame target on the band threads.
void rasterize_primitives(FrameRenderer& r, const Pass& pass, std::span<std::uint8_t> target) {
    const std::size_t row_bytes = std::size_t(r.width) * 4;
    for_each_band(r, [&](const paint::RasterBand& band) {
        const std::span<std::uint8_t> bytes =
            target.subspan(std::size_t(band.first_row) * row_bytes, std::size_t(band.rows) * row_bytes);
        paint::rasterize_band(pass.primitives, r.store, bytes, band.first_row, r.width);
    });
}

// Rasterises a pass into a whole-frame target on the band threads.
void rasterize_pass(FrameRenderer& r, const Pass& pass, std::span<std::uint8_t> target) {
    rasterize_primitives(r, pass, target);
    free_textures(r.store, pass.freed);
}

void paint_background_cache(FrameRenderer& r) {
    const Pass pass = run_pass(r, [&](paint::Painter& painter, const paint::Rect& board) {
        scene::prepare_scene_textures(r.textures, r.context, r.project);
        scene::paint_board_background(r.textures, r.project.texture, r.project.background, painter, board);
    });
    std::vector<std::uint8_t> background;
    platform::resize_in_bulk(background, frame_bytes(r));
    rasterize_pass(r, pass, background);
    r.background = std::make_shared<std::vector<std::uint8_t>>(std::move(background));
}

void paint_vignette_mask(FrameRenderer& r) {
    const Pass pass = run_pass(r, [](paint::Painter& painter, const paint::Rect& board) {
        scene::paint_vignette(painter, board);
    });
    std::vector<std::uint8_t> white(frame_bytes(r), 255);
    rasterize_pass(r, pass, white);
    std::vector<std::uint8_t> mask(white.size() / 4);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = white[i * 4];
    r.vignette_mask = std::make_shared<std::vector<std::uint8_t>>(std::move(mask));
}

void paint_own_board_caches(FrameRenderer& r) {
    paint_background_cache(r);
    if (r.project.vignette) paint_vignette_mask(r);
    auto finished = std::make_shared<std::vector<std::uint8_t>>();
    platform::reserve_in_bulk(*finished, r.background->size());
    finished->assign(r.background->begin(), r.background->end());
    finish_pixels(*finished, r.vignette_mask ? std::span<const std::uint8_t>(*r.vignette_mask)
                                             : std::span<const std::uint8_t>());
    r.finished_background = std::move(finished);
}

// The background and mask, from the renderers sharing them when there are
// any (the first to come paints them while the others wait).
void paint_board_caches(FrameRenderer& r) {
    SharedBoard* shared = r.shared_board.get();
    if (!shared) return paint_own_board_caches(r);
    std::lock_guard guard(shared->lock);
    if (!shared->background) {
        paint_own_board_caches(r);
        shared->width = r.width;
        shared->height = r.height;
        shared->background = r.background;
        shared->vignette_mask = r.vignette_mask;
        shared->finished_background = r.finished_background;
    } else if (shared->width == r.width && shared->height == r.height) {
        r.background = shared->background;
        r.vignette_mask = shared->vignette_mask;
        r.finished_background = shared->finished_background;
    } else {
        paint_own_board_caches(r);
    }
}

// Bit for bit the same primitive, so it draws the same pixels over the same
// pixels while its texture is unchanged.
bool same_primitive(const paint::ClippedPrimitive& a, const paint::ClippedPrimitive& b) {
    const paint::Mesh* ma = std::get_if<paint::Mesh>(&a.primitive);
    const paint::Mesh* mb = std::get_if<paint::Mesh>(&b.primitive);
    if (!ma || !mb) return false;
    static_assert(sizeof(paint::Rect) == 4 * sizeof(float));
    return std::memcmp(&a.clip_rect, &b.clip_rect, sizeof(paint::Rect)) == 0 && ma->texture_id == mb->texture_id &&
           ma->indices.size() == mb->indices.size() && ma->vertices.size() == mb->vertices.size() &&
           std::memcmp(ma->indices.data(), mb->indices.data(), ma->indices.size() * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(ma->vertices.data(), mb->vertices.data(), ma->vertices.size() * sizeof(paint::Vertex)) == 0;
}

bool uses_changed_texture(const paint::ClippedPrimitive& p, std::span<const paint::TextureId> changed) {
    const paint::Mesh* mesh = std::get_if<paint::Mesh>(&p.primitive);
    return mesh && std::find(changed.begin(), changed.end(), mesh->texture_id) != changed.end();
}

// How many primitives of the pass, from the first, draw exactly what the
// last pass's did.
std::size_t unchanged_prefix(const FrameRenderer& r, const Pass& pass) {
    const std::size_t n = std::min(pass.primitives.size(), r.last_primitives.size());
    std::size_t same = 0;
    while (same < n && same_primitive(pass.primitives[same], r.last_primitives[same]) &&
           !uses_changed_texture(pass.primitives[same], pass.changed) &&
           !uses_changed_texture(pass.primitives[same], r.last_freed))
        ++same;
    return same;
}

// Rows per band of the scene pass: small enough that a band's pixels stay in
// the processor's cache from the background copy to the sink, and that the
// threads share a frame out evenly.
constexpr std::uint32_t SCENE_BAND_ROWS = 32;

// The triangles of [first, last) of the pass's primitives among a band's.
std::span<const paint::TriangleRef> triangles_of(std::span<const paint::TriangleRef> band, std::size_t first,
                                                 std::size_t last) {
    auto by_primitive = [](const paint::TriangleRef& ref, std::size_t p) { return ref.primitive < p; };
    const auto from = std::lower_bound(band.begin(), band.end(), first, by_primitive);
    const auto to = std::lower_bound(from, band.end(), last, by_primitive);
    return {from, to};
}

// The scene pass on band threads: each band starts from its rows of the
// background (or of the settled frame, drawing only the primitives after
// it, or, when `drawn_before`, from what the frame's earlier slices drew),
// is rasterised, gets the vignette and the alpha, and is handed to the
// sink, all on its own thread.
void rasterize_scene(FrameRenderer& r, const Pass& pass, std::span<std::uint8_t> target, const BandSink& sink,
                     bool drawn_before) {
    const std::size_t row_bytes = std::size_t(r.width) * 4;
    const std::span<const std::uint8_t> background =
        r.background ? std::span<const std::uint8_t>(*r.background) : std::span<const std::uint8_t>();
    const std::span<const std::uint8_t> mask =
        r.vignette_mask ? std::span<const std::uint8_t>(*r.vignette_mask) : std::span<const std::uint8_t>();
    const std::span<const std::uint8_t> finished_background =
        r.finished_background ? std::span<const std::uint8_t>(*r.finished_background) : std::span<const std::uint8_t>();
    const std::span<const paint::ClippedPrimitive> primitives = pass.primitives;
    const paint::TextureStore& store = r.store;
    const std::uint32_t width = r.width;

    // The settled frame is kept when it is still the start of this one,
    // grown when more primitives than it holds are unchanged, and made again
    // when fewer are.
    const std::size_t settled = drawn_before ? 0 : unchanged_prefix(r, pass);
    const std::size_t kept = r.settled <= settled ? r.settled : 0;
    if (settled > 0) platform::resize_in_bulk(r.settled_pixels, target.size());
    const std::span<std::uint8_t> settled_pixels(r.settled_pixels);

    auto start_from = [&](std::span<std::uint8_t> bytes, std::size_t offset) {
        if (offset + bytes.size() <= background.size()) {
            std::memcpy(bytes.data(), background.data() + offset, bytes.size());
        } else {
            std::fill(bytes.begin(), bytes.end(), std::uint8_t(0));
        }
    };
    paint::bin_triangles(primitives, store, width, r.height, SCENE_BAND_ROWS, r.band_triangles);
    band_pool(r).run(std::uint32_t(r.band_triangles.size()), [&](std::uint32_t index) {
        const std::uint32_t first_row = index * SCENE_BAND_ROWS;
        const std::uint32_t rows = std::min(SCENE_BAND_ROWS, r.height - first_row);
        const std::span<const paint::TriangleRef> triangles = r.band_triangles[index];
        const std::size_t offset = std::size_t(first_row) * row_bytes;
        const std::size_t size = std::size_t(rows) * row_bytes;
        const std::span<std::uint8_t> bytes = target.subspan(offset, size);
        // Nothing to draw in the band (about half of a typical frame's):
        // the finished background is the band.
        if (!drawn_before && settled == 0 && triangles.empty() && offset + size <= finished_background.size()) {
            const std::span<const std::uint8_t> bare = finished_background.subspan(offset, size);
            if (!r.bare_bands_in_frame) {
                if (sink) sink(FrameBand{first_row, rows, bare, true});
                return;
            }
            std::memcpy(bytes.data(), bare.data(), size);
            if (sink) sink(FrameBand{first_row, rows, bytes, true});
            return;
        }
        if (settled > 0) {
            const std::span<std::uint8_t> cached = settled_pixels.subspan(offset, size);
            if (kept == 0) start_from(cached, offset);
            if (settled > kept)
                paint::rasterize_triangles(primitives, triangles_of(triangles, kept, settled), store, cached, first_row,
                                           width);
            std::memcpy(bytes.data(), cached.data(), size);
        } else if (!drawn_before) {
            start_from(bytes, offset);
        }
        paint::rasterize_triangles(primitives, triangles_of(triangles, settled, primitives.size()), store, bytes,
                                   first_row, width);
        const std::size_t first_pixel = std::min(std::size_t(first_row) * width, mask.size());
        const std::size_t mask_count = std::min(std::size_t(rows) * width, mask.size() - first_pixel);
        finish_pixels(bytes, mask.subspan(first_pixel, mask_count));
        if (sink) sink(FrameBand{first_row, rows, bytes});
    });
    r.settled = settled;
}

}  // namespace

OutputSize output_size(std::uint32_t quality, model::VideoShape shape) {
    std::uint32_t short_side = std::max<std::uint32_t>(quality, 90) & ~1u;
    short_side = std::min<std::uint32_t>(short_side, 4320);
    const float long_float = std::round(float(short_side) * 1920.0f / 1080.0f);
    const std::uint32_t long_side = std::max<std::uint32_t>(std::uint32_t(long_float) & ~1u, 2);
    switch (shape) {
        case model::VideoShape::Wide: return {long_side, short_side};
        case model::VideoShape::Tall: return {short_side, long_side};
        case model::VideoShape::Square: return {short_side, short_side};
    }
    return {long_side, short_side};
}

FrameRenderer new_frame_renderer(const model::Project& project, std::uint32_t quality, model::VideoShape shape,
                                 const ReframeFn& reframe) {
    FrameRenderer r;
    {
        const std::vector<std::string> fonts = model::fonts_in_use(project.elements);
        r.context = fonts::new_font_context(fonts);
    }
    paint::PaintContext& gui = *r.context;
    const model::ElementSizeFn measure = [&gui](const model::Element& e) {
        return render::element_bounding_size(gui, e);
    };
    r.project = reframe(project, shape, measure);
    const OutputSize size = output_size(quality, r.project.shape);
    r.width = size.width;
    r.height = size.height;
    r.rough = render::rough_strokes(r.project.texture, r.project.hand);
    return r;
}

std::vector<std::uint8_t> run_offscreen_frame(FrameRenderer& renderer, float t) {
    std::vector<std::uint8_t> frame;
    run_offscreen_frame_into(renderer, t, frame);
    return frame;
}

void run_offscreen_frame_into(FrameRenderer& r, float t, std::vector<std::uint8_t>& frame, const BandSink& sink) {
    platform::resize_in_bulk(frame, frame_bytes(r));
    if (frame.empty()) return;
    if (!r.background) paint_board_caches(r);
    r.last_slices = 1;
    r.most_slice_vertices = 0;
    // A crowded frame: each slice is drawn over the frame as it comes, from
    // the background up, and the textures it frees are dropped at the end.
    bool sliced = false;
    std::vector<paint::TextureId> freed;
    const paint::SliceSink draw_slice = [&](std::vector<paint::ClippedShape> shapes) {
        if (!sliced) {
            sliced = true;
            if (r.background && r.background->size() == frame.size()) {
                std::memcpy(frame.data(), r.background->data(), frame.size());
            } else {
                std::fill(frame.begin(), frame.end(), std::uint8_t(0));
            }
            // The settled start and the last primitives are no good for the
            // next frame, which compares with this one.
            r.last_primitives = {};
            r.settled_pixels = {};
            r.settled = 0;
            r.last_slices = 0;
        }
        Pass slice = slice_pass(r, std::move(shapes));
        r.most_slice_vertices = std::max(r.most_slice_vertices, vertices_of(slice.primitives));
        ++r.last_slices;
        rasterize_primitives(r, slice, frame);
        freed.insert(freed.end(), slice.freed.begin(), slice.freed.end());
    };
    Pass pass = run_pass(
        r,
        [&](paint::Painter& painter, const paint::Rect& board) {
            scene::prepare_scene_textures(r.textures, r.context, r.project);
            render::paint_scene(r.textures, r.context, painter, r.project, board, r.rough, t, true);
        },
        r.slice_bytes > 0 ? draw_slice : paint::SliceSink{});
    r.most_slice_vertices = std::max(r.most_slice_vertices, vertices_of(pass.primitives));
    if (sliced) ++r.last_slices;
    rasterize_scene(r, pass, frame, sink, sliced);
    freed.insert(freed.end(), pass.freed.begin(), pass.freed.end());
    free_textures(r.store, freed);
    if (sliced) {
        r.settled = 0;
        r.last_primitives = {};
    } else {
        r.last_primitives = std::move(pass.primitives);
    }
    r.last_freed = std::move(freed);
}

FrameRenderer new_frame_renderer(const model::Project& project, std::uint32_t quality, model::VideoShape shape) {
    return new_frame_renderer(project, quality, shape, reframe::reframe_project);
}

}  // namespace ovrane::offscreen
