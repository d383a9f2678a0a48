/*
 * Turns the timeline's state at time t into paint calls, back to front, on a copy of the caller's
 * painter clipped to the board. Items go to draw_board_item in project order, so later ones cover
 * earlier ones. An item partway in that has a glide source is replaced by the one or two copies
 * from glide_copies, whose path follows glide_ease. The hand waits until the item loop has ended,
 * because it sits at the tip answered for the active item.
 */
#include "render/scene_paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "model/content_match.hpp"
#include "model/timeline.hpp"
#include "render/board_item.hpp"
#include "render/board_view.hpp"
#include "render/captions.hpp"
#include "render/element_size.hpp"
#include "render/hand.hpp"
#include "render/item_context.hpp"
#include "render/motion.hpp"
#include "render/picture_item.hpp"
#include "scene/board_background.hpp"

namespace ovrane::render {
namespace {

using paint::Pos2;
using paint::Rect;

// The item's height on the board after its rotation, at least 1 unit.
float turned_height(paint::PaintContext& gui, const model::Element& e) {
    // A size of {200, 100} gives 100 unturned and 200 at 90 degrees. The floor matters to
    // glide_copies, which divides by this height and by the ratio of two of them.
    const model::Pair size = element_size(gui, e);
    const float r = e.rotation * DEG_TO_RAD;
    return std::max(size[1] * std::fabs(std::cos(r)) + size[0] * std::fabs(std::sin(r)), 1.0f);
}

// The two lookups borrow the textures by reference and the paint context by raw pointer, so the
// result may only be used while both are alive.
ItemPaintContext item_paint_context(const scene::SceneTextures& textures,
                                    const std::shared_ptr<paint::PaintContext>& ctx, const model::Project& project,
                                    bool rough, float t) {
    ItemPaintContext ictx;
    ictx.rough = rough;
    ictx.wobble_tick = wobble_tick(t);
    ictx.gui = ctx;
    ictx.picture_lookup = [&textures](std::string_view key) { return lookup_picture_texture(textures, key); };
    paint::PaintContext* gui = ctx.get();
    ictx.frame_texture = [&textures, gui](std::string_view key, std::uint32_t w, std::uint32_t h, float frame) {
        return picture_texture(textures, *gui, key, w, h, frame);
    };
    ictx.left_handed = project.left_handed;
    ictx.motion = project.motion;
    return ictx;
}

}  // namespace

float glide_ease(model::Motion motion, float p) {
    // The swing is added to a smoothstep. It is zero up to p = 0.35 and again at p = 1, where 1 −
    // a vanishes. The product peaks at about 0.58, so dividing by that makes the largest swing
    // equal the motion amplitude. At p = 0.5 the result is 0.5 plus about 0.88 of the amplitude.
    const float a = std::clamp((p - 0.35f) / 0.65f, 0.0f, 1.0f);
    const float settle = (1.0f - a) * std::sin(std::numbers::pi_v<float> * a) / 0.58f *
                         motion_amplitude(ENTRANCE_OVERSHOOT, motion);
    const float q = std::min(p, 1.0f);
    return (3.0f - 2.0f * q) * q * q + settle;
}

std::vector<GlideCopy> glide_copies(paint::PaintContext& gui, const model::Element& source,
                                    const model::Element& destination, model::VideoShape shape, model::Motion motion,
                                    float zoom, float p) {
    const float e = glide_ease(motion, p);
    // A far source is brought in to the travel cap along the line towards it.
    const float cap = (shape == model::VideoShape::Wide ? 1536.0f : 864.0f) / zoom;
    const float dx = source.pos[0] - destination.pos[0];
    const float dy = source.pos[1] - destination.pos[1];
    const float distance = std::sqrt(dx * dx + dy * dy);
    // In a wide video at zoom 2 the cap is 768 units, so a source 1024 away gets f = 0.75 and the
    // trip starts 768 away. Coinciding items have distance 0 and take f = 1, which avoids dividing
    // by it.
    const float f = distance <= cap ? 1.0f : cap / distance;
    const model::Pair start{destination.pos[0] + dx * f, destination.pos[1] + dy * f};
    const model::Pair pos{start[0] + (destination.pos[0] - start[0]) * e,
                          start[1] + (destination.pos[1] - start[1]) * e};
    const float rotation = source.rotation + (destination.rotation - source.rotation) * e;

    const auto travelling = [&](const model::Element& of, float scale) {
        model::Element copy = model::clone_element(of);
        copy.pos = pos;
        copy.rotation = rotation;
        copy.scale = scale;
        // paint_scene passes 1 − weight as the exit progress, so the copy needs a fading exit for
        // its weight to act as opacity, whatever exit the item itself has.
        copy.exit = model::Exit::FadeOut;
        return copy;
    };

    std::vector<GlideCopy> copies;
    if (model::same_element_content(source, destination) && source.color == destination.color) {
        copies.push_back({travelling(destination, source.scale + (destination.scale - source.scale) * e), 1.0f});
        return copies;
    }
    // Two looks cross-fade while their heights meet.
    const float ratio = turned_height(gui, destination) / turned_height(gui, source);
    // The source is gone by p = 0.6 and the destination starts at 0.3, so both show in between; at
    // p = 0.45 the weights are about 0.16 and 0.12.
    const float u = std::min(p / 0.6f, 1.0f);
    const float v = std::clamp((p - 0.3f) / 0.7f, 0.0f, 1.0f);
    // Both factors aim at one common height. For heights 100 and 200 the ratio is 2, and at e =
    // 0.5 the factors 1.5 and 0.75 bring both to 150.
    copies.push_back({travelling(source, source.scale * (1.0f + (ratio - 1.0f) * e)), 1.0f - (3.0f - 2.0f * u) * u * u});
    copies.push_back({travelling(destination, destination.scale * (e * (1.0f - 1.0f / ratio) + 1.0f / ratio)),
                      (3.0f - 2.0f * v) * v * v});
    return copies;
}

void paint_scene(const scene::SceneTextures& textures, const std::shared_ptr<paint::PaintContext>& ctx,
                 paint::Painter& painter, const model::Project& project, const Rect& rect, bool rough, float t,
                 bool skip_background) {
    if (!ctx) return;
    paint::PaintContext& gui = *ctx;

    // Everything is clipped to the board; a NaN side of the painter's clip
    // takes the board's.
    paint::Painter board = painter;
    const Rect clip = board.clip_rect();
    board.set_clip_rect(Rect::from_min_max({std::fmax(clip.min.x, rect.min.x), std::fmax(clip.min.y, rect.min.y)},
                                           {std::fmin(clip.max.x, rect.max.x), std::fmin(clip.max.y, rect.max.y)}));

    if (!skip_background) scene::paint_board_background(textures, project.texture, project.background, board, rect);

    const model::TimelineState state = model::evaluate_timeline(
        project, [&gui](const model::Element& e) { return element_bounding_size(gui, e); }, t);

    BoardView view;
    view.rect = rect;
    view.center = {state.camera.center[0], state.camera.center[1]};
    view.zoom = state.camera.zoom;
    view.reference_width = reference_width(project.shape);
    const ItemPaintContext ictx = item_paint_context(textures, ctx, project, rough, t);
    const bool hand_shown = project.hand != model::Pen::None;

    std::optional<Pos2> pen_tip;
    // Items beyond the progress list are not drawn; where another per-item list is shorter, its
    // default below applies.
    const std::size_t count = std::min(project.elements.size(), state.progress.size());
    for (std::size_t i = 0; i < count; ++i) {
        const model::Element& element = project.elements[i];
        const float p = state.progress[i];
        // Written as a negation so that a NaN progress is skipped too.
        if (!(p > 0.0f)) continue;
        const std::optional<std::size_t> source = i < state.glide_from.size() ? state.glide_from[i] : std::nullopt;
        if (p < 1.0f && source && *source < project.elements.size()) {
            for (const GlideCopy& copy : glide_copies(gui, project.elements[*source], element, project.shape,
                                                      project.motion, view.zoom, p)) {
                if (copy.weight > 0.0f) {
                    (void)draw_board_item(board, ictx, view, copy.element, false, 1.0f, 1.0f - copy.weight, 0.0f);
                }
            }
            // A gliding item never sets pen_tip, so no hand is painted while it is the active one.
            continue;
        }
        const float exit = i < state.exit_progress.size() ? state.exit_progress[i] : 0.0f;
        const float since = i < state.since_drawn.size() ? state.since_drawn[i] : 0.0f;
        const std::optional<Pos2> tip = draw_board_item(board, ictx, view, element, hand_shown, p, exit, since);
        if (state.active == i) pen_tip = tip;
    }

    if (pen_tip) {
        // The hand follows the board's size, not the camera.
        const float size = std::fmin(rect.width(), rect.height()) / 1080.0f * 1.15f;
        paint_hand(textures, gui, board, project, *pen_tip, size, t);
    }
    if (!skip_background && project.vignette) scene::paint_vignette(board, rect);
    if (project.captions) paint_captions(board, gui, project, rect, t);
}

}  // namespace ovrane::render
