#pragma once
// Frames of a project at an exact pixel size without any window: the scene is
// painted into a private painting context, tessellated, and rasterised in
// software. One renderer serves one output of one shape; it is made once,
// asked for frames at any times, and dropped at the end.
//
// The board background and the vignette do not depend on time or camera, so
// they are rasterised once per renderer: every frame starts from a copy of the
// cached background and ends with a per-pixel multiply by the cached vignette
// mask. The copy, the rasterising and the multiply all run on the band
// threads, which the renderer keeps from frame to frame, and callers that need the finished pixels (the export's motion
// blur) can take each band there too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "model/camera.hpp"
#include "model/options.hpp"
#include "model/project.hpp"
#include "paint/band_pool.hpp"
#include "paint/context.hpp"
#include "paint/raster.hpp"
#include "scene/scene_textures.hpp"

namespace ovrane::offscreen {

// Lays a project out again for another video shape, measuring elements with
// the given function; the export passes the reframing of the board here.
using ReframeFn =
    std::function<model::Project(const model::Project&, model::VideoShape, const model::ElementSizeFn&)>;

// The background and vignette mask of renderers that paint one project at
// one size side by side (an export's painters): painted once, by the first
// renderer that needs them, and read by all.
struct SharedBoard {
    std::mutex lock;
    // The size they were painted at.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Null until painted (the mask stays null without a vignette).
    std::shared_ptr<std::vector<std::uint8_t>> background;
    std::shared_ptr<std::vector<std::uint8_t>> vignette_mask;
    std::shared_ptr<std::vector<std::uint8_t>> finished_background;
};

struct FrameRenderer {
    // The painted board background, width × height × 4 bytes; absent until
    // the first frame.
    std::shared_ptr<std::vector<std::uint8_t>> background;
    // One multiplier per pixel; absent until the first frame, and for good
    // when the project's vignette is off.
    std::shared_ptr<std::vector<std::uint8_t>> vignette_mask;
    // The background as it ends up where nothing is drawn over it (vignette
    // and alpha applied): bands of a frame with nothing to draw are copied
    // from it. Absent until the first frame.
    std::shared_ptr<std::vector<std::uint8_t>> finished_background;
    // Set when other renderers of the same project and size share the three
    // above with this one.
    std::shared_ptr<SharedBoard> shared_board;
    // Renders missing card frames at once, on the painting thread.
    scene::SceneTextures textures{true};
    // The renderer's own context, with the fonts the project's texts use.
    std::shared_ptr<paint::PaintContext> context;
    // The rasteriser's copies of the context's textures; the font atlas under
    // the managed id 0.
    paint::TextureStore store;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Rough strokes: a Chalk board, or the Pencil or Chalk pen.
    bool rough = false;
    // The project laid out for the renderer's shape; frames read it only.
    model::Project project;
    // The band threads, started with the first frame and kept for the next
    // ones; joined when the renderer is dropped. `band_threads` of them, or
    // one per processor this process may use when 0.
    std::unique_ptr<paint::BandPool> bands{};
    std::uint32_t band_threads = 0;
    // The last scene pass's primitives, and the frame as it stood after the
    // first `settled` of them: finished items under a still camera come out
    // the same from frame to frame, so a frame whose primitives start with
    // the same ones (bit for bit, with their textures unchanged) starts from
    // there and rasterises only the rest.
    std::vector<paint::ClippedPrimitive> last_primitives{};
    std::vector<std::uint8_t> settled_pixels{};
    std::size_t settled = 0;
    // The scene pass's triangles, band by band (kept for their memory).
    std::vector<std::vector<paint::TriangleRef>> band_triangles{};
    // The textures the last scene pass dropped after drawing.
    std::vector<paint::TextureId> last_freed{};
    // When false, a band with nothing drawn is left as it was in the frame
    // and handed to the sink as the finished background's own bytes: for
    // frames that are only read band by band (motion-blur samples).
    bool bare_bands_in_frame = true;
    // Past this many bytes of recorded shapes and their triangles (as
    // `paint::recorded_bytes` reckons them), a frame is drawn a slice at a
    // time: what is recorded so far is tessellated, rasterised onto the frame
    // in order and dropped before painting goes on, so that a crowd in view
    // never holds all its triangles at once. Such a frame keeps no settled
    // start for the next. 0 draws every frame whole.
    std::size_t slice_bytes = std::size_t(32) << 20;
    // Of the last frame: the slices it was drawn in (1 when whole), and the
    // most triangle vertices one of them held.
    std::size_t last_slices = 0;
    std::size_t most_slice_vertices = 0;
};

struct OutputSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const OutputSize&) const = default;
};

// The frame size for a wanted short side: at least 90 and at most 4320
// pixels, even, with a long side of the 16:9 ratio rounded and made even.
OutputSize output_size(std::uint32_t quality, model::VideoShape shape);

// A renderer for `project` laid out by `reframe` (which must be set) for
// `shape`, measuring text in the renderer's fresh context. Never fails.
FrameRenderer new_frame_renderer(const model::Project& project, std::uint32_t quality, model::VideoShape shape,
                                 const ReframeFn& reframe);
// The same with the board's own reframing.
FrameRenderer new_frame_renderer(const model::Project& project, std::uint32_t quality, model::VideoShape shape);

// One band of a finished frame: `rows` whole rows from `first_row`, their
// bytes final (background, scene, vignette, alpha 255).
struct FrameBand {
    std::uint32_t first_row = 0;
    std::uint32_t rows = 0;
    std::span<const std::uint8_t> bytes;
    // Nothing was drawn in the band: its bytes are the finished background's.
    bool background = false;
};
// Called once per band on that band's own thread, concurrently with the other
// bands; bands never overlap, so a sink may write its own band of a shared
// buffer without a lock.
using BandSink = std::function<void(const FrameBand&)>;

// The frame at t seconds: width × height × 4 bytes, rows from the top, RGBA
// with alpha 255. Never fails.
std::vector<std::uint8_t> run_offscreen_frame(FrameRenderer& renderer, float t);

// The same frame painted into `frame` (resized to width × height × 4 bytes,
// so one buffer can serve many frames), with `sink`, when given, called for
// every finished band on the band threads.
void run_offscreen_frame_into(FrameRenderer& renderer, float t, std::vector<std::uint8_t>& frame,
                              const BandSink& sink = {});

}  // namespace ovrane::offscreen
