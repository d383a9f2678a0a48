#pragma once
// Filling the texture store before a painting pass: the board grain, the
// project's own hand picture, every picture file, the first frame of every
// SVG or Lottie picture (for its stage images) and the finished look of
// every card. Missing cards are rendered at once (offscreen exports) or
// handed to a background thread (the editor).
#include <array>
#include <cstdint>
#include <memory>

#include "model/element.hpp"
#include "model/project.hpp"
#include "paint/context.hpp"
#include "scene/scene_textures.hpp"
#include "web/card_store.hpp"

namespace ovrane::scene {

// Makes the textures the project needs that the store does not hold yet.
// Runs on the thread that owns `gui`; reports nothing.
void prepare_scene_textures(SceneTextures& textures, const std::shared_ptr<paint::PaintContext>& gui,
                            const model::Project& project);

// The pixel size of the still that a vector picture of w × h board units is
// rendered at for its stage images: the longer side 1024 pixels, each side
// rounded and at least 1 (a NaN height counts as the width).
std::array<std::uint32_t, 2> vector_still_size(float width, float height);

// The editor's hand-off of a card that has no state yet: under the card
// store's lock, marks the key Rendering and records it as the element's
// newest wanted key, unless the key has a state already. True when it was
// marked (and a render thread should start).
bool mark_card_wanted(const web::CardRequest& request);

}  // namespace ovrane::scene
