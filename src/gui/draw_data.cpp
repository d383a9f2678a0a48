/*
 * Turns one ImGui frame, with custom painting mixed in, into a single list of clipped primitives
 * and draws it into a pixel buffer. Ui tessellates custom painting at once, stores it as a batch
 * and leaves a marker command in the window's draw list. frame_primitives later puts each batch
 * where its marker stands, so the drawing order is kept. FrameTextures holds the store that
 * rasterize_frame reads, so the textures a frame uses have to be in it by then.
 */
#include "gui/draw_data.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <imgui_internal.h>

#include "offscreen/texture_uploads.hpp"
#include "paint/color.hpp"
#include "paint/painter.hpp"

namespace ovrane::gui {

namespace {

// ImGui gives min and max corners in its display space; taking off the origin makes them start at
// zero. With origin (100, 50), a corner at (110, 60) becomes (10, 10).
paint::Rect clip_of(const ImVec4& r, const ImVec2& origin) {
    return paint::Rect::from_min_max({r.x - origin.x, r.y - origin.y}, {r.z - origin.x, r.w - origin.y});
}

paint::Rect intersect(const paint::Rect& a, const paint::Rect& b) {
    return paint::Rect::from_min_max({std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
                                     {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)});
}

// Red sits in the lowest byte and alpha in the highest. Adding 127 rounds to nearest: 200 at alpha
// 128 gives 25727 / 255 = 100, and alpha 255 leaves a colour unchanged.
paint::Color32 premultiplied(ImU32 col) {
    const std::uint32_t r = col & 0xff, g = (col >> 8) & 0xff, b = (col >> 16) & 0xff, a = (col >> 24) & 0xff;
    auto mul = [a](std::uint32_t c) { return std::uint8_t((c * a + 127) / 255); };
    return paint::Color32::from_rgba_premultiplied(mul(r), mul(g), mul(b), std::uint8_t(a));
}

}  // namespace

// What counts is the function's address, by which frame_primitives tells these markers from other
// callbacks.
void paint_batch_callback(const ImDrawList*, const ImDrawCmd*) {
    // Never called: frame_primitives replaces the command by its batch.
}

// The earliest request wins: after 5 and then 2, a later 3 changes nothing. Negative delays become
// 0.
void Viewport::request_repaint_after(double seconds) {
    if (!repaint_after || seconds < *repaint_after) repaint_after = std::max(0.0, seconds);
}

bool FrameInput::pressed(Key key) const {
    return std::any_of(keys.begin(), keys.end(), [key](const KeyPress& k) { return k.key == key; });
}

void Ui::paint_into(const paint::Rect& clip, const std::function<void(paint::Painter&)>& fn) {
    paint::RawInput in;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    in.screen_rect = paint::Rect::from_min_size({0.0f, 0.0f}, {display.x, display.y});
    in.pixels_per_point = pixels_per_point;
    paint::FullOutput out = paint->run(in, [&](paint::PaintContext& ctx) {
        paint::Painter painter(ctx, paint::LayerId::background(), clip);
        fn(painter);
    });
    // Each call is a run of its own, so its texture changes are added to those of earlier calls in
    // the frame rather than replacing them.
    painted.textures.append(std::move(out.textures_delta));
    painted.batches.push_back(paint->tessellate(out.shapes, out.pixels_per_point));
    // The marker carries the batch's index plus one, so the first batch is 1. A pointer to the
    // batch could go stale as the vector grows.
    ImGui::GetWindowDrawList()->AddCallback(paint_batch_callback,
                                            reinterpret_cast<void*>(std::intptr_t(painted.batches.size())));
}

void Ui::paint_kept(const paint::Rect& clip, std::vector<paint::ClippedPrimitive>& kept, bool repaint,
                    const std::function<void(paint::Painter&)>& fn) {
    if (repaint) {
        paint_into(clip, fn);
        // This has to be a copy, because frame_primitives moves the primitives out of the batch.
        kept = painted.batches.back();
        return;
    }
    // Replays the last painting without running `fn` or looking at `clip`. The kept primitives
    // hold fixed positions, so the caller must ask for a repaint when the area moves or its
    // content changes.
    painted.batches.push_back(kept);
    ImGui::GetWindowDrawList()->AddCallback(paint_batch_callback,
                                            reinterpret_cast<void*>(std::intptr_t(painted.batches.size())));
}

// Reads ImGui's last item, so call it right after the widget and before submitting another.
void Ui::record_widget(std::string label, std::string shown) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImRect clip = ImGui::GetCurrentWindowRead()->InnerClipRect;
    widgets.push_back({std::move(label), {min.x, min.y, max.x, max.y}, ImGui::IsItemHovered(),
                       {clip.Min.x, clip.Min.y, clip.Max.x, clip.Max.y}, std::move(shown)});
}

// Uses up `painted`: its primitives are moved into the result, so the same batches can't be turned
// into a frame twice.
std::vector<paint::ClippedPrimitive> frame_primitives(const ImDrawData& draw_data, PaintBatches& painted) {
    std::vector<paint::ClippedPrimitive> out;
    const ImVec2 origin = draw_data.DisplayPos;
    for (int l = 0; l < draw_data.CmdListsCount; ++l) {
        const ImDrawList& list = *draw_data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            const paint::Rect clip = clip_of(cmd.ClipRect, origin);
            if (cmd.UserCallback == paint_batch_callback) {
                // A marker value of 0 would wrap round to the largest index and be skipped by the
                // range check.
                const std::size_t index = std::size_t(reinterpret_cast<std::intptr_t>(cmd.UserCallbackData)) - 1;
                if (index >= painted.batches.size()) continue;
                for (paint::ClippedPrimitive& p : painted.batches[index])
                    out.push_back({intersect(p.clip_rect, clip), std::move(p.primitive)});
                continue;
            }
            // Other callbacks are skipped, not run. Empty commands must stop here too, or `lo`
            // would keep its starting maximum and the vertex range below would make no sense.
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            // Finds the span of vertices this command uses, so that only those are copied and the
            // indices can count from zero. Indices 40, 41, 42 with a vertex offset of 100 give lo
            // 140 and hi 142: three vertices, indexed 0, 1, 2.
            std::uint32_t lo = std::numeric_limits<std::uint32_t>::max(), hi = 0;
            for (unsigned k = 0; k < cmd.ElemCount; ++k) {
                const std::uint32_t v = list.IdxBuffer[int(cmd.IdxOffset + k)] + cmd.VtxOffset;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            paint::Mesh mesh;
            mesh.texture_id = paint::TextureId::user(std::uint64_t(reinterpret_cast<std::intptr_t>(cmd.TextureId)));
            mesh.vertices.reserve(hi - lo + 1);
            for (std::uint32_t v = lo; v <= hi; ++v) {
                const ImDrawVert& src = list.VtxBuffer[int(v)];
                mesh.vertices.push_back({{src.pos.x - origin.x, src.pos.y - origin.y}, {src.uv.x, src.uv.y},
                                         premultiplied(src.col)});
            }
            mesh.indices.reserve(cmd.ElemCount);
            for (unsigned k = 0; k < cmd.ElemCount; ++k)
                mesh.indices.push_back(list.IdxBuffer[int(cmd.IdxOffset + k)] + cmd.VtxOffset - lo);
            out.push_back({clip, std::move(mesh)});
        }
    }
    return out;
}

void FrameTextures::apply(const paint::TexturesDelta& delta, const paint::PaintContext& ctx) {
    const std::size_t before = store.size();
    offscreen::upload_textures(store, delta, ctx);
    for (const auto& [id, image] : delta.set) changed.push_back(id);
    // Comparing sizes also catches a store that grew without any entry in delta.set. `changed` may
    // name a texture twice, as duplicates aren't removed.
    if (!delta.set.empty() || store.size() != before) changed.push_back(paint::TextureId::font());
}

void FrameTextures::load_imgui_atlas() {
    // The atlas is read once; glyphs added to it after that don't reach the store through this
    // method.
    if (imgui_atlas_loaded) return;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // The atlas is white glyph coverage. Coverage is taken as linear light and
    // stored sRGB-encoded, the stroke weight the editor's text is drawn at;
    // multiplying the bytes instead would thin light text on dark panels.
    const std::size_t count = std::size_t(width) * std::size_t(height);
    paint::ColorImage image{{std::size_t(width), std::size_t(height)}, std::vector<paint::Color32>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t coverage = pixels[i * 4 + 3];
        // Coverage 128 gives a colour of about 188 while alpha stays 128, so a colour above its
        // alpha is normal in this image.
        const std::uint8_t c = paint::srgb_u8_from_linear(float(coverage) / 255.0f);
        image.pixels[i] = paint::Color32::from_rgba_premultiplied(c, c, c, coverage);
    }
    store[IMGUI_ATLAS] = paint::new_offscreen_texture(std::uint32_t(width), std::uint32_t(height),
                                                      paint::texels_of(image), 0, false);
    changed.push_back(IMGUI_ATLAS);
    imgui_atlas_loaded = true;
}

// Call it after rasterize_frame when the frame still draws with a texture that its delta frees.
void FrameTextures::release(const paint::TexturesDelta& delta) { offscreen::free_textures(store, delta.free); }

std::vector<std::uint8_t> rasterize_frame(const std::vector<paint::ClippedPrimitive>& primitives,
                                          const FrameTextures& textures, std::uint32_t width, std::uint32_t height) {
    // Four bytes per pixel, starting at zero; widening `width` first makes the whole product
    // std::size_t. A 1920 by 1080 frame takes 8294400 bytes.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0);
    paint::rasterize_parallel(primitives, textures.store, pixels, width, height);
    return pixels;
}

}  // namespace ovrane::gui
