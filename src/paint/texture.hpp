#pragma once
// Images, texture options and the texture manager. The manager does not hold
// pixels for drawing: it hands out ids and records every set and free as a
// change for its consumer (the rasteriser's texture store or the GL view),
// which applies them before drawing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "paint/color.hpp"
#include "paint/geometry.hpp"
#include "paint/mesh.hpp"

namespace ovrane::paint {

// Premultiplied RGBA texels, rows from the top.
struct ColorImage {
    std::array<std::size_t, 2> size{0, 0};  // width, height
    std::vector<Color32> pixels;

    static ColorImage filled(std::size_t width, std::size_t height, Color32 color);
    // From RGBA bytes with straight alpha (as decoders give them); the colour is
    // premultiplied as Color32::from_rgba_unmultiplied does. Missing bytes
    // count as transparent.
    static ColorImage from_rgba_unmultiplied(std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba);
    // From RGBA bytes that are already premultiplied.
    static ColorImage from_rgba_premultiplied(std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba);
    std::size_t width() const { return size[0]; }
    std::size_t height() const { return size[1]; }
};

// The font atlas: one coverage value per texel, the byte c standing for c / 255.
struct FontImage {
    std::array<std::size_t, 2> size{0, 0};
    std::vector<std::uint8_t> coverage;

    std::size_t width() const { return size[0]; }
    std::size_t height() const { return size[1]; }
};

using ImageData = std::variant<ColorImage, FontImage>;
std::array<std::size_t, 2> image_size(const ImageData& image);

enum class TextureFilter : std::uint8_t { Nearest, Linear };
// In the rasteriser's order: 0 clamp, 1 repeat, 2 mirrored repeat.
enum class TextureWrapMode : std::uint8_t { ClampToEdge = 0, Repeat = 1, MirroredRepeat = 2 };

struct TextureOptions {
    TextureFilter magnification = TextureFilter::Linear;
    TextureFilter minification = TextureFilter::Linear;
    TextureWrapMode wrap_mode = TextureWrapMode::ClampToEdge;
    std::optional<TextureFilter> mipmap_mode;

    static constexpr TextureOptions linear() { return {}; }
    static constexpr TextureOptions linear_repeat() {
        return {TextureFilter::Linear, TextureFilter::Linear, TextureWrapMode::Repeat, std::nullopt};
    }
    static constexpr TextureOptions nearest() {
        return {TextureFilter::Nearest, TextureFilter::Nearest, TextureWrapMode::ClampToEdge, std::nullopt};
    }
    bool operator==(const TextureOptions&) const = default;
};

// One texture change: the whole image (pos absent) or a region of it at pos.
struct ImageDelta {
    ImageData image;
    TextureOptions options;
    std::optional<std::array<std::size_t, 2>> pos;

    bool is_whole() const { return !pos.has_value(); }
};

// Changes in the order they happened; a consumer applies the sets, draws, then
// frees.
struct TexturesDelta {
    std::vector<std::pair<TextureId, ImageDelta>> set;
    std::vector<TextureId> free;

    bool is_empty() const { return set.empty() && free.empty(); }
    void append(TexturesDelta other);
};

struct TextureMeta {
    std::string name;
    std::array<std::size_t, 2> size{0, 0};
    TextureOptions options;
};

// Shared by a context and every handle of its textures; usable from any thread.
class TextureManager {
public:
    TextureId alloc(std::string name, ImageData image, TextureOptions options);
    // Records a change of a texture: the whole image (a new size is taken) or
    // a region at delta.pos. Unknown ids are ignored.
    void set(TextureId id, ImageDelta delta);
    void free(TextureId id);
    std::optional<TextureMeta> meta(TextureId id) const;
    std::size_t count() const;
    TexturesDelta take_delta();

    // The font atlas under managed id 0: registered by the context itself.
    void set_font_atlas(ImageDelta delta);

private:
    mutable std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<TextureId, TextureMeta> metas_;
    TexturesDelta delta_;
};

// A handle of a managed texture. Copies share the texture; when the last copy
// goes, the texture is freed.
class TextureHandle {
public:
    TextureHandle() = default;
    TextureHandle(std::shared_ptr<TextureManager> manager, TextureId id);

    bool is_valid() const { return inner_ != nullptr; }
    TextureId id() const;
    // Width and height in texels ({0, 0} once the manager is gone).
    std::array<std::size_t, 2> size() const;
    Vec2 size_vec2() const;
    float aspect_ratio() const;
    std::string name() const;
    // Replaces the image (any size).
    void set(ImageData image, TextureOptions options);
    // Writes a region at pos.
    void set_partial(std::array<std::size_t, 2> pos, ImageData image, TextureOptions options);
    bool operator==(const TextureHandle& o) const { return id() == o.id(); }

private:
    struct Inner {
        std::weak_ptr<TextureManager> manager;
        TextureId id;
        ~Inner();
    };
    std::shared_ptr<Inner> inner_;
};

}  // namespace ovrane::paint
