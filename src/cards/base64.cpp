/*
 * Packs each three bytes into four symbols of six bits and pads the one or two bytes left at the
 * end.
 */
#include "cards/base64.hpp"

#include <cstdint>

namespace ovrane::cards {

std::string base64_encode(std::string_view bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Going through unsigned char keeps bytes from 0x80 up from sign-extending over the bits of
    // their neighbours.
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(ALPHABET[(v >> 18) & 63]);
        out.push_back(ALPHABET[(v >> 12) & 63]);
        out.push_back(ALPHABET[(v >> 6) & 63]);
        out.push_back(ALPHABET[v & 63]);
    }
    std::size_t left = bytes.size() - i;
    // Eight bits fill one symbol and two bits of the next: "M" (77) gives indexes 19 and 16, so
    // "TQ==".
    if (left == 1) {
        std::uint32_t v = byte(i) << 16;
        out.push_back(ALPHABET[(v >> 18) & 63]);
        out.push_back(ALPHABET[(v >> 12) & 63]);
        out += "==";
    } else if (left == 2) {
        std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
        out.push_back(ALPHABET[(v >> 18) & 63]);
        out.push_back(ALPHABET[(v >> 12) & 63]);
        out.push_back(ALPHABET[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

}  // namespace ovrane::cards
