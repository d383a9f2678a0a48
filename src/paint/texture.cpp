/*
 * Turns RGBA bytes into premultiplied pictures and keeps the books on textures. Changes made
 * through the manager update a metadata map and queue up in one pending delta, both under the same
 * mutex; take_delta hands that delta over and starts an empty one. A TextureHandle reaches the
 * manager through a weak pointer, so it does not keep the manager alive and answers empty values
 * once it is gone. Copies of a handle share one Inner, whose destructor frees the id when the last
 * copy goes.
 */
#include "paint/texture.hpp"

#include <algorithm>
#include <cstring>

#include "platform/memory.hpp"

namespace ovrane::paint {

namespace {

// premultiplied[a][c]: the colour byte c at straight alpha a in premultiplied form.
const std::vector<std::uint8_t>& premultiply_table() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(256 * 256);
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                // Only the red channel is asked for, since one table serves all three colours. The
                // entry sits at a * 256 + c: alpha 128 and colour 200 are at 32968.
                t[std::size_t(a) * 256 + std::size_t(c)] =
                    Color32::from_rgba_unmultiplied(std::uint8_t(c), 0, 0, std::uint8_t(a)).r;
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

ColorImage ColorImage::filled(std::size_t width, std::size_t height, Color32 color) {
    return {{width, height}, std::vector<Color32>(width * height, color)};
}

ColorImage ColorImage::from_rgba_unmultiplied(std::size_t width, std::size_t height,
                                              std::span<const std::uint8_t> rgba) {
    static_assert(sizeof(Color32) == 4, "pixels are copied as their four bytes");
    const auto& t = premultiply_table();
    ColorImage img{{width, height}, {}};
    platform::resize_in_bulk(img.pixels, width * height);
    const std::size_t n = std::min(width * height, rgba.size() / 4);
    const std::uint8_t* in = rgba.data();
    Color32* out = img.pixels.data();
    auto premultiply = [&t](const std::uint8_t* p) {
        const std::size_t row = std::size_t(p[3]) * 256;
        return Color32{t[row + p[0]], t[row + p[1]], t[row + p[2]], p[3]};
    };
    std::size_t i = 0;
    // Pictures and cards are mostly opaque, where premultiplying changes
    // nothing, or wholly clear (a card around its box): four such pixels
    // are copied as they are, or cleared.
    for (; i + 4 <= n; i += 4) {
        const std::uint8_t* p = in + i * 4;
        // The AND of four alphas is 255 only if each is 255, the OR is 0 only if each is 0. Alphas
        // 255, 255, 254, 255 give 254 and 255, so that group goes pixel by pixel.
        if ((p[3] & p[7] & p[11] & p[15]) == 255) {
            std::memcpy(out + i, p, 16);
        } else if ((p[3] | p[7] | p[11] | p[15]) == 0) {
            std::fill_n(out + i, 4, Color32::transparent());
        } else {
            for (std::size_t k = 0; k < 4; ++k) out[i + k] = premultiply(p + 4 * k);
        }
    }
    for (; i < n; ++i) out[i] = premultiply(in + i * 4);
    return img;  // past the end of short input the picture stays clear, as made
}

ColorImage ColorImage::from_rgba_premultiplied(std::size_t width, std::size_t height,
                                               std::span<const std::uint8_t> rgba) {
    ColorImage img{{width, height}, std::vector<Color32>(width * height)};
    std::size_t n = std::min(img.pixels.size(), rgba.size() / 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = rgba.data() + i * 4;
        img.pixels[i] = {p[0], p[1], p[2], p[3]};
    }
    return img;
}

std::array<std::size_t, 2> image_size(const ImageData& image) {
    return std::visit([](const auto& img) { return img.size; }, image);
}

void TexturesDelta::append(TexturesDelta other) {
    // The other's changes go behind the ones already here, so of two images for one id the later
    // still wins.
    for (auto& s : other.set) set.push_back(std::move(s));
    free.insert(free.end(), other.free.begin(), other.free.end());
}

TextureId TextureManager::alloc(std::string name, ImageData image, TextureOptions options) {
    std::lock_guard lock(mutex_);
    TextureId id = TextureId::managed(next_id_++);
    metas_[id] = {std::move(name), image_size(image), options};
    delta_.set.push_back({id, ImageDelta{std::move(image), options, std::nullopt}});
    return id;
}

void TextureManager::set(TextureId id, ImageDelta delta) {
    std::lock_guard lock(mutex_);
    auto it = metas_.find(id);
    if (it == metas_.end()) return;
    // A region leaves the recorded size alone. The size must be read before delta is moved into
    // the queue below.
    if (delta.is_whole()) it->second.size = image_size(delta.image);
    it->second.options = delta.options;
    delta_.set.push_back({id, std::move(delta)});
}

void TextureManager::set_font_atlas(ImageDelta delta) {
    std::lock_guard lock(mutex_);
    // operator[] creates the entry on the first call, where set would ignore an unknown id.
    TextureMeta& meta = metas_[TextureId::font()];
    if (meta.name.empty()) meta.name = "font-atlas";
    if (delta.is_whole()) meta.size = image_size(delta.image);
    meta.options = delta.options;
    delta_.set.push_back({TextureId::font(), std::move(delta)});
}

void TextureManager::free(TextureId id) {
    std::lock_guard lock(mutex_);
    // Only the call that removes the entry queues a free, so an unknown id or a repeated free does
    // not reach the consumer.
    if (metas_.erase(id) == 0) return;
    delta_.free.push_back(id);
}

std::optional<TextureMeta> TextureManager::meta(TextureId id) const {
    std::lock_guard lock(mutex_);
    auto it = metas_.find(id);
    if (it == metas_.end()) return std::nullopt;
    return it->second;
}

std::size_t TextureManager::count() const {
    std::lock_guard lock(mutex_);
    return metas_.size();
}

TexturesDelta TextureManager::take_delta() {
    std::lock_guard lock(mutex_);
    // Leaves an empty delta behind, so each change is handed out once and the caller must keep it
    // until it is applied.
    return std::exchange(delta_, {});
}

// Takes over the freeing of an id already allocated by manager. Further handles must be copies of
// this one: a second one built from the same id has its own Inner and would free the texture while
// the first still uses it.
TextureHandle::TextureHandle(std::shared_ptr<TextureManager> manager, TextureId id)
    : inner_(new Inner{std::move(manager), id}) {}

TextureHandle::Inner::~Inner() {
    if (auto m = manager.lock()) m->free(id);
}

TextureId TextureHandle::id() const { return inner_ ? inner_->id : TextureId{}; }

std::array<std::size_t, 2> TextureHandle::size() const {
    if (!inner_) return {0, 0};
    if (auto m = inner_->manager.lock()) {
        if (auto meta = m->meta(inner_->id)) return meta->size;
    }
    return {0, 0};
}

Vec2 TextureHandle::size_vec2() const {
    auto s = size();
    return {float(s[0]), float(s[1])};
}

float TextureHandle::aspect_ratio() const {
    auto s = size();
    // The height counts as at least 1, so an empty handle's {0, 0} gives 0 rather than a division
    // by zero.
    return float(s[0]) / float(std::max<std::size_t>(s[1], 1));
}

std::string TextureHandle::name() const {
    if (!inner_) return {};
    if (auto m = inner_->manager.lock()) {
        if (auto meta = m->meta(inner_->id)) return meta->name;
    }
    return {};
}

void TextureHandle::set(ImageData image, TextureOptions options) {
    if (!inner_) return;
    if (auto m = inner_->manager.lock()) m->set(inner_->id, ImageDelta{std::move(image), options, std::nullopt});
}

void TextureHandle::set_partial(std::array<std::size_t, 2> pos, ImageData image, TextureOptions options) {
    if (!inner_) return;
    if (auto m = inner_->manager.lock()) m->set(inner_->id, ImageDelta{std::move(image), options, pos});
}

}  // namespace ovrane::paint
