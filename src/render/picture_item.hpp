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

// Arguments as for `paint_drawing_item`; Image, Vector and Web items always
// show something (their picture, or a placeholder), so this answers true.
bool paint_picture_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                        const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                        float reveal, model::Reveal style, float p, float t);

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

}  // namespace ovrane::render
