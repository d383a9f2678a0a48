#pragma once
// Small painting helpers shared by the board and the shot strip.
#include <string>

#include "model/element.hpp"
#include "model/project.hpp"
#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "paint/text.hpp"
#include "render/item_context.hpp"
#include "scene/scene_textures.hpp"

namespace ovrane::panels {

// Where a text's laid-out box is placed relative to a point.
enum class Align { LeftTop, Center, RightCenter, LeftCenter, LeftBottom };

// Paints one line of text with its box placed at `at` as `align` says.
void place_text(paint::Painter& painter, paint::Pos2 at, Align align, std::string text, const paint::FontId& font,
                paint::Color32 color);

// A dashed line from a to b, the pattern restarting at a.
void dashed_line(paint::Painter& painter, paint::Pos2 a, paint::Pos2 b, float dash, float gap, paint::Stroke stroke);

// What items painted in their finished look need: fonts, and the scene's
// prepared pictures with frames made on demand.
render::ItemPaintContext finished_item_context(const scene::SceneTextures& textures,
                                               const std::shared_ptr<paint::PaintContext>& gui,
                                               const model::Project& project);

}  // namespace ovrane::panels
