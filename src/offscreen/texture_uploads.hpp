#pragma once
// Keeping the rasteriser's texture store in step with a painting context: the
// context reports which textures were set or freed in a pass, and the store
// takes copies of the new and changed ones before the pass is rasterised.
#include <span>

#include "paint/context.hpp"
#include "paint/raster.hpp"
#include "paint/texture.hpp"

namespace ovrane::offscreen {

// Applies the textures a pass set, in order. A colour image replaces the
// texture under its id with a mipmapped copy, unless it is a region of a
// texture the store already holds, which is written in place. Any change of
// the font atlas (or an atlas missing from the store) copies the context's
// whole atlas under the font id, its coverage shaped into premultiplied white.
void upload_textures(paint::TextureStore& store, const paint::TexturesDelta& delta, const paint::PaintContext& ctx);

// Drops the textures a pass freed; called once the pass is rasterised.
void free_textures(paint::TextureStore& store, std::span<const paint::TextureId> freed);

}  // namespace ovrane::offscreen
