#pragma once
// Bytes from outside (file names, program output) as UTF-8 text.
#include <string>
#include <string_view>

#include "foundation/unicode.hpp"

namespace ovrane::fonts {

// The bytes with every invalid UTF-8 byte replaced by U+FFFD.
inline std::string utf8_lossy(std::string_view bytes) {
    if (foundation::is_valid_utf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 16);
    std::size_t pos = 0;
    while (pos < bytes.size()) foundation::append_utf8(text, foundation::decode_utf8(bytes, pos));
    return text;
}

}  // namespace ovrane::fonts
