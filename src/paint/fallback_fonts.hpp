#pragma once
// Fonts installed on the computer that draw what the built-in fonts lack:
// Chinese, Japanese and Korean (Debian's fonts-noto-cjk). They are far too
// large to build in, so they are read once per process, the first time a
// character needs them, and shared by every font set.
#include <cstdint>
#include <memory>
#include <vector>

namespace ovrane::paint {

struct FallbackFont {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // The face within a font collection.
    int face_index = 0;
};

// The fallback fonts found, in the order they are tried; empty when none is
// installed (those characters then show the replacement glyph).
const std::vector<FallbackFont>& fallback_fonts();

}  // namespace ovrane::paint
