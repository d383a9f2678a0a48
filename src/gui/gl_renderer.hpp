#pragma once
// Draws a frame's primitives with OpenGL 3.3 core: premultiplied colours and
// textures, blending ONE / ONE_MINUS_SRC_ALPHA, 32-bit indices, scissored
// to each primitive's clip rectangle.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gui/draw_data.hpp"

namespace ovrane::gui {

struct GlRenderer {
    unsigned program = 0;
    unsigned vao = 0;
    unsigned vbo = 0;
    unsigned ebo = 0;
    int screen_size_location = -1;
    std::unordered_map<paint::TextureId, unsigned> gl_textures;

    // Needs a current GL 3.3 context.
    bool init();
    void destroy();
    // Uploads changed textures, drops freed ones, draws into the current
    // framebuffer of framebuffer_w × framebuffer_h pixels showing
    // points_w × points_h points, after clearing it to `clear` (RGB).
    void draw(const std::vector<paint::ClippedPrimitive>& primitives, FrameTextures& textures, int framebuffer_w,
              int framebuffer_h, float points_w, float points_h);
};

}  // namespace ovrane::gui
