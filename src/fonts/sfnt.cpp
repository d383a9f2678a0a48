/*
 * Recognises a font by its size and first four bytes alone.
 */
#include "fonts/sfnt.hpp"

namespace ovrane::fonts {

bool is_sfnt_font(std::string_view bytes) {
    if (bytes.size() < 13) return false;
    std::string_view tag = bytes.substr(0, 4);
    // The explicit length is needed because the literal begins with a zero byte.
    return tag == std::string_view("\x00\x01\x00\x00", 4) || tag == "OTTO" || tag == "true";
}

}  // namespace ovrane::fonts
