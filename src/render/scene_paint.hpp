#pragma once
// The whole board of a project at time t: the fill and grain, every item that
// has started (with the glides that carry an earlier item's look over to a new
// one), the hand at the pen tip, the vignette and the captions. The one
// painting path of the video, for the editor's player and for exports alike;
// it keeps no state.
#include <memory>
#include <optional>
#include <vector>

#include "model/element.hpp"
#include "model/options.hpp"
#include "model/project.hpp"
#include "paint/context.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "scene/scene_textures.hpp"

namespace ovrane::render {

// Paints the project's board as it looks t seconds into the video into
// `rect` (screen points, in the project's shape). The textures must have
// been prepared for this project in the same frame. `rough` turns on the
// stroke wobble; with `skip_background` the fill, grain and vignette are left
// to the caller.
void paint_scene(const scene::SceneTextures& textures, const std::shared_ptr<paint::PaintContext>& ctx,
                 paint::Painter& painter, const model::Project& project, const paint::Rect& rect, bool rough, float t,
                 bool skip_background);

// One copy of an item drawn while a Glide item travels from its source:
// fully revealed, its weight the opacity of a fading exit.
struct GlideCopy {
    model::Element element;
    float weight = 1.0f;
};

// The glide ease at progress p: smooth, with the motion feel's swing ahead of
// the curve in the second half; 0 at p = 0 and 1 at p = 1.
float glide_ease(model::Motion motion, float p);

// The copies painted for `destination` gliding from `source` at progress p
// (0 < p < 1); `zoom` is the camera zoom and `gui` measures the items.
std::vector<GlideCopy> glide_copies(paint::PaintContext& gui, const model::Element& source,
                                    const model::Element& destination, model::VideoShape shape, model::Motion motion,
                                    float zoom, float p);

}  // namespace ovrane::render
