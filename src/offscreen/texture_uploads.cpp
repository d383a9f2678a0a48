/*
 * Carries a pass's texture changes from the painting context into the store the rasteriser reads:
 * colour images go in one by one, the font atlas at most once per call, and freed ids are erased
 * by a separate call after drawing, since the pass's primitives may still use them.
 */
#include "offscreen/texture_uploads.hpp"

#include <cstdint>
#include <variant>

namespace ovrane::offscreen {

// Starts true when the store has no atlas, so a first call copies it even if the delta never
// mentions it.
void upload_textures(paint::TextureStore& store, const paint::TexturesDelta& delta, const paint::PaintContext& ctx) {
    bool font = !store.contains(paint::TextureId::font());
    for (const auto& [id, change] : delta.set) {
        const auto* image = std::get_if<paint::ColorImage>(&change.image);
        if (!image) {
            // The atlas change itself is not applied: the whole atlas is
            // copied once below, however many changes the pass made.
            font = true;
            continue;
        }
        const auto width = std::uint32_t(image->width());
        const auto height = std::uint32_t(image->height());
        // A region whose id is not in the store falls to the else branch and becomes a whole
        // texture of the region's own size.
        auto it = store.find(id);
        if (it != store.end() && change.pos) {
            // The change's wrap mode is not read here; only a full replacement sets it.
            paint::update_texture_region(it->second, std::uint32_t((*change.pos)[0]), std::uint32_t((*change.pos)[1]),
                                         width, height, paint::texels_of(*image));
        } else {
            store.insert_or_assign(id, paint::new_offscreen_texture(width, height, paint::texels_of(*image),
                                                                    std::uint8_t(change.options.wrap_mode), true));
        }
    }
    if (font) {
        auto atlas = store.find(paint::TextureId::font());
        if (atlas != store.end())
            paint::refresh_font_atlas_texture(atlas->second, ctx.font_atlas_image());
        else
            store.insert_or_assign(paint::TextureId::font(), paint::new_font_atlas_texture(ctx.font_atlas_image()));
    }
}

void free_textures(paint::TextureStore& store, std::span<const paint::TextureId> freed) {
    // An id the store does not hold is skipped, so repeats across a frame's slices do no harm.
    for (const paint::TextureId& id : freed) store.erase(id);
}

}  // namespace ovrane::offscreen
