#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding): fonts embedded in card
// documents as data URLs, and screenshots received from the card browser.
#include <expected>
#include <string>
#include <string_view>

namespace ovrane::foundation {

std::string base64_encode(std::string_view bytes);

// Strict decoding: only the standard alphabet, a length that is a multiple of
// four, "=" only as the last one or two characters, and unused bits of the
// last group zero. Anything else answers a message naming what is wrong.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace ovrane::foundation
