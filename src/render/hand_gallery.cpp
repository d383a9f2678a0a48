#include "render/hand_gallery.hpp"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/data_dir.hpp"
#include "platform/fs.hpp"
#include "render/hands/hand_artwork.hpp"
#include "render/hands/photo_marker_png.hpp"
#include "render/picture_item.hpp"

namespace ovrane::render {

namespace {

using paint::Color32;
using paint::Pos2;
using paint::Vec2;

constexpr std::string_view FLUENT_CREDIT = "Fluent Emoji by Microsoft (MIT)";

constexpr HandAsset svg_hand(std::string_view id, std::string_view label, std::string_view file_name,
                             std::string_view svg, std::string_view credit, float tip_x, float tip_y, float wrist_x,
                             float sleeve_top, float sleeve_bottom) {
    return HandAsset{id, label, file_name, svg, credit, {}, tip_x, tip_y, wrist_x, sleeve_top, sleeve_bottom, 1.0f};
}

}  // namespace

constinit const std::array<HandAsset, 10> HAND_GALLERY = {
    HandAsset{"photo-marker", "Real hand", "photo-marker.png", {}, hands::PHOTO_MARKER_CREDIT,
              std::span<const std::uint8_t>(hands::PHOTO_MARKER_PNG), 0.0015f, 0.0425f, 0.0f, 0.0f, 0.0f, 3.45f},
    svg_hand("soft3d-light", "3D light", "fluent-color-light.svg", hands::FLUENT_COLOR_LIGHT_SVG, FLUENT_CREDIT,
             0.148f, 0.93f, 0.93f, 0.531f, 0.922f),
    svg_hand("soft3d-medium-light", "3D med-light", "fluent-color-medium_light.svg",
             hands::FLUENT_COLOR_MEDIUM_LIGHT_SVG, FLUENT_CREDIT, 0.148f, 0.93f, 0.93f, 0.531f, 0.922f),
    svg_hand("soft3d-medium", "3D medium", "fluent-color-medium.svg", hands::FLUENT_COLOR_MEDIUM_SVG, FLUENT_CREDIT,
             0.148f, 0.93f, 0.93f, 0.531f, 0.922f),
    svg_hand("soft3d-medium-dark", "3D med-dark", "fluent-color-medium_dark.svg", hands::FLUENT_COLOR_MEDIUM_DARK_SVG,
             FLUENT_CREDIT, 0.148f, 0.93f, 0.93f, 0.531f, 0.922f),
    svg_hand("soft3d-dark", "3D dark", "fluent-color-dark.svg", hands::FLUENT_COLOR_DARK_SVG, FLUENT_CREDIT, 0.148f,
             0.93f, 0.93f, 0.531f, 0.922f),
    svg_hand("soft3d-yellow", "3D yellow", "fluent-color-default.svg", hands::FLUENT_COLOR_DEFAULT_SVG, FLUENT_CREDIT,
             0.148f, 0.93f, 0.93f, 0.531f, 0.922f),
    svg_hand("flat-yellow", "Flat yellow", "fluent-flat-default.svg", hands::FLUENT_FLAT_DEFAULT_SVG, FLUENT_CREDIT,
             0.141f, 0.926f, 0.934f, 0.523f, 0.93f),
    svg_hand("twemoji", "Cartoon", "twemoji.svg", hands::TWEMOJI_SVG, "Twemoji (CC BY 4.0)", 0.039f, 0.977f, 0.969f,
             0.574f, 0.793f),
    svg_hand("openmoji", "Outlined", "openmoji.svg", hands::OPENMOJI_SVG, "OpenMoji (CC BY-SA 4.0)", 0.047f, 0.816f,
             0.926f, 0.414f, 0.707f),
};

const HandAsset* find_hand_asset(std::string_view id) {
    for (const HandAsset& asset : HAND_GALLERY) {
        if (asset.id == id) return &asset;
    }
    return nullptr;
}

std::filesystem::path write_hand_svg(const HandAsset& asset) {
    const std::filesystem::path folder = foundation::app_data_dir() / "hands";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::path path = folder / std::string(asset.file_name);
    if (const auto old = platform::read_file(path); old && *old == asset.svg) return path;
    // Written beside the file and renamed over it, so a reader (the vector
    // engine, another instance of the program) never sees half a picture.
    (void)platform::write_file_atomic(path, asset.svg);
    return path;
}

namespace {

// RGBA bytes with straight alpha of a PNG file held in memory.
std::optional<paint::ColorImage> decode_png(std::span<const std::uint8_t> bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return paint::ColorImage::from_rgba_unmultiplied(image.width, image.height, rgba);
}

}  // namespace

std::optional<paint::TextureHandle> load_hand_texture(const scene::SceneTextures& textures, paint::PaintContext& ctx,
                                                      const HandAsset& asset) {
    if (asset.png.empty()) return std::nullopt;
    const std::string id(asset.id);
    if (const auto it = textures.gallery_hands.find(id); it != textures.gallery_hands.end()) return it->second;
    auto image = decode_png(asset.png);
    if (!image) return std::nullopt;
    paint::TextureHandle texture = ctx.load_texture("hand-" + id, std::move(*image), paint::TextureOptions::linear());
    // Replacing the entry drops (and so frees) a texture stored before.
    textures.gallery_hands.insert_or_assign(id, texture);
    return texture;
}

float picture_hand_sway(float t) { return 0.8f * (0.03f * std::sin(1.7f * t) + 0.012f * std::sin(4.3f * t)); }

namespace {

Pos2 rotate_about(Pos2 p, Pos2 pivot, float angle) {
    return pivot + paint::Rot2::from_angle(angle) * (p - pivot);
}

struct PictureSleeveColors {
    Color32 sleeve;
    Color32 cuff;
};

std::optional<PictureSleeveColors> picture_sleeve_colors(model::Sleeve sleeve) {
    const Color32 black = Color32::black();
    switch (sleeve) {
        case model::Sleeve::BlueShirt: {
            const Color32 c = Color32::from_rgb(74, 116, 178);
            return PictureSleeveColors{c, mix_colors(c, black, 0.18f)};
        }
        case model::Sleeve::WhiteShirt: {
            const Color32 c = Color32::from_rgb(240, 242, 246);
            return PictureSleeveColors{c, mix_colors(c, black, 0.18f)};
        }
        case model::Sleeve::Suit:
            return PictureSleeveColors{Color32::from_rgb(44, 50, 66), Color32::from_rgb(240, 242, 246)};
        case model::Sleeve::Hoodie: {
            const Color32 c = Color32::from_rgb(124, 128, 136);
            return PictureSleeveColors{c, mix_colors(c, black, 0.18f)};
        }
        case model::Sleeve::BareArm: break;
    }
    return std::nullopt;
}

std::array<Pos2, 4> cuff_points(const HandStyle& style, const paint::Rect& picture, float w, float h,
                                HandSleeve sleeve, Pos2 pivot, float angle) {
    const float u = style.left_handed ? -1.0f : 1.0f;
    const float y_top = picture.min.y + sleeve.top * h;
    const float y_bottom = picture.min.y + sleeve.bottom * h;
    const float wx = style.left_handed ? 1.0f - sleeve.wrist_x : sleeve.wrist_x;
    const float x0 = picture.min.x + wx * w - 0.05f * u * w;
    const float k = 0.14f * 0.42f * w;
    const float x1 = x0 + 0.14f * w * u;
    std::array<Pos2, 4> pts = {Pos2{x0, y_top - 1.0f}, Pos2{x1, y_top + k - 1.0f}, Pos2{x1, y_bottom + k + 1.0f},
                               Pos2{x0, y_bottom + 1.0f}};
    if (angle != 0.0f) {
        for (Pos2& p : pts) p = rotate_about(p, pivot, angle);
    }
    if (style.left_handed) std::reverse(pts.begin(), pts.end());
    return pts;
}

std::vector<Pos2> moved(std::span<const Pos2> pts, Vec2 offset) {
    std::vector<Pos2> out;
    out.reserve(pts.size());
    for (const Pos2& p : pts) out.push_back(p + offset);
    return out;
}

}  // namespace

std::array<paint::Pos2, 4> picture_sleeve_points(const HandStyle& style, const paint::Rect& picture, float w,
                                                 float h, HandSleeve sleeve, paint::Pos2 pivot, float angle) {
    const float y_top = picture.min.y + sleeve.top * h;
    const float y_bottom = picture.min.y + sleeve.bottom * h;
    const float u = style.left_handed ? -1.0f : 1.0f;
    const float wx = style.left_handed ? 1.0f - sleeve.wrist_x : sleeve.wrist_x;
    const float x0 = picture.min.x + wx * w - 0.05f * u * w;
    const float x1 = x0 + 4.0f * w * u;
    const float o = 0.25f * (y_bottom - y_top);
    const float drop = 4.0f * 0.42f * w;
    std::array<Pos2, 4> pts = {Pos2{x0, y_top}, Pos2{x1, y_top + drop - o}, Pos2{x1, y_bottom + drop + o},
                               Pos2{x0, y_bottom}};
    if (angle != 0.0f) {
        for (Pos2& p : pts) p = rotate_about(p, pivot, angle);
    }
    if (style.left_handed) std::reverse(pts.begin(), pts.end());
    return pts;
}

void draw_hand_image(paint::Painter& painter, paint::TextureId texture, std::array<float, 2> anchor,
                     std::optional<HandSleeve> sleeve, const HandStyle& style, paint::Pos2 tip, float height,
                     float aspect) {
    const float w = aspect * height;
    const float fx = style.left_handed ? 1.0f - anchor[0] : anchor[0];
    const float fy = anchor[1];
    const paint::Rect picture = paint::Rect::from_min_size({tip.x - w * fx, tip.y - height * fy}, {w, height});
    const paint::Rect uv = style.left_handed ? paint::Rect::from_min_max({1.0f, 0.0f}, {0.0f, 1.0f})
                                             : paint::Rect::from_min_max({0.0f, 0.0f}, {1.0f, 1.0f});
    const float angle = picture_hand_sway(style.t);
    const auto colors = sleeve ? picture_sleeve_colors(style.sleeve) : std::nullopt;

    if (style.hand_shadow) {
        const Vec2 offset{(style.left_handed ? -0.05f : 0.05f) * height, 0.08f * height};
        if (colors) {
            const auto band = picture_sleeve_points(style, picture, w, height, *sleeve, tip, angle);
            painter.convex_polygon(moved(band, offset), Color32::from_black_alpha(40), paint::Stroke{});
        }
        paint_rotated_image(painter, texture, picture.translate(offset), uv, Color32::from_black_alpha(55),
                           tip + offset, angle);
    }
    if (colors) {
        const auto band = picture_sleeve_points(style, picture, w, height, *sleeve, tip, angle);
        painter.convex_polygon(std::vector<Pos2>(band.begin(), band.end()), colors->sleeve, paint::Stroke{});
        const auto cuff = cuff_points(style, picture, w, height, *sleeve, tip, angle);
        painter.convex_polygon(std::vector<Pos2>(cuff.begin(), cuff.end()), colors->cuff, paint::Stroke{});
    }
    paint_rotated_image(painter, texture, picture, uv, Color32::white(), tip, angle);
}

}  // namespace ovrane::render
