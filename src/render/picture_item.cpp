/*
 * Paints picture, vector and card items. paint_picture_item finds a texture for the item's kind,
 * then draws it whole, in scribbled bands or in colour stages, or falls back to a placeholder. The
 * partial entrances also leave the pen tip in the pose. Cards share web::CARD_STORE, which
 * remembers the last ready version per element, while picture_texture keeps finished frames in the
 * caches of SceneTextures. picture_item_bounds repeats the placeholder's message layout, so
 * painting and bounds have to change together.
 */
#include "render/picture_item.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "foundation/float_text.hpp"
#include "render/board_item.hpp"
#include "render/motion.hpp"
#include "scene/decode_picture.hpp"
#include "stages/stage_images.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/vector_picture.hpp"
#include "web/browser.hpp"
#include "web/card_store.hpp"

namespace ovrane::render {
namespace {

using model::Reveal;
using paint::Color32;
using paint::Pos2;
using paint::Rect;
using paint::Vec2;

// An angle of exactly 0 returns the point untouched, so upright pictures keep their exact
// coordinates.
Pos2 rotate_about(Pos2 p, Pos2 pivot, float angle) {
    if (angle == 0.0f) return p;
    return pivot + paint::Rot2::from_angle(angle) * (p - pivot);
}

// Calling an empty std::function throws, so a context without the callback counts as having no
// picture.
std::optional<paint::TextureHandle> lookup(const ItemPaintContext& ctx, std::string_view key) {
    return ctx.picture_lookup ? ctx.picture_lookup(key) : std::nullopt;
}

std::optional<paint::TextureHandle> frame_texture(const ItemPaintContext& ctx, std::string_view key,
                                                  std::uint32_t w, std::uint32_t h, float frame) {
    return ctx.frame_texture ? ctx.frame_texture(key, w, h, frame) : std::nullopt;
}

// The card an element shows: its current version when that is ready (and
// remembered as the element's last ready card), else the last version that
// was ready, so that an edited card keeps its old look until the new one is
// drawn.
struct ShownCard {
    // The version really shown, which can be older than the element's current request. Frames have
    // to be fetched with this key, not with the request's.
    std::string key;
    // Frame count and rate of that same version.
    web::Baked baked;
};

// Entries are kept by element id rather than by card key. After an edit changes the key, the old
// entry is therefore still found while the new card is pending, and also when it has failed. An
// element without an entry gets none.
std::optional<ShownCard> resolve_card(const model::Element& element, const std::string& key,
                                      const std::optional<web::CardState>& state) {
    if (state) {
        if (const auto* ready = std::get_if<web::Ready>(&*state)) {
            web::CARD_STORE.with([&](web::CardStore& store) {
                store.last_ready.insert_or_assign(element.id, web::LastReady{key, ready->baked});
            });
            return ShownCard{key, ready->baked};
        }
    }
    const auto remembered = web::CARD_STORE.with([&](web::CardStore& store) -> std::optional<ShownCard> {
        const auto it = store.last_ready.find(element.id);
        if (it == store.last_ready.end()) return std::nullopt;
        return ShownCard{it->second.key, it->second.baked};
    });
    return remembered ? *remembered : std::nullopt;
}

// The hand scribbles the picture in, five bands from the top, even bands from
// the left and odd bands from the right.
void paint_bands(paint::Painter& painter, paint::TextureId texture, const Rect& rect, Color32 tint, Pos2 pivot,
                 float angle, float f, ItemPose& pose) {
    constexpr int BANDS = 5;
    const float band_height = rect.height() / float(BANDS);
    for (int i = 0; i < BANDS; ++i) {
        // Band i fills while f goes from i/5 to (i+1)/5. At f = 0.5 bands 0 and 1 have c = 1, band
        // 2 has 2.5 - 2 = 0.5 and band 3 has 0.
        const float c = std::min(std::max(float(BANDS) * f - float(i), 0.0f), 1.0f);
        // c does not grow from one band to the next, so nothing after the first empty band can
        // show. A NaN stops here too.
        if (!(c > 0.0f)) break;
        const float top = rect.min.y + band_height * float(i);
        const float v0 = float(i) / float(BANDS);
        const float v1 = float(i + 1) / float(BANDS);
        const bool from_left = i % 2 == 0;
        const float left = from_left ? rect.min.x : rect.max.x - c * rect.width();
        const float right = from_left ? rect.min.x + c * rect.width() : rect.max.x;
        const Rect band = Rect::from_min_max({left, top}, {right, top + band_height});
        // The texture is cut to the same share as the band, so the picture is uncovered in place
        // instead of being squeezed. For c = 0.25 an odd band shows u from 0.75 to 1.
        const Rect uv = from_left ? Rect::from_min_max({0.0f, v0}, {c, v1}) : Rect::from_min_max({1.0f - c, v0}, {1.0f, v1});
        paint_rotated_image(painter, texture, band, uv, tint, pivot, angle);
        // Just the unfinished band moves the pen. When the drawn bands are all full, as at f = 1,
        // pen_tip keeps its earlier value.
        if (c < 1.0f) {
            const Pos2 tip{from_left ? right : left,
                           top + (0.5f + 0.35f * std::sin(300.0f * f)) * band_height};
            // The tip was worked out on the upright picture and needs the same turn as the band.
            pose.pen_tip = rotate_about(tip, pivot, angle);
        }
    }
}

// One colour, sketch, grey, full colour: a quarter of the entrance each.
void paint_stages(paint::Painter& painter, const ItemPaintContext& ctx, const model::Element& element,
                  std::string_view key, paint::TextureId texture, const Rect& rect, float opacity, float angle,
                  float f, ItemPose& pose) {
    const Color32 white = opacity_white(opacity);
    const auto mask = lookup(ctx, stages::stage_key(key, "mask"));
    const auto sketch = lookup(ctx, stages::stage_key(key, "sketch"));
    const auto gray = lookup(ctx, stages::stage_key(key, "gray"));
    // The stages need all three derived pictures. If one is absent, the entrance becomes a single
    // wipe from the left over the whole of f.
    if (!mask || !sketch || !gray) {
        pose.pen_tip = paint_image_wipe(painter, texture, rect, white, 0, angle, f);
        return;
    }
    const Pos2 pivot = rect.center();
    const Rect whole = Rect::from_min_max({0.0f, 0.0f}, {1.0f, 1.0f});
    const auto paint_whole = [&](const paint::TextureHandle& t, Color32 tint) {
        paint_rotated_image(painter, t.id(), rect, whole, tint, pivot, angle);
    };
    // Capped just below 4, because f = 1 would otherwise give l = 0 and throw the last stage back
    // to its start. f = 0.6 gives g = 2.4, so stage 2 with l = 0.4.
    const float g = std::clamp(4.0f * f, 0.0f, 3.9999f);
    const int stage = int(std::floor(g));
    const float l = g - float(stage);
    switch (stage) {
        case 0:
            pose.pen_tip = paint_image_wipe(painter, mask->id(), rect, color_with_opacity(element.color, 0.9f * opacity),
                                            0, angle, l);
            break;
        case 1:
            // Fades the flat colour from 0.9, where stage 0 left it, to 0.35, where stage 2 picks
            // it up, so the change of stage shows no jump.
            paint_whole(*mask, color_with_opacity(element.color, (0.9f - 0.55f * l) * opacity));
            pose.pen_tip = paint_image_wipe(painter, sketch->id(), rect, white, 1, angle, l);
            break;
        case 2:
            paint_whole(*mask, color_with_opacity(element.color, (1.0f - l) * 0.35f * opacity));
            pose.pen_tip = paint_image_wipe(painter, gray->id(), rect, white, 2, angle, l);
            // Drawn after the grey so that its lines stay visible on top.
            paint_whole(*sketch, white);
            break;
        default:
            paint_whole(*gray, white);
            pose.pen_tip = paint_image_wipe(painter, texture, rect, white, 3, angle, l);
            // The sketch lines fade out while the colour rises from the lower edge over the grey.
            paint_whole(*sketch, opacity_white((1.0f - l) * opacity));
            break;
    }
}

// The line a placeholder says why, laid out centred: for a card what keeps
// it (its failure, no browser, or the render under way), for a vector
// picture the missing engine; none for other kinds.
std::shared_ptr<const paint::Galley> placeholder_message(paint::PaintContext& gui, const BoardView& view,
                                                         const model::Element& element, const Rect& rect,
                                                         const std::optional<web::CardState>& card_state) {
    std::string message;
    float size = 14.0f;
    Color32 color = VECTOR_MESSAGE_COLOR;
    // Infinity keeps the vector message from wrapping; cards set their own width below.
    float wrap_width = std::numeric_limits<float>::infinity();
    if (std::holds_alternative<model::WebKind>(element.kind)) {
        // A failure's own text comes first, so a failed card tells its reason even when no browser
        // is found.
        if (card_state && std::holds_alternative<web::Failed>(*card_state)) {
            message = std::get<web::Failed>(*card_state).message;
        } else if (!web::find_browser()) {
            message = NO_BROWSER_MESSAGE;
        } else {
            message = CARD_RENDERING_MESSAGE;
        }
        // The text follows the view's scale between 8.4 and 22 points: scale 1 gives 14, and scale
        // 2 gives 28, cut to 22.
        size = std::min(std::max(view.pixel_scale(), 0.6f) * 14.0f, 22.0f);
        color = CARD_MESSAGE_COLOR;
        // Leaves 12 points free on each side but wraps no narrower than 40: a 200-point card wraps
        // at 176, a 50-point card at 40 instead of 26.
        wrap_width = std::max(rect.width() - 24.0f, 40.0f);
    } else if (std::holds_alternative<model::VectorKind>(element.kind) && !thorvg::thorvg_version()) {
        message = NO_THORVG_MESSAGE;
    } else {
        // Image items end here, as do vector items whose engine is present; their placeholder is
        // the crossed box without text.
        return nullptr;
    }
    paint::LayoutJob job =
        paint::LayoutJob::simple(std::move(message), paint::FontId::proportional(size), color, wrap_width);
    job.halign = paint::Align::Center;
    return gui.layout_text(std::move(job));
}

// A laid-out message's top-left when it is centred in the placeholder.
Pos2 message_corner(const Rect& rect, const paint::Galley& galley) { return rect.center() - galley.size * 0.5f; }

// Takes no pose, so the item's rotation, opacity and reveal have no effect on it.
// picture_item_bounds counts on this when it adds the unturned rectangle.
void paint_placeholder(paint::Painter& painter, paint::PaintContext& gui, const BoardView& view,
                       const model::Element& element, const Rect& rect, const std::optional<web::CardState>& card_state) {
    painter.rect_filled(rect, paint::Rounding::same(4), PLACEHOLDER_FILL);
    // A 2-point outline inside the edge: centred on the edge inset by 1.
    painter.rect_stroke(rect.expand(-1.0f), paint::Rounding::same(3), paint::Stroke{2.0f, PLACEHOLDER_LINE});
    painter.line_segment(rect.left_top(), rect.right_bottom(), paint::Stroke{1.0f, PLACEHOLDER_LINE});
    painter.line_segment(rect.right_top(), rect.left_bottom(), paint::Stroke{1.0f, PLACEHOLDER_LINE});
    if (auto message = placeholder_message(gui, view, element, rect, card_state)) {
        // Has to be worked out before the move below, which leaves the message pointer null.
        const Pos2 corner = message_corner(rect, *message);
        painter.galley(corner, std::move(message));
    }
}

// The state of the card a Web item shows; none for other kinds.
std::optional<web::CardState> shown_card_state(const model::Element& element) {
    // Builds the request from the same inputs as paint_picture_item, so bounds and painting ask
    // about the same card.
    if (auto request = web::make_card_request(element.id, element.kind, element.color)) {
        return web::card_state(request->key);
    }
    return std::nullopt;
}

}  // namespace

// Negative and NaN opacities become 0 and larger ones 1, which keeps the cast within 0 to 255. The
// cast cuts off the fraction: 0.5 gives alpha 127.
Color32 opacity_white(float opacity) {
    const float o = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
    return Color32::from_white_alpha(static_cast<std::uint8_t>(o * 255.0f));
}

// The time within the picture's own animation. It advances during drawing and goes on from
// draw_secs afterwards without a jump, while Stages holds 0 until drawing ends and then follows t.
// With draw_secs = 2, p = 0.5 gives 1; p = 1 with t = 0.5 gives 2.5, or 0.5 for Stages. A finished
// entrance with negative t gives 0.
float picture_clock(float draw_secs, Reveal style, float p, float t) {
    const bool stages = style == Reveal::Stages;
    if (p < 1.0f) return stages ? 0.0f : draw_secs * std::min(p, 1.0f);
    if (t >= 0.0f) return stages ? t : draw_secs + t;
    return 0.0f;
}

// Rounds up to steps of 16 pixels, so that small changes of size ask for the same frame again: 100
// points at 1.5 pixels per point are 150 pixels, rounded to 160. Zero, negative and NaN sizes give
// 16, and the cap of 2048 is applied before the cast.
std::uint32_t vector_frame_pixels(float points, float pixels_per_point) {
    const float v = 16.0f * std::ceil(pixels_per_point * points / 16.0f);
    if (!(v >= 16.0f)) return 16;
    if (v >= 2048.0f) return 2048;
    return static_cast<std::uint32_t>(v);
}

// Holds the last frame once the clock runs past the end, without looping. At 24 frames a second
// and 48 frames, clock 1.5 gives frame 36 and clock 5 gives 47. A count of 0 gives frame 0.
float card_frame_index(float clock, float fps, std::uint32_t frames) {
    const float last = float(frames > 0 ? frames - 1 : 0);
    const float index = std::floor(clock * fps);
    if (!(index > 0.0f)) return 0.0f;
    return std::min(index, last);
}

// Upright pictures use the painter's plain image call. Turned ones become two triangles whose
// corners turn about `pivot` while their texture coordinates stay put, so the picture turns with
// them.
void paint_rotated_image(paint::Painter& painter, paint::TextureId texture, const Rect& rect, const Rect& uv,
                         Color32 tint, Pos2 pivot, float angle) {
    if (angle == 0.0f) {
        painter.image(texture, rect, uv, tint);
        return;
    }
    paint::Mesh mesh;
    mesh.texture_id = texture;
    // Both lists go round the corners in the same order, and the triangles share the diagonal 0-2.
    // Reordering one list alone would distort the picture.
    const Pos2 corners[4] = {rect.left_top(), rect.right_top(), rect.right_bottom(), rect.left_bottom()};
    const Pos2 uvs[4] = {uv.left_top(), uv.right_top(), uv.right_bottom(), uv.left_bottom()};
    for (int i = 0; i < 4; ++i) mesh.vertices.push_back({rotate_about(corners[i], pivot, angle), uvs[i], tint});
    mesh.add_triangle(0, 1, 2);
    mesh.add_triangle(0, 2, 3);
    painter.mesh(std::move(mesh));
}

Pos2 paint_image_wipe(paint::Painter& painter, paint::TextureId texture, const Rect& rect, Color32 tint,
                      int direction, float angle, float progress) {
    const float e = smoothstep(progress);
    const float w = rect.width();
    const float h = rect.height();
    const Pos2 centre = rect.center();
    // Swings the tip along the moving edge by up to 0.4 of its length either way from the middle,
    // so it stays within the picture.
    const float sway = std::sin(26.0f * e) * 0.4f;
    Rect part = rect;
    Rect uv = Rect::from_min_max({0.0f, 0.0f}, {1.0f, 1.0f});
    Pos2 tip;
    switch (direction) {
        case 0:
            part.max.x = rect.min.x + e * w;
            uv.max.x = e;
            tip = {part.max.x, centre.y + sway * h};
            break;
        case 1:
            part.min.x = rect.max.x - e * w;
            uv.min.x = 1.0f - e;
            tip = {part.min.x, centre.y + sway * h};
            break;
        case 2:
            part.max.y = rect.min.y + e * h;
            uv.max.y = e;
            tip = {centre.x + sway * w, part.max.y};
            break;
        default:
            part.min.y = rect.max.y - e * h;
            uv.min.y = 1.0f - e;
            tip = {centre.x + sway * w, part.min.y};
            break;
    }
    // Turns about the centre of the full rectangle, not of the part, so the uncovered area keeps
    // its place as it grows. Slivers of half a point or less are not drawn, but the tip is still
    // returned.
    if (part.width() > 0.5f && part.height() > 0.5f) paint_rotated_image(painter, texture, part, uv, tint, centre, angle);
    return rotate_about(tip, centre, angle);
}

// `p` and `t` set the clock and tell whether the entrance is over, while `reveal` sets how much of
// the picture is uncovered. The answer is true in each case, placeholder included.
bool paint_picture_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                        const model::Element& element, ItemPose& pose, const Rect& rect, Color32 color, float reveal,
                        Reveal style, float p, float t) {
    (void)color;
    paint::PaintContext& gui = ctx.gui ? *ctx.gui : painter.ctx();
    const float clock = picture_clock(element.draw_secs, style, p, t);

    std::string key;
    std::optional<paint::TextureHandle> texture;
    std::optional<web::CardState> card_state;
    if (const auto* image = std::get_if<model::ImageKind>(&element.kind)) {
        key = image->path;
        texture = lookup(ctx, key);
    } else if (const auto* vector = std::get_if<model::VectorKind>(&element.kind)) {
        key = vector->path;
        // Whole frame numbers let paints within the same frame ask for the same texture. A picture
        // without frames stays at 0.
        const float frame = vector->frames > 0.0f ? std::floor(clock * vector->fps) : 0.0f;
        const float ppp = gui.pixels_per_point();
        texture = frame_texture(ctx, key, vector_frame_pixels(rect.width(), ppp),
                                vector_frame_pixels(rect.height(), ppp), frame);
    } else if (std::holds_alternative<model::WebKind>(element.kind)) {
        if (auto request = web::make_card_request(element.id, element.kind, element.color)) {
            card_state = web::card_state(request->key);
            // `card_state` still describes the current request even when an older card is shown.
            // It is used just for the placeholder's message.
            if (auto card = resolve_card(element, request->key, card_state)) {
                key = card->key;
                // The still picture under the card's own key serves cards without frames, and
                // finished entrances whose `t` is still negative.
                if ((p >= 1.0f && t < 0.0f) || card->baked.frames == 0) {
                    texture = lookup(ctx, key);
                } else {
                    texture = frame_texture(ctx, key, 0, 0,
                                            card_frame_index(clock, card->baked.fps, card->baked.frames));
                }
            }
        }
    }

    // Covers an absent callback, an unknown path, a failed frame and a card with no ready version
    // alike. The pen tip stays as it was.
    if (!texture) {
        paint_placeholder(painter, gui, view, element, rect, card_state);
        return true;
    }

    const Color32 tint = opacity_white(pose.opacity);
    const Pos2 pivot = rect.center();
    const float angle = pose.rotation;
    // Styles other than Draw and Stages show the whole picture from the start, whatever `reveal`
    // says.
    if (p >= 1.0f || (style != Reveal::Draw && style != Reveal::Stages)) {
        paint_rotated_image(painter, texture->id(), rect, Rect::from_min_max({0.0f, 0.0f}, {1.0f, 1.0f}), tint, pivot,
                            angle);
    } else if (style == Reveal::Draw) {
        paint_bands(painter, texture->id(), rect, tint, pivot, angle, reveal, pose);
    } else {
        // Gets the opacity rather than `tint`, because each stage mixes it with fades of its own.
        paint_stages(painter, ctx, element, key, texture->id(), rect, pose.opacity, angle, reveal, pose);
    }
    return true;
}

// Does not ask whether a texture is there, so the box has to hold both the turned picture and the
// upright placeholder.
Rect picture_item_bounds(paint::PaintContext& gui, const BoardView& view, const model::Element& element,
                         const ItemPose& pose, const Rect& rect, float rim) {
    // The picture turns about the rectangle's centre; a placeholder stands
    // upright in the rectangle, its message centred on it (a card's may be
    // wider than the card).
    Rect ink = turned_box(rect.center(), rect.translate(-rect.center().to_vec2()), pose.rotation).union_with(rect);
    if (const auto message = placeholder_message(gui, view, element, rect, shown_card_state(element))) {
        // Glyphs reach a little past their rows.
        float slack = 0.0f;
        // The margin is the height of the tallest row, added on all four sides of the message.
        for (const paint::Row& row : message->rows) slack = std::max(slack, row.height);
        ink = ink.union_with(Rect::from_min_size(message_corner(rect, *message), message->size).expand(slack));
    }
    return ink.expand(rim);
}

std::optional<paint::TextureHandle> lookup_picture_texture(const scene::SceneTextures& textures,
                                                           std::string_view key) {
    // An entry may itself hold no texture, so none can mean an unknown key or a known picture
    // without one.
    const auto it = textures.pictures.find(key);
    return it == textures.pictures.end() ? std::nullopt : it->second;
}

// Has the form of a PictureLookup, for painting without prepared pictures; image items then show
// their placeholder.
std::optional<paint::TextureHandle> no_picture_texture(std::string_view) { return std::nullopt; }

// Makes a frame on first use and keeps it in the caches of `textures`. Keys that start with "web:"
// are card frames read from files, and the rest go to the vector engine. A failure is not
// remembered, so the next call tries again.
std::optional<paint::TextureHandle> picture_texture(const scene::SceneTextures& textures, paint::PaintContext& gui,
                                                    std::string_view key, std::uint32_t width, std::uint32_t height,
                                                    float frame) {
    if (!key.starts_with("web:")) {
        // Uses the size asked for, not the size drawn, so a frame that came out smaller is still
        // found the next time.
        std::string cache_key = fmt::format("{}@{}@{}x{}", key, foundation::plain_text(frame), width, height);
        if (const auto it = textures.vector_frames.find(cache_key); it != textures.vector_frames.end()) {
            return it->second;
        }
        // At a size the engine fails at, the picture comes at a smaller one,
        // drawn over the same rectangle, rather than not at all.
        auto drawn = thorvg::render_vector_frame_or_smaller(std::string(key), width, height, frame);
        if (!drawn) return std::nullopt;
        paint::TextureHandle texture = gui.load_texture(
            cache_key, paint::ColorImage::from_rgba_unmultiplied(drawn->width, drawn->height, drawn->rgba),
            paint::TextureOptions::linear());
        // A full cache is emptied as a whole. This happens before the insertion, so the frame just
        // made stays in it.
        if (textures.vector_frames.size() >= VECTOR_FRAME_CACHE_LIMIT) textures.vector_frames.clear();
        textures.vector_frames.insert_or_assign(std::move(cache_key), texture);
        return texture;
    }

    std::uint32_t index = 0;
    // As a float this bound rounds to 2^32, so whatever lies below it fits the cast. Negative and
    // NaN frames leave the index at 0.
    if (frame >= 4294967295.0f) {
        index = 4294967295u;
    } else if (frame > 0.0f) {
        index = static_cast<std::uint32_t>(frame);
    }
    // Width and height stay out of the key because a card frame is decoded from its file whatever
    // size is asked for.
    std::string cache_key = fmt::format("{}#{}", key, index);
    if (const auto it = textures.card_frames.find(cache_key); it != textures.card_frames.end()) return it->second;
    auto picture = scene::decode_picture_file(web::card_frame_path(key, index));
    if (!picture) return std::nullopt;
    paint::TextureHandle texture =
        gui.load_texture(cache_key, paint::ColorImage::from_rgba_unmultiplied(picture->width, picture->height, picture->rgba),
                         paint::TextureOptions::linear());
    // A limit of 0 in `textures` selects the default.
    const std::size_t limit = textures.card_frame_limit > 0 ? textures.card_frame_limit : CARD_FRAME_CACHE_LIMIT;
    if (textures.card_frames.size() >= limit) textures.card_frames.clear();
    textures.card_frames.insert_or_assign(std::move(cache_key), texture);
    return texture;
}

}  // namespace ovrane::render
