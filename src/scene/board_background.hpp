#pragma once
// The board's background: the fill in the project's colour, the tiled paper
// grain over it (unless the board is Clean), and the vignette that darkens
// the board's edges.
#include <array>
#include <cstdint>

#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/mesh.hpp"
#include "paint/painter.hpp"
#include "paint/texture.hpp"
#include "scene/scene_textures.hpp"

namespace ovrane::scene {

// The grain image's side in pixels.
inline constexpr std::uint32_t GRAIN_SIDE = 256;
// The fixed seed of the grain's noise.
inline constexpr std::uint32_t GRAIN_SEED = 0x2545F491u;

// The xorshift generator of the grain.
struct GrainRandom {
    std::uint32_t state = GRAIN_SEED;
    // Advances the state and answers it as a value in 0..1.
    float next();
};

// The paper grain: 256 × 256 pixels of white at opacity g / 255 (premultiplied
// into sRGB bytes), value noise on a 16 × 16 lattice that wraps, so the
// image tiles without seams. The same image on every call.
paint::ColorImage make_board_grain();

// The tint the grain is painted with (premultiplied): it lightens chalk and
// dark boards and darkens light ones.
paint::Color32 grain_tint(model::BoardTexture texture, model::Rgb background);

// The grain's texture coordinate at the bottom-right corner of a board
// rectangle of this size: one tile is 256 points at a 1080-point board, never
// smaller than 64 points.
paint::Vec2 grain_repeat(float width, float height);

// Fills the board rectangle with the background colour and, unless the board
// is Clean or the grain has not been made yet, lays the tinted grain over it.
void paint_board_background(const SceneTextures& textures, model::BoardTexture texture, model::Rgb background,
                            paint::Painter& painter, const paint::Rect& rect);

// The vignette mesh: black at alpha 32 on the rectangle's corners, fading to
// nothing on the inner rectangle inset by 22 % of the width and 20 % of the
// height, which stays untouched.
paint::Mesh vignette_mesh(const paint::Rect& rect);
void paint_vignette(paint::Painter& painter, const paint::Rect& rect);

}  // namespace ovrane::scene
