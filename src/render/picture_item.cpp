#include "render/picture_item.hpp"

namespace ovrane::render {

bool paint_picture_item(paint::Painter& painter, const ItemPaintContext& ctx, const BoardView& view,
                        const model::Element& element, ItemPose& pose, const paint::Rect& rect, paint::Color32 color,
                        float reveal, model::Reveal style, float p, float t) {
    (void)painter, (void)ctx, (void)view, (void)element, (void)pose, (void)rect, (void)color, (void)reveal,
        (void)style, (void)p, (void)t;
    // Pictures are not painted yet.
    return true;
}

std::optional<paint::TextureHandle> lookup_picture_texture(const scene::SceneTextures& textures,
                                                           std::string_view key) {
    const auto it = textures.pictures.find(key);
    return it == textures.pictures.end() ? std::nullopt : it->second;
}

std::optional<paint::TextureHandle> no_picture_texture(std::string_view) { return std::nullopt; }

std::optional<paint::TextureHandle> picture_texture(const scene::SceneTextures& textures, paint::PaintContext& gui,
                                                    std::string_view key, std::uint32_t width, std::uint32_t height,
                                                    float frame) {
    (void)textures, (void)gui, (void)key, (void)width, (void)height, (void)frame;
    // Frames are not made yet.
    return std::nullopt;
}

}  // namespace ovrane::render
