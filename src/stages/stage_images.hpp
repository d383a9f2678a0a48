#pragma once
// The images of painting a picture in stages: a one-colour silhouette (mask),
// a pencil sketch and a grey version, derived once from the picture and kept
// as textures beside it under the picture's key + "#mask", "#sketch" and
// "#gray".
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "paint/context.hpp"
#include "stages/rgba_picture.hpp"
#include "stages/texture_map.hpp"

namespace ovrane::stages {

// The stage images' longer side is at most this many pixels.
inline constexpr std::uint32_t STAGE_MAX_SIDE = 1024;
// The sketch's pencil colour.
inline constexpr std::array<std::uint8_t, 3> SKETCH_INK{30, 30, 34};
// The stage names, in the order they are uploaded.
inline constexpr std::array<std::string_view, 3> STAGE_NAMES{"mask", "sketch", "gray"};

// key + "#" + stage.
std::string stage_key(std::string_view key, std::string_view stage);

// The size of the stage images of a w × h picture: both sides scaled by
// min(1, 1024 / longer side) and cut to whole pixels, at least 1.
std::array<std::uint32_t, 2> stage_size(std::uint32_t width, std::uint32_t height);

// The picture resized to its stage size with a triangle filter that widens
// with the reduction; a picture that already fits comes back unchanged.
RgbaPicture reduce_for_stages(const RgbaPicture& picture);

// The Sobel gradient magnitude of a grey image (one value per pixel, rows
// from the top) at (x, y); pixels beyond the border repeat the edge.
float sobel_magnitude(std::span<const float> values, std::uint32_t width, std::uint32_t height, std::uint32_t x,
                      std::uint32_t y);

struct StageImages {
    RgbaPicture mask;    // white with the picture's alpha
    RgbaPicture sketch;  // ink where the picture is dark or has edges
    RgbaPicture gray;    // the picture's luma with its alpha
};

// The three stage images of a picture, at its stage size.
StageImages derive_stage_images(const RgbaPicture& picture);

// Stores the picture's stage images in `pictures` as textures of `ctx`, and
// under `key` itself the picture at full size when `store_picture` is set
// (else an empty entry). Without a picture (or with a malformed one) only the
// empty entry under `key` is stored. Entries stored before under these keys
// are replaced, which frees their textures.
void make_stage_images(TextureMap& pictures, paint::PaintContext& ctx, std::string_view key,
                       const std::optional<RgbaPicture>& picture, bool store_picture);

// A decoded picture with its stage images, when it was well formed: made once
// and stored as textures by each painter that shows it.
struct PictureLook {
    std::optional<RgbaPicture> picture;
    std::optional<StageImages> stages;
};
PictureLook derive_picture_look(std::optional<RgbaPicture> picture);
// What make_stage_images stores, from a look derived before.
void store_picture_look(TextureMap& pictures, paint::PaintContext& ctx, std::string_view key,
                        const PictureLook& look, bool store_picture);

}  // namespace ovrane::stages
