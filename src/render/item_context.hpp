#pragma once
// What item painting gets for one frame (ItemPaintContext) and the pose that
// one item's painting works on (ItemPose).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "model/options.hpp"
#include "paint/context.hpp"
#include "paint/geometry.hpp"
#include "paint/texture.hpp"

namespace ovrane::render {

// A prepared texture by key (picture path, card key, stage image key).
using PictureLookup = std::function<std::optional<paint::TextureHandle>(std::string_view key)>;
// A frame of a vector picture or card made on demand: key, pixel width and
// height (0 for cards), frame number.
using FrameTextureProvider = std::function<std::optional<paint::TextureHandle>(
    std::string_view key, std::uint32_t width, std::uint32_t height, float frame)>;

// Built once per frame by scene painting, or by a preview for its own items.
struct ItemPaintContext {
    // Strokes get a wobble that changes eight times a second.
    bool rough = false;
    // The frame time × 8, floored (see `wobble_tick`).
    std::uint32_t wobble_tick = 0;
    // Fonts, text layout and the current pixels per point.
    std::shared_ptr<paint::PaintContext> gui;
    PictureLookup picture_lookup;
    FrameTextureProvider frame_texture;
    bool left_handed = false;
    model::Motion motion = model::Motion::Calm;
};

// floor(t × 8) as an unsigned 32-bit number: 0 for a negative (or NaN)
// product, the largest value when the product is larger.
std::uint32_t wobble_tick(float t);

// Whether strokes are drawn rough: on a Chalk board, or with a Pencil or
// Chalk pen. Marker and BrushPen on Paper or Clean draw smooth strokes.
bool rough_strokes(model::BoardTexture texture, model::Pen pen);

// The working state of one `draw_board_item` call, in screen points.
struct ItemPose {
    paint::Pos2 position;
    float scale = 1.0f;
    float rotation = 0.0f;  // radians
    float opacity = 1.0f;
    float reveal = 1.0f;
    std::optional<paint::Rect> clip;
    std::optional<paint::Pos2> pen_tip;
    // The element's own rotation in radians, kept for the pivot rule.
    float base_rotation = 0.0f;
    // Natural size in screen points.
    paint::Vec2 size;
};

// Degrees to radians as the renderer converts them.
inline constexpr float DEG_TO_RAD = 0.017453292f;

// The axis-aligned box holding `local` (offsets from `centre`, screen points)
// turned by `rotation` radians about `centre`, as the painters turn points;
// a rotation of exactly 0 leaves it as it is.
paint::Rect turned_box(paint::Pos2 centre, const paint::Rect& local, float rotation);

// What a painted edge may spread beyond its geometry: the feathered rim and
// the rounding of a pixel, two pixels at `pixels_per_point`, in points.
float pixel_rim(float pixels_per_point);

}  // namespace ovrane::render
