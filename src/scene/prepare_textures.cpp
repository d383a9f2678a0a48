/*
 * Fills a project's texture store ahead of painting: the grain, the hand photo, then each element
 * as a card, an image file or a vector picture. Cards are stored under their key and files under
 * their path, all in one map. A card with no state yet is either rendered on the spot or given to
 * a detached thread that asks for a repaint; a later pass finds it Ready and loads its last frame.
 * Card and image looks go through the shared looks when there are any, so renderers sharing them
 * decode each picture once.
 */
#include "scene/prepare_textures.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "scene/board_background.hpp"
#include "scene/decode_picture.hpp"
#include "stages/stage_images.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/vector_picture.hpp"
#include "web/card_render.hpp"

namespace ovrane::scene {
namespace {

// f32 max that passes over a NaN argument.
float max_ignoring_nan(float a, float b) { return std::fmax(a, b); }

// The negated test catches NaN as well as anything that rounds below 1. The upper test comes
// before the cast because converting a float past the integer's range is undefined. 341.33 gives
// 341 and 0.2 gives 1.
std::uint32_t whole_pixels(float v) {
    const float r = std::round(v);
    if (!(r >= 1.0f)) return 1;
    if (r >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(r);
}

// Stores the look of the picture `decode` answers under `key`; decoded and
// derived once among renderers sharing looks.
template <class Decode>
void make_look(SceneTextures& textures, paint::PaintContext& ctx, const std::string& key, Decode&& decode) {
    SharedLooks* shared = textures.shared_looks.get();
    if (!shared) {
        stages::make_stage_images(textures.pictures, ctx, key, decode(), true);
        return;
    }
    std::shared_ptr<SharedLooks::Entry> entry;
    {
        // The lock covers only finding or adding the entry. Decoding happens after it is released,
        // so a slow picture doesn't hold up renderers that want other keys.
        std::lock_guard guard(shared->lock);
        std::shared_ptr<SharedLooks::Entry>& slot = shared->entries[key];
        if (!slot) slot = std::make_shared<SharedLooks::Entry>();
        entry = slot;
    }
    // The first renderer to get here decodes; others wanting the same key wait and then use its
    // look. A decode that throws leaves the flag unset, so the next caller tries again.
    std::call_once(entry->made, [&] { entry->look = stages::derive_picture_look(decode()); });
    stages::store_picture_look(textures.pictures, ctx, key, entry->look, true);
}

// A card's finished look is its last frame.
void load_card_look(SceneTextures& textures, paint::PaintContext& ctx, const std::string& key, std::uint32_t frames) {
    // Without the test, 0 frames would wrap to 4294967295. With 48 frames the last is 47.
    const std::uint32_t last = frames > 0 ? frames - 1 : 0;
    make_look(textures, ctx, key, [&] { return decode_picture_file(web::card_frame_path(key, last)); });
}

// Marking comes before the thread starts, so a later pass finds the key Rendering and starts no
// second thread for it.
void start_card_render(const std::shared_ptr<paint::PaintContext>& gui, web::CardRequest request) {
    if (!mark_card_wanted(request)) return;
    // The detached thread may outlast the caller, so it holds its own share of the context.
    std::shared_ptr<paint::PaintContext> context = gui;
    std::thread([request = std::move(request), context = std::move(context)]() mutable {
        web::run_card_render_thread(std::move(request), [context] {
            if (context) context->request_repaint();
        });
    }).detach();
}

void prepare_card(SceneTextures& textures, const std::shared_ptr<paint::PaintContext>& gui,
                  const web::CardRequest& request) {
    const std::string& key = request.key;
    const std::optional<web::CardState> state = web::card_state(key);
    if (state) {
        if (const auto* ready = std::get_if<web::Ready>(&*state)) {
            if (!textures.pictures.contains(key)) load_card_look(textures, *gui, key, ready->baked.frames);
        }
        // Rendering or Failed: nothing to do until the state changes.
        return;
    }
    // This path renders on the calling thread and returns only when the card is done or has
    // failed.
    if (textures.render_cards_at_once) {
        // A failed render leaves its message in the card engine's state.
        if (auto baked = web::render_card_frames(request)) load_card_look(textures, *gui, key, baked->frames);
        return;
    }
    start_card_render(gui, request);
}

// The still is kept under the path alone, so the first element that uses a file settles the
// still's size for the others.
void prepare_vector(SceneTextures& textures, paint::PaintContext& ctx, const std::string& path, float width,
                    float height) {
    if (textures.pictures.contains(path)) return;
    const auto [w, h] = vector_still_size(width, height);
    std::optional<thorvg::VectorFrame> drawn = thorvg::render_vector_frame_or_smaller(path, w, h, 0.0f);
    // Without the engine nothing is stored, so the picture is tried again
    // once the engine is there.
    if (!drawn && !thorvg::thorvg_version()) return;
    // The size is taken from the frame drawn, which may be smaller than the w x h asked for. If
    // the engine is there but the file can't be drawn, `picture` goes on empty.
    std::optional<DecodedPicture> picture;
    if (drawn) picture = DecodedPicture{drawn->width, drawn->height, std::move(drawn->rgba)};
    stages::make_stage_images(textures.pictures, ctx, path, picture, false);
}

}  // namespace

std::array<std::uint32_t, 2> vector_still_size(float width, float height) {
    if (std::isnan(height)) height = width;
    // For 300 x 100 the scale is 1024 / 300, giving 1024 x 341. The floor of 1 avoids dividing by
    // zero: 0 x 0 ends as 1 x 1, and 0.5 x 0.5 as 512 x 512.
    const float s = float(stages::STAGE_MAX_SIDE) / max_ignoring_nan(max_ignoring_nan(width, height), 1.0f);
    return {whole_pixels(width * s), whole_pixels(height * s)};
}

bool mark_card_wanted(const web::CardRequest& request) {
    const std::optional<bool> marked = web::CARD_STORE.with([&](web::CardStore& store) {
        // Looking and marking happen under one lock, so of two callers with the same key only one
        // gets true. A newer key for the same element replaces its older pending one.
        if (store.states.contains(request.key)) return false;
        store.pending_renders.insert_or_assign(request.element_id, request.key);
        store.states.insert_or_assign(request.key, web::CardState{web::Rendering{}});
        return true;
    });
    // No answer from the store counts as not marked, so no thread is started.
    return marked.value_or(false);
}

void prepare_scene_textures(SceneTextures& textures, const std::shared_ptr<paint::PaintContext>& gui,
                            const model::Project& project) {
    if (!gui) return;
    paint::PaintContext& ctx = *gui;

    if (!textures.board_grain) {
        textures.board_grain = ctx.load_texture("board-grain", make_board_grain(), paint::TextureOptions::linear_repeat());
    }

    // SVG and Lottie hand pictures are drawn by the hand painter itself.
    if (project.hand_photo) {
        const std::string& path = project.hand_photo->path;
        if (!textures.pictures.contains(path) && !thorvg::is_vector_picture(path)) {
            std::optional<paint::TextureHandle> texture;
            if (auto picture = decode_picture_file(path)) {
                texture = ctx.load_texture(
                    path, paint::ColorImage::from_rgba_unmultiplied(picture->width, picture->height, picture->rgba),
                    paint::TextureOptions::linear());
            }
            // A failed decode is stored as an empty entry, so the file isn't read again at each
            // pass.
            textures.pictures.insert_or_assign(path, std::move(texture));
        }
    }

    for (const model::Element& element : project.elements) {
        // The card request is tried first for each element; only one that yields none is looked at
        // as an image or vector. Other kinds need no texture here.
        if (auto request = web::make_card_request(element.id, element.kind, element.color)) {
            prepare_card(textures, gui, *request);
        } else if (const auto* image = std::get_if<model::ImageKind>(&element.kind)) {
            if (!textures.pictures.contains(image->path))
                make_look(textures, ctx, image->path, [&] { return decode_picture_file(image->path); });
        } else if (const auto* vector = std::get_if<model::VectorKind>(&element.kind)) {
            prepare_vector(textures, ctx, vector->path, vector->w, vector->h);
        }
    }
}

}  // namespace ovrane::scene
