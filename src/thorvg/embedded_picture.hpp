// Pictures carried inside an SVG or Lottie document as data: addresses. The
// engines draw such a picture only when the address says what it is
// ("data:image/png;base64,..."), so its kind is told from its bytes, never
// taken from a name or from what the document claims.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovrane::thorvg {

// "image/png", "image/jpeg", "image/webp", "image/gif" or "image/svg+xml"
// from the picture's first bytes; nothing for bytes that are none of these.
std::optional<std::string_view> picture_media_type(std::string_view bytes);

// The width and height in pixels a PNG, JPEG, WebP or GIF picture's header
// gives, read without decoding a pixel; nothing for other bytes or a header
// that says no size.
std::optional<std::array<std::uint32_t, 2>> raster_pixel_size(std::string_view bytes);

// The bytes as "data:" + media type + ";base64," + their Base64.
std::string data_address(std::string_view media_type, std::string_view bytes);

// The bytes a data: address carries (Base64 or percent-encoded, blanks in
// Base64 ignored); nothing when it is no data: address or does not decode.
std::optional<std::string> data_address_bytes(std::string_view address);

// The text with each %XX replaced by the byte it stands for.
std::string percent_decoded(std::string_view text);

// A 1 x 1 fully transparent PNG: what stands in for a picture left out
// where a document must still have one.
const std::string& transparent_png();

}  // namespace ovrane::thorvg
