#pragma once
// The built-in gallery of hand pictures and the drawing of a hand picture at
// the pen tip: its placement, mirroring, sway, shadow, and the sleeve and cuff
// drawn behind the SVG gallery hands.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "paint/context.hpp"
#include "paint/geometry.hpp"
#include "paint/painter.hpp"
#include "paint/texture.hpp"
#include "render/hand.hpp"
#include "scene/scene_textures.hpp"

namespace ovrane::render {

// Where a picture's sleeve starts: the wrist as a fraction of the picture
// width, and the sleeve's upper and lower edge there as fractions of its
// height.
struct HandSleeve {
    float wrist_x = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

// One built-in gallery hand.
struct HandAsset {
    std::string_view id;         // the value stored in the project's hand_asset
    std::string_view label;      // shown on the gallery card
    std::string_view file_name;  // written into the data folder's "hands" folder (SVG hands)
    std::string_view svg;        // the SVG document; empty for the PNG hand
    std::string_view credit;     // credit line of the artwork
    std::span<const std::uint8_t> png;  // the PNG file; empty for SVG hands
    float tip_x = 0.0f;  // the pen tip inside the picture, fractions of width
    float tip_y = 0.0f;  // and height, (0, 0) at the top left
    float wrist_x = 0.0f;
    float sleeve_top = 0.0f;
    float sleeve_bottom = 0.0f;
    float scale = 1.0f;  // picture height in hand units / 330

    HandSleeve sleeve() const { return {wrist_x, sleeve_top, sleeve_bottom}; }
};

// The ten gallery hands; the first also stands in for ids not in the table.
extern const std::array<HandAsset, 10> HAND_GALLERY;

// The gallery hand whose id equals `id` exactly, or none.
const HandAsset* find_hand_asset(std::string_view id);

// The path of the asset's SVG file in the data folder's "hands" folder,
// (re)written when its content differs from the built-in text. Failures are
// ignored: the path is answered all the same.
std::filesystem::path write_hand_svg(const HandAsset& asset);

// The asset's PNG picture as a texture, made once per scene textures; none
// for SVG hands or a PNG that does not decode.
std::optional<paint::TextureHandle> load_hand_texture(const scene::SceneTextures& textures, paint::PaintContext& ctx,
                                                      const HandAsset& asset);

// Where the forearm of a picture that shows one leaves its lower edge: the
// arm's ink there from `left` to `right` (fractions of the picture width),
// running `slope` picture widths sideways per picture height downwards, and
// the fraction of the height from `cut` down that shows the cut's rows.
struct PictureArm {
    float left = 0.0f;
    float right = 0.0f;
    float slope = 0.0f;
    float cut = 1.0f;
};

// The forearm of the asset's PNG picture, measured once from its pixels; none
// for SVG hands, a PNG that does not decode or one whose lower edge is clear.
std::optional<PictureArm> picture_arm(const HandAsset& asset);

// Draws a hand picture with its pen tip (`anchor`, fractions of the picture)
// on the screen point `tip`, `height` points tall, `aspect` = width / height,
// with a sleeve and cuff behind it when `sleeve` is given. A sleeve, and the
// forearm of a picture cut off at its lower edge (`arm`), run on to beyond
// the painter's clip rectangle.
void draw_hand_image(paint::Painter& painter, paint::TextureId texture, std::array<float, 2> anchor,
                     std::optional<HandSleeve> sleeve, const HandStyle& style, paint::Pos2 tip, float height,
                     float aspect, std::optional<PictureArm> arm = std::nullopt);

// The four corners of the sleeve band of a picture drawn in `picture`
// (width w, height h), turned by `angle` about `pivot`: four picture widths
// long, or longer when its end would otherwise lie inside `frame`.
std::array<paint::Pos2, 4> picture_sleeve_points(const HandStyle& style, const paint::Rect& picture, float w,
                                                 float h, HandSleeve sleeve, paint::Pos2 pivot, float angle,
                                                 std::optional<paint::Rect> frame = std::nullopt);

// The idle sway of a hand picture, in radians, at time t.
float picture_hand_sway(float t);

}  // namespace ovrane::render
