#pragma once
// The renderer's store of textures: picture files, the project's own hand
// picture, the finished look of every card, the stage images of pictures,
// frames of SVG, Lottie and card pictures made while painting, gallery hand
// pictures and the board grain. Each owner (the editor, or one offscreen
// output) keeps one store for its whole life and only ever uses it with the
// painting context its textures were made in.
//
// The store is filled before a painting pass; during the pass it is read
// through a const reference, and only the caches marked `mutable` below are
// added to (by the painters, on the painting thread).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "paint/texture.hpp"
#include "stages/stage_images.hpp"
#include "stages/texture_map.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::scene {

using stages::KeyHash;
using stages::KeyMap;
using stages::TextureMap;
// An SVG or Lottie file's natural size, frame count and length, as the
// vector engine probes it.
using thorvg::VectorPictureInfo;

// Looks of pictures and cards (decoded, their stage images derived) shared
// by renderers that paint one project side by side: each is made once, by
// the first renderer to need it, and stored as textures by each.
struct SharedLooks {
    struct Entry {
        std::once_flag made;
        stages::PictureLook look;
    };
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Entry>, std::less<>> entries;
};

struct SceneTextures {
    // Made before painting: picture paths, the own hand picture's path, card
    // keys ("web:" + 16 hex digits, the card's last frame) and stage images
    // (a picture key + "#mask", "#sketch" or "#gray").
    TextureMap pictures;
    // Frames of SVG and Lottie pictures, keyed by path, frame and pixel size.
    mutable TextureMap vector_frames;
    // The tiled paper grain, made once.
    std::optional<paint::TextureHandle> board_grain;
    // Facts of the project's own SVG or Lottie hand picture, all zeros when
    // probing it failed, so a failing file is probed once.
    mutable KeyMap<VectorPictureInfo> vector_hand_pictures;
    // Built-in gallery hands by hand id.
    mutable KeyMap<paint::TextureHandle> gallery_hands;
    // Single frames of animated cards, keyed by card key, "#" and frame index.
    mutable TextureMap card_frames;
    // How many card frames are kept before card_frames starts over; 0: the
    // painter's own default.
    std::size_t card_frame_limit = 0;
    // Set while painting when the hand had to fall back to the classic look
    // because the vector engine is missing; the editor reads and clears it
    // once a frame.
    mutable bool thorvg_wanted = false;
    // Render missing card frames on the preparing thread (offscreen exports)
    // instead of on a background thread (the editor).
    bool render_cards_at_once = false;
    // Set when renderers painting the same project share the looks above.
    std::shared_ptr<SharedLooks> shared_looks;

    SceneTextures() = default;
    explicit SceneTextures(bool cards_at_once) : render_cards_at_once(cards_at_once) {}
};

// A number that changes whenever a texture of the store is added, replaced or
// dropped (every new texture gets a new id): a painting kept from an earlier
// frame is stale once its store's fingerprint differs.
std::uint64_t textures_fingerprint(const SceneTextures& textures);

}  // namespace ovrane::scene
