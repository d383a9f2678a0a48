/*
 * Converts between bytes and padded Base64 text, 24 bits at a time: three bytes on one side, four
 * 6-bit characters on the other. Both directions use the same alphabet, the decoder through a
 * reverse table built from it at compile time. Empty input gives empty output either way.
 */
#include "foundation/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace ovrane::foundation {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_values() {
    std::array<std::uint8_t, 256> values{};
    for (auto& v : values) v = kInvalid;
    // Bytes outside the alphabet keep kInvalid, which can't be mistaken for a value, as those end
    // at 63. "=" is among them.
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
    return values;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

std::string bad_character(std::string_view text, std::size_t at) {
    const unsigned code = static_cast<unsigned char>(text[at]);
    return fmt::format("Invalid Base64 character {} at offset {}.", code, at);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Going through unsigned char stops a negative char from being sign-extended over the other
    // bytes of the group.
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu".
        std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    std::size_t left = bytes.size() - i;
    if (left == 1) {
        // The missing bytes count as zero bits: "M" gives 19 and 16, so "TQ==".
        std::uint32_t v = byte(i) << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (left == 2) {
        std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

// Stops at the first error and returns no partial output. "TQ==" decodes to "M", but "TR==" leaves
// 0x1000 in the unused bits and is refused at offset 1, its last character before the padding.
std::expected<std::string, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected(fmt::format("Invalid Base64 length {}.", text.size()));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        // Padding may stand only in the last two places of the last group.
        std::size_t padding = 0;
        if (last) {
            // An "=" not counted here is looked up like any character and refused, as in "ab=c" at
            // offset 2.
            if (text[group + 3] == '=') padding = text[group + 2] == '=' ? 2 : 1;
        }
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = group + k;
            if (k >= 4 - padding) {
                // Padded places still shift in six zero bits, so the first byte sits at bits 16 to
                // 23 whatever the padding.
                v <<= 6;
                continue;
            }
            const std::uint8_t value = kValues[static_cast<unsigned char>(text[at])];
            if (value == kInvalid) return std::unexpected(bad_character(text, at));
            v = (v << 6) | value;
        }
        // The bits that the padding leaves over must be zero, so that every
        // byte sequence has exactly one text.
        if ((padding == 1 && (v & 0xff) != 0) || (padding == 2 && (v & 0xffff) != 0))
            return std::unexpected(fmt::format("Invalid Base64 ending at offset {}.", group + 3 - padding));
        // One byte is written for two padding characters, two for one, three for none: "TWE="
        // gives 0x4D6100 and yields "Ma".
        out.push_back(static_cast<char>((v >> 16) & 0xff));
        if (padding < 2) out.push_back(static_cast<char>((v >> 8) & 0xff));
        if (padding < 1) out.push_back(static_cast<char>(v & 0xff));
    }
    return out;
}

}  // namespace ovrane::foundation
