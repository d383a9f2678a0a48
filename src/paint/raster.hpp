#pragma once
// The software rasteriser: draws tessellated meshes into an RGBA frame on the
// processor, for exports and stills. It blends premultiplied bytes as stored
// (no linear light), decides coverage at pixel centres with the bottom-right
// tie rule (smooth edges come from the meshes' feathered rims) and samples
// textures bilinearly with 8-bit weights.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "paint/mesh.hpp"
#include "paint/tessellate.hpp"
#include "paint/texture.hpp"

namespace ovrane::paint {

struct TextureLevel {
    // Row-major from the top; R in bits 0-7, G 8-15, B 16-23, A 24-31,
    // colour premultiplied.
    std::vector<std::uint32_t> texels;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // Of a mipmapped texture: for each row from the top, how many rows above
    // it hold a texel that isn't clear, and the count of all after the last.
    // Pixels that sample only clear rows draw nothing and are passed over.
    // Empty when not counted (then no pixel is passed over).
    std::vector<std::uint32_t> busy_rows_above;
    // Counted with them: each row's first and last column holding anything
    // (the width and -1 for a clear row).
    std::vector<std::int32_t> busy_columns;
};

struct OffscreenTexture {
    std::vector<TextureLevel> levels;  // level 0 first, each next half the size
    bool mipmapped = false;
    std::uint8_t wrap_mode = 0;  // 0 clamp to edge, 1 repeat, 2 mirrored repeat
    // Many small images packed wherever there was room when each came (the
    // glyph atlas): each triangle is sampled relative to its own corner, so
    // an image draws the same pixels wherever it was packed.
    bool packed = false;
};

using TextureStore = std::unordered_map<TextureId, OffscreenTexture>;

OffscreenTexture new_offscreen_texture(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> texels,
                                       std::uint8_t wrap_mode, bool mipmapped);
// Drops the levels above 0 and, for a mipmapped texture, builds them again.
void build_texture_mips(OffscreenTexture& texture);
// Writes a region into level 0 (the part past the edges is skipped) and
// rebuilds the mip chain.
void update_texture_region(OffscreenTexture& texture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                           std::uint32_t height, std::span<const std::uint32_t> texels);
// The bilinearly filtered colour (R, G, B, A in 0..255) at u, v of a level
// (clamped to the last one).
std::array<float, 4> sample_texture(const OffscreenTexture& texture, std::size_t level, float u, float v);

// Texels of a colour image, and the font atlas as a texture: each coverage c
// becomes premultiplied white of alpha c^0.55, which keeps small text from
// looking thin after blending in sRGB bytes.
std::vector<std::uint32_t> texels_of(const ColorImage& image);
OffscreenTexture new_font_atlas_texture(const FontImage& atlas);
// The same into an atlas texture already made, in its own memory when the
// atlas has kept its size (the atlas changes whenever new glyphs show up).
void refresh_font_atlas_texture(OffscreenTexture& texture, const FontImage& atlas);

// The most pixels of a run drawn at once: 8 (where the processor has AVX2;
// else 4, the default), 4 or 1. Every width gives the very same bytes; this
// is how that is checked.
void set_run_width(std::uint32_t pixels);

// Whether the rows of triangles a few pixels wide are found by testing each
// pixel of the row (the default) or as those of wider ones are: both give the
// very same pixels; this is how that is checked.
void set_narrow_rows(bool on);

// How a frame is cut for its threads: as many threads as online processors
// (4 when unknown, at most 16), bands of at least 16 rows.
struct RasterBand {
    std::uint32_t first_row = 0;
    std::uint32_t rows = 0;
    bool operator==(const RasterBand&) const = default;
};
std::uint32_t raster_thread_count(long online_processors);
std::vector<RasterBand> raster_bands(std::uint32_t height, std::uint32_t threads);

// Draws every primitive into target (width x height x 4 bytes), one fresh
// thread per band; returns when all are done.
void rasterize_parallel(std::span<const ClippedPrimitive> primitives, const TextureStore& textures,
                        std::span<std::uint8_t> target, std::uint32_t width, std::uint32_t height);
// Draws into one band of whole rows starting at first_row.
void rasterize_band(std::span<const ClippedPrimitive> primitives, const TextureStore& textures,
                    std::span<std::uint8_t> band, std::uint32_t first_row, std::uint32_t width);

// One triangle of a list of primitives: the primitive, and the place of the
// triangle's first index in its mesh.
struct TriangleRef {
    std::uint32_t primitive = 0;
    std::uint32_t first_index = 0;
    bool operator==(const TriangleRef&) const = default;
};

// Sorts the triangles of a frame `width` x `height` into bands of
// `band_rows` rows from the top: each band gets, in drawing order, the
// triangles that may draw in its rows, so that a band's thread need not look
// at the others. `bands` is refilled; its vectors keep their memory from
// frame to frame.
void bin_triangles(std::span<const ClippedPrimitive> primitives, const TextureStore& textures, std::uint32_t width,
                   std::uint32_t height, std::uint32_t band_rows, std::vector<std::vector<TriangleRef>>& bands);
// Draws the given triangles into a band of whole rows starting at first_row,
// each pixel exactly as rasterize_band draws it with the whole primitives.
void rasterize_triangles(std::span<const ClippedPrimitive> primitives, std::span<const TriangleRef> triangles,
                         const TextureStore& textures, std::span<std::uint8_t> band, std::uint32_t first_row,
                         std::uint32_t width);

}  // namespace ovrane::paint
