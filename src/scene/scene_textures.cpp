/*
 * Folds the keys and texture ids of four texture maps and the board grain into one 64-bit number,
 * without changing the store.
 */
#include "scene/scene_textures.hpp"

#include <functional>

namespace ovrane::scene {
namespace {

// Every step can be undone, so two different inputs never give the same result; 0 stays 0.
std::uint64_t mixed(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

std::uint64_t entry_hash(std::string_view key, const std::optional<paint::TextureHandle>& texture) {
    // An absent texture and an invalid one both count as id 0; the key still adds to the sum.
    const std::uint64_t id = texture && texture->is_valid() ? texture->id().value : 0;
    return mixed(std::hash<std::string_view>{}(key) ^ mixed(id + 1));
}

// Maps are unordered: entries are summed, so the order they are visited in
// does not matter.
std::uint64_t map_hash(const TextureMap& map, std::uint64_t seed) {
    std::uint64_t h = mixed(seed + map.size());
    for (const auto& [key, texture] : map) h += entry_hash(key, texture);
    return h;
}

}  // namespace

std::uint64_t textures_fingerprint(const SceneTextures& textures) {
    // Mixed a different number of times per map, so equal sums don't cancel under XOR.
    std::uint64_t h = map_hash(textures.pictures, 1) ^ mixed(map_hash(textures.vector_frames, 2)) ^
                      mixed(mixed(map_hash(textures.card_frames, 3)));
    std::uint64_t hands = mixed(textures.gallery_hands.size() + 4);
    for (const auto& [key, texture] : textures.gallery_hands) hands += entry_hash(key, texture);
    h ^= mixed(hands + 5);
    h ^= mixed(entry_hash("grain", textures.board_grain) + 6);
    return h;
}

}  // namespace ovrane::scene
