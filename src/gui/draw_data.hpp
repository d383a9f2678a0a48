#pragma once
// One frame as clipped triangle meshes: ImGui's draw lists with our painted
// batches spliced in where their draw callbacks stand. The GL renderer and the
// harness's software rasteriser both draw exactly this.
#include <vector>

#include <imgui.h>

#include "gui/frame.hpp"
#include "paint/raster.hpp"
#include "paint/tessellate.hpp"

namespace ovrane::gui {

// ImGui's font atlas, as the textures of the frame know it.
inline constexpr paint::TextureId IMGUI_ATLAS = paint::TextureId::user(1);

// The draw callback that stands for painted batch `index`.
void paint_batch_callback(const ImDrawList* list, const ImDrawCmd* cmd);

// Every primitive of the frame in drawing order, colours premultiplied,
// indices 32-bit. The painted batches' meshes are moved into the result.
std::vector<paint::ClippedPrimitive> frame_primitives(const ImDrawData& draw_data, PaintBatches& painted);

// The textures one consumer of frames keeps: the painting context's, in step
// with its changes, and ImGui's atlas.
struct FrameTextures {
    paint::TextureStore store;
    bool imgui_atlas_loaded = false;
    // Ids set since the last call of take_changed (for a GL upload).
    std::vector<paint::TextureId> changed;

    void apply(const paint::TexturesDelta& delta, const paint::PaintContext& ctx);
    void load_imgui_atlas();
    // Drops what the delta freed; called after the frame is drawn.
    void release(const paint::TexturesDelta& delta);
};

// Rasterises a frame in software: width × height RGBA bytes over a
// transparent start.
std::vector<std::uint8_t> rasterize_frame(const std::vector<paint::ClippedPrimitive>& primitives,
                                          const FrameTextures& textures, std::uint32_t width, std::uint32_t height);

}  // namespace ovrane::gui
