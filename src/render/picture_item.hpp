#pragma once
// The painter of the picture-like kinds (Image, Vector and Web items) and the
// texture lookups that item painting is given.
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/element.hpp"
#include "model/options.hpp"
#include "paint/color.hpp"
#include "paint/context.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "paint/texture.hpp"
#include "render/board_view.hpp"
#include "render/item_context.hpp"
#include "scene/scene_textures.hpp"

namespace ovrane::render {

// What an item without its texture shows: a grey box with a cross and, for
// cards and vector pictures, a line saying why.
inline constexpr paint::Color32 PLACEHOLDER_FILL = paint::Color32::from_rgb(225, 225, 225);
inline constexpr paint::Color32 PLACEHOLDER_LINE = paint::Color32::from_rgb(160, 160, 160);
inline constexpr paint::Color32 CARD_MESSAGE_COLOR = paint::Color32::from_rgb(70, 70, 70);
inline constexpr paint::Color32 VECTOR_MESSAGE_COLOR = paint::Color32::from_rgb(80, 80, 80);
inline constexpr std::string_view NO_BROWSER_MESSAGE =
    "Cards need a browser engine. Install Chrome, Edge or Chromium, or let Ovrane download its own (about 110 MB, "
    "once).";
inline constexpr std::string_view CARD_RENDERING_MESSAGE = "Drawing the card…";
inline constexpr std::string_view NO_THORVG_MESSAGE = "Needs the ThorVG engine";

// The frame caches of `picture_texture` are emptied when an insert finds
// them this full.
inline constexpr std::size_t VECTOR_FRAME_CACHE_LIMIT = 97;
inline constexpr std::size_t CARD_FRAME_CACHE_LIMIT = 49;

// Arguments as for `paint_drawing_item`; Image, Vector and Web items always
// show something (their picture, or a placeholder), so this answers true.
bool paint_picture_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                        const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                        float reveal, model::Reveal style, float p, float t);

// Where `paint_picture_item` may put ink for the pose, grown by `rim`: the
// item rectangle `rect` turned by the pose, and upright with its
// placeholder's message.
paint::Rect picture_item_bounds(paint::PaintContext& gui, const BoardView& view, const model::Element& element,
                                const ItemPose& pose, const paint::Rect& rect, float rim);

// The texture stored under key in the scene textures' pictures, or none.
std::optional<paint::TextureHandle> lookup_picture_texture(const scene::SceneTextures& textures,
                                                           std::string_view key);
// The lookup of previews that have no textures: always none.
std::optional<paint::TextureHandle> no_picture_texture(std::string_view key);

// A frame of a vector picture (at a pixel size) or of a card (by index),
// made on demand and kept in the scene textures.
std::optional<paint::TextureHandle> picture_texture(const scene::SceneTextures& textures, paint::PaintContext& gui,
                                                    std::string_view key, std::uint32_t width, std::uint32_t height,
                                                    float frame);

// White at an opacity as a premultiplied tint: every channel truncate(opacity
// × 255), so a picture multiplied by it blends as that straight alpha would.
paint::Color32 opacity_white(float opacity);

// Seconds into a picture's own animation: while it enters, draw_secs × p (0
// for the Stages entrance); once in, draw_secs + t (t alone for Stages);
// 0 in previews (t < 0).
float picture_clock(float draw_secs, model::Reveal style, float p, float t);

// The pixel width (or height) a vector picture is rendered at for a side of
// `points` on the screen: the next multiple of 16 pixels, from 16 to 2048.
std::uint32_t vector_frame_pixels(float points, float pixels_per_point);

// The card frame shown `clock` seconds into an animated card's animation.
float card_frame_index(float clock, float fps, std::uint32_t frames);

// The texture drawn into R with the texture rectangle U, tinted, turned by
// angle (radians) about pivot.
void paint_rotated_image(paint::Painter& painter, paint::TextureId texture, const paint::Rect& rect,
                         const paint::Rect& uv, paint::Color32 tint, paint::Pos2 pivot, float angle);

// The texture revealed across R up to the eased progress, from the left (0),
// right (1), top (2) or bottom (3), turned by angle about R's centre. Answers
// the pen tip on the moving edge.
paint::Pos2 paint_image_wipe(paint::Painter& painter, paint::TextureId texture, const paint::Rect& rect,
                             paint::Color32 tint, int direction, float angle, float progress);

}  // namespace ovrane::render
