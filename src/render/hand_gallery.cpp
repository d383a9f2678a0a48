/*
 * Holds the built-in hand pictures and paints a picture as the drawing hand, swaying about the pen
 * tip. An entry is either a PNG in memory, decoded into a cached texture and measured for the
 * place where its forearm is cut off, or an SVG that is written to the data folder so that it can
 * be rendered from a path. `draw_hand_image` lays the picture's anchor on the tip and paints the
 * shadow layer, then the forearm's continuation, the sleeve and the picture. Within a layer all
 * parts turn by the same angle about the same pivot and mirror alike for a left hand, which keeps
 * them joined.
 */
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

// Fills the fields of `HandAsset` by position: no PNG bytes and a scale of 1. Positions are
// fractions of the picture, x of its width and y of its height, so they hold at any size.
constexpr HandAsset svg_hand(std::string_view id, std::string_view label, std::string_view file_name,
                             std::string_view svg, std::string_view credit, float tip_x, float tip_y, float wrist_x,
                             float sleeve_top, float sleeve_bottom) {
    return HandAsset{id, label, file_name, svg, credit, {}, tip_x, tip_y, wrist_x, sleeve_top, sleeve_bottom, 1.0f};
}

}  // namespace

// Filled in at compile time, so code that runs during static initialisation can read it too. Entry
// 0 is also what `paint_asset_hand` takes for an unknown id, so putting another first changes
// that. The PNG entry has no sleeve positions, and its scale makes it 330 * 3.45 = 1138.5 points
// high at one point per hand unit.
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

// The id must match exactly. The pointer leads into the constant gallery and stays valid; null
// means there is no such entry.
const HandAsset* find_hand_asset(std::string_view id) {
    for (const HandAsset& asset : HAND_GALLERY) {
        if (asset.id == id) return &asset;
    }
    return nullptr;
}

// Gives back the path whether or not the folder and the file could be written, so a failure shows
// only when the picture is rendered from it.
std::filesystem::path write_hand_svg(const HandAsset& asset) {
    const std::filesystem::path folder = foundation::app_data_dir() / "hands";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::path path = folder / std::string(asset.file_name);
    // Compares the contents rather than mere existence: a stale or damaged copy is replaced, while
    // a matching one is not written again on each painting.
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
    // libpng's simplified interface expects the structure zeroed, with the version set, before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // The first call has filled in the size and the file's own format. Overwriting the format asks
    // libpng to convert to four bytes a pixel, and the buffer size on the next line is worked out
    // from it, so this has to come between the two.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return paint::ColorImage::from_rgba_unmultiplied(image.width, image.height, rgba);
}

}  // namespace

// An asset without PNG data gives nothing, which sends `paint_asset_hand` on to the SVG way.
// Textures are kept by asset id; a failed decoding is not remembered and is tried again on the
// next call.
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

namespace {

// The ink of one row of a picture: its first and last pixel with alpha, and
// the alpha-weighted middle, in pixels.
struct RowInk {
    float first = 0.0f;
    // One past the last such pixel, so that last - first is the width of the ink.
    float last = 0.0f;
    float middle = 0.0f;
};

// The edges count pixels of alpha 128 or more, but the middle weighs each pixel by its alpha,
// taken at the pixel's centre. Alphas of 0, 64, 255, 255, 0 give first 2, last 4 and a middle of
// 1626 / 574, about 2.83. A row with no pixel that strong gives nothing.
std::optional<RowInk> row_ink(const paint::ColorImage& image, std::size_t y) {
    constexpr std::uint8_t kInk = 128;
    std::optional<RowInk> ink;
    double weight = 0.0;
    double sum = 0.0;
    for (std::size_t x = 0; x < image.width(); ++x) {
        const std::uint8_t a = image.pixels[y * image.width() + x].a;
        weight += a;
        sum += double(a) * (double(x) + 0.5);
        if (a < kInk) continue;
        if (!ink) ink = RowInk{float(x), float(x), 0.0f};
        ink->last = float(x) + 1.0f;
    }
    // The weight cannot be zero here, because `ink` is set only after a pixel of at least 128 has
    // been added to it.
    if (ink) ink->middle = float(sum / weight);
    return ink;
}

// Finds the forearm's lean by comparing the middle of the lowest row with that of a row an eighth
// of the height above. In a picture 400 wide and 800 high these are rows 799 and 699; a drift of
// 25 pixels between them gives 0.25 * 800 / 400 = 0.5 widths per height.
std::optional<PictureArm> measure_picture_arm(std::span<const std::uint8_t> png) {
    const auto image = decode_png(png);
    // From 20 rows on, h / 8 is at least 2, so the two rows differ and the slope has a divisor
    // that is not zero.
    if (!image || image->width() == 0 || image->height() < 20) return std::nullopt;
    const std::size_t h = image->height();
    const std::size_t low = h - 1;
    const std::size_t high = h - 1 - h / 8;
    const auto bottom = row_ink(*image, low);
    const auto above = row_ink(*image, high);
    if (!bottom || !above) return std::nullopt;
    const float w = float(image->width());
    // Dividing by the picture's width and multiplying by its height turns
    // pixels sideways per pixel down into widths per height.
    const float slope = (bottom->middle - above->middle) / float(low - high) * float(h) / w;
    // The cut is the height at which the last two pixel rows begin, as a fraction;
    // `paint_arm_run_on` stretches the picture from there to its lower edge.
    return PictureArm{bottom->first / w, bottom->last / w, slope, float(h - 2) / float(h)};
}

}  // namespace

std::optional<PictureArm> picture_arm(const HandAsset& asset) {
    if (asset.png.empty()) return std::nullopt;
    // Measured once for each picture of the gallery.
    static const std::array<std::optional<PictureArm>, HAND_GALLERY.size()> arms = [] {
        // Runs on the first call that gets this far and measures the gallery's PNG entries
        // together. Entries without a PNG, and pictures that cannot be measured, stay empty.
        std::array<std::optional<PictureArm>, HAND_GALLERY.size()> out;
        for (std::size_t i = 0; i < HAND_GALLERY.size(); ++i) {
            if (!HAND_GALLERY[i].png.empty()) out[i] = measure_picture_arm(HAND_GALLERY[i].png);
        }
        return out;
    }();
    // Matched by the address of the PNG bytes, not by their contents. An asset from outside the
    // gallery is measured anew on each call.
    for (std::size_t i = 0; i < HAND_GALLERY.size(); ++i) {
        if (HAND_GALLERY[i].png.data() == asset.png.data()) return arms[i];
    }
    return measure_picture_arm(asset.png);
}

// The same movement as `classic_hand_sway` at 0.8 of its size, so at most 0.0336 radians, about
// 1.9 degrees either way.
float picture_hand_sway(float t) { return 0.8f * (0.03f * std::sin(1.7f * t) + 0.012f * std::sin(4.3f * t)); }

namespace {

// A run-on ends this many points past the frame's edge, grown by this factor
// against the sway's turn, and never longer than the last.
constexpr float kRunOnBeyond = 8.0f;
constexpr float kRunOnSway = 1.06f;
constexpr float kLongestRunOn = 40000.0f;

Pos2 rotate_about(Pos2 p, Pos2 pivot, float angle) {
    return pivot + paint::Rot2::from_angle(angle) * (p - pivot);
}

struct PictureSleeveColors {
    Color32 sleeve;
    Color32 cuff;
};

// Uses the sleeve colours of the classic hand, with shirt and hoodie cuffs 18 instead of 20
// hundredths of the way to black: the blue shirt's 74 becomes 60. An empty result leaves out
// sleeve, cuff and the sleeve's shadow.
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

// A short slanted band over the sleeve's start, falling 0.42 for every step sideways as the sleeve
// does. For a right hand, a picture 400 wide and a wrist at 0.93, it runs from 352 to 408 points
// from the picture's left edge and drops 23.5. The extra point above and below makes it stand out
// past the sleeve at the wrist.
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
    // Going left instead of right turned the winding of the corners; reversing them restores it.
    if (style.left_handed) std::reverse(pts.begin(), pts.end());
    return pts;
}

std::vector<Pos2> moved(std::span<const Pos2> pts, Vec2 offset) {
    std::vector<Pos2> out;
    out.reserve(pts.size());
    for (const Pos2& p : pts) out.push_back(p + offset);
    return out;
}

// The forearm of a picture cut off at its lower edge, run on from that edge
// along the arm to beyond the frame: the picture's last rows stretched along
// the arm's slope, tinted as the picture is.
void paint_arm_run_on(paint::Painter& painter, paint::TextureId texture, const paint::Rect& picture, bool mirrored,
                      const PictureArm& arm, Color32 tint, Pos2 pivot, float angle) {
    const paint::Rect& frame = painter.clip_rect();
    const float w = picture.width();
    const float h = picture.height();
    // The measured slope is in widths per height, so it is scaled to the drawn size: 0.5 in a
    // picture 400 by 800 is 0.25 points sideways per point down.
    const float slope = (mirrored ? -arm.slope : arm.slope) * w / h;  // points sideways per point down
    // `near` is the arm's left edge on the screen and `far` its right one, for either hand;
    // mirroring swaps which measured edge supplies which.
    const float near = mirrored ? picture.max.x - arm.right * w : picture.min.x + arm.left * w;
    const float far = mirrored ? picture.max.x - arm.left * w : picture.min.x + arm.right * w;
    // Down to below the frame, or sideways past its edge, whichever is
    // shorter.
    float depth = frame.max.y + kRunOnBeyond - picture.max.y;
    // An arm leaning right is gone once its left edge has passed the frame's right side, so `near`
    // decides; leaning left, it is `far` against the left side.
    if (slope > 0.0f) depth = std::fmin(depth, (frame.max.x + kRunOnBeyond - near) / slope);
    if (slope < 0.0f) depth = std::fmin(depth, (frame.min.x - kRunOnBeyond - far) / slope);
    // Nothing is missing when the picture's lower edge already lies beyond the frame, or when the
    // arm has left it sideways.
    if (!(depth > 0.0f)) return;
    // The depth was found for an arm that is not turned. The factor and the share of the picture's
    // size make up for the sway, which moves a point by less than 0.04 of its distance from the
    // tip.
    depth = std::fmin(depth * kRunOnSway + 0.04f * (w + h), kLongestRunOn);
    const float shift = slope * depth;
    const float v0 = arm.cut;
    const float u0 = mirrored ? 1.0f : 0.0f;
    const float u1 = mirrored ? 0.0f : 1.0f;
    paint::Mesh mesh;
    mesh.texture_id = texture;
    // The quad is as wide as the whole picture, not just the arm, so the texture's columns meet
    // those of the picture at the seam. Only the lower corners are shifted, which leans the
    // stretched rows along the arm.
    const Pos2 corners[4] = {{picture.min.x, picture.max.y}, {picture.max.x, picture.max.y},
                             {picture.max.x + shift, picture.max.y + depth}, {picture.min.x + shift, picture.max.y + depth}};
    const Pos2 uvs[4] = {{u0, v0}, {u1, v0}, {u1, 1.0f}, {u0, 1.0f}};
    for (int i = 0; i < 4; ++i) mesh.vertices.push_back({rotate_about(corners[i], pivot, angle), uvs[i], tint});
    mesh.add_triangle(0, 1, 2);
    mesh.add_triangle(0, 2, 3);
    painter.mesh(std::move(mesh));
}

}  // namespace

// The band starts 0.05 of the width before the wrist and grows taller by a quarter of its height
// at both far corners. Without a frame it is four widths long: for a picture 400 wide and a sleeve
// 150 high, that is 1600 sideways and 672 down, with a far edge 225 high.
std::array<paint::Pos2, 4> picture_sleeve_points(const HandStyle& style, const paint::Rect& picture, float w,
                                                 float h, HandSleeve sleeve, paint::Pos2 pivot, float angle,
                                                 std::optional<paint::Rect> frame) {
    const float y_top = picture.min.y + sleeve.top * h;
    const float y_bottom = picture.min.y + sleeve.bottom * h;
    const float u = style.left_handed ? -1.0f : 1.0f;
    const float wx = style.left_handed ? 1.0f - sleeve.wrist_x : sleeve.wrist_x;
    const float x0 = picture.min.x + wx * w - 0.05f * u * w;
    const float o = 0.25f * (y_bottom - y_top);
    float length = 4.0f * w;
    if (frame) {
        // The band falls 0.42 down for every step sideways: its end leaves
        // the frame across the side edge or the lower one, whichever comes
        // first, and the sway may turn it back by a few hundredths.
        const float sideways = u > 0.0f ? frame->max.x - x0 : x0 - frame->min.x;
        // Solved for the far upper corner, at y_top + 0.42 * length - o, which is the last to pass
        // the lower edge.
        const float down = (frame->max.y - y_top + o) / 0.42f;
        const float needed = (std::fmin(sideways, down) + kRunOnBeyond) * kRunOnSway;
        // The frame can only lengthen the band, never shorten it, and an unbounded frame, whose
        // length is infinite, leaves it at four widths.
        if (needed > length && std::isfinite(needed)) length = std::fmin(needed, kLongestRunOn);
    }
    const float x1 = x0 + length * u;
    const float drop = 0.42f * length;
    std::array<Pos2, 4> pts = {Pos2{x0, y_top}, Pos2{x1, y_top + drop - o}, Pos2{x1, y_bottom + drop + o},
                               Pos2{x0, y_bottom}};
    if (angle != 0.0f) {
        for (Pos2& p : pts) p = rotate_about(p, pivot, angle);
    }
    if (style.left_handed) std::reverse(pts.begin(), pts.end());
    return pts;
}

// For a height of 330, an aspect of 1, an anchor of (0.148, 0.93) and a tip at (500, 400), the
// picture's upper left corner comes to (451.16, 93.1). A left hand takes the anchor from the other
// side and runs the texture's u backwards, so the same point of the drawing still meets the tip.
void draw_hand_image(paint::Painter& painter, paint::TextureId texture, std::array<float, 2> anchor,
                     std::optional<HandSleeve> sleeve, const HandStyle& style, paint::Pos2 tip, float height,
                     float aspect, std::optional<PictureArm> arm) {
    const float w = aspect * height;
    const float fx = style.left_handed ? 1.0f - anchor[0] : anchor[0];
    const float fy = anchor[1];
    const paint::Rect picture = paint::Rect::from_min_size({tip.x - w * fx, tip.y - height * fy}, {w, height});
    const paint::Rect uv = style.left_handed ? paint::Rect::from_min_max({1.0f, 0.0f}, {0.0f, 1.0f})
                                             : paint::Rect::from_min_max({0.0f, 0.0f}, {1.0f, 1.0f});
    const float angle = picture_hand_sway(style.t);
    // Set only when there is a sleeve position and the style is not a bare arm, so testing
    // `colors` is enough before `*sleeve` is used below.
    const auto colors = sleeve ? picture_sleeve_colors(style.sleeve) : std::nullopt;

    if (style.hand_shadow) {
        const Vec2 offset{(style.left_handed ? -0.05f : 0.05f) * height, 0.08f * height};
        if (colors) {
            const auto band =
                picture_sleeve_points(style, picture, w, height, *sleeve, tip, angle, painter.clip_rect());
            painter.convex_polygon(moved(band, offset), Color32::from_black_alpha(40), paint::Stroke{});
        }
        if (arm)
            paint_arm_run_on(painter, texture, picture.translate(offset), style.left_handed, *arm,
                             Color32::from_black_alpha(55), tip + offset, angle);
        // Turning the shifted picture about the shifted tip gives the same as shifting the turned
        // one, so this shadow fits the sleeve's, which is moved after turning.
        paint_rotated_image(painter, texture, picture.translate(offset), uv, Color32::from_black_alpha(55),
                           tip + offset, angle);
    }
    if (arm) paint_arm_run_on(painter, texture, picture, style.left_handed, *arm, Color32::white(), tip, angle);
    if (colors) {
        const auto band = picture_sleeve_points(style, picture, w, height, *sleeve, tip, angle, painter.clip_rect());
        painter.convex_polygon(std::vector<Pos2>(band.begin(), band.end()), colors->sleeve, paint::Stroke{});
        const auto cuff = cuff_points(style, picture, w, height, *sleeve, tip, angle);
        painter.convex_polygon(std::vector<Pos2>(cuff.begin(), cuff.end()), colors->cuff, paint::Stroke{});
    }
    // Comes last so that the hand covers the sleeve's start and the seam of the forearm's
    // continuation.
    paint_rotated_image(painter, texture, picture, uv, Color32::white(), tip, angle);
}

}  // namespace ovrane::render
