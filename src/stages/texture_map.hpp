#pragma once
// Textures by key text: the maps of the renderer's texture store.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "paint/texture.hpp"

namespace ovrane::stages {

// Hashes keys as text, so that maps keyed by std::string can be searched with
// a std::string_view without building a string.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

template <class Value>
using KeyMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

// An entry without a texture records that the key was handled and has no
// texture of its own (a file that could not be decoded, a vector picture
// whose frames live elsewhere).
using TextureMap = KeyMap<std::optional<paint::TextureHandle>>;

}  // namespace ovrane::stages
