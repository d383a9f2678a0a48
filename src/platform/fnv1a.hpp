// The 64-bit FNV-1a hash: a fingerprint of bytes (cache keys, file stamps,
// where a temporary was made), not a secret. Each byte is taken in by
// exclusive-or and then multiplied by the prime, modulo 2^64.
#pragma once

#include <cstdint>
#include <string_view>

namespace ovrane::platform {

// The customary starting value.
inline constexpr std::uint64_t kFnv1aOffsetBasis = 14695981039346656037ull;
inline constexpr std::uint64_t kFnv1aPrime = 1099511628211ull;

// The hash of `bytes` continued from `hash`: from the offset basis for the
// bytes alone, from an earlier answer to hash more bytes after those.
constexpr std::uint64_t fnv1a_64(std::string_view bytes, std::uint64_t hash = kFnv1aOffsetBasis) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnv1aPrime;
    }
    return hash;
}

}  // namespace ovrane::platform
