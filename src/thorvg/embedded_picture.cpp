/*
 * Tells what kind of picture a run of bytes holds, reads raster dimensions from headers, converts
 * between raw bytes and data: addresses, and builds a one-pixel PNG. Kind and size both rest on
 * leading signatures, with SVG recognised by its first element instead. The size readers work on
 * raw offsets, so each checks the length before it reads. Input that doesn't fit comes back as an
 * empty optional rather than an error. The only state kept between calls is the finished
 * transparent PNG.
 */
#include "thorvg/embedded_picture.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include <zlib.h>

#include "foundation/base64.hpp"
#include "foundation/unicode.hpp"

namespace ovrane::thorvg {

namespace {

bool starts_with_no_case(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               // tolower is undefined for negative values other than EOF, and a plain char above
               // 0x7F may be negative, hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// An SVG document: markup whose first element, after any declaration,
// comment or document type, is an svg element (with or without a prefix).
bool looks_like_svg(std::string_view bytes) {
    // A UTF-8 byte order mark would otherwise hide the opening '<' from the test below.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    while (!bytes.empty() && foundation::is_ascii_blank(bytes.front())) bytes.remove_prefix(1);
    if (!bytes.starts_with('<')) return false;
    // The first element may follow a long licence comment.
    const std::string_view head = bytes.substr(0, 64 * 1024);
    for (std::size_t at = head.find('<'); at != std::string_view::npos; at = head.find('<', at + 1)) {
        const std::string_view here = head.substr(at + 1);
        if (here.starts_with('?') || here.starts_with('!')) continue;
        // The name ends at a blank, '>' or '/', so "<svg>", "<svg/>" and "<svg width=..." all give
        // "svg".
        std::size_t end = 0;
        while (end < here.size() && !foundation::is_ascii_blank(here[end]) && here[end] != '>' && here[end] != '/') ++end;
        std::string_view name = here.substr(0, end);
        // Drops a namespace prefix: "svg:svg" becomes "svg".
        if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
        // The first element decides alone, so an HTML page with an svg further in is not taken for
        // SVG. The comparison is case-sensitive, as XML names are.
        return name == "svg";
    }
    return false;
}

// Appends the value high byte first, the order PNG uses: 1 becomes 00 00 00 01.
void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    // A PNG chunk's checksum covers its type and data but not its length, so those two are joined
    // first and the length is written separately.
    std::string body(type);
    body += data;
    out += body;
    put32(out, static_cast<std::uint32_t>(
                   ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// Going through uint8_t stops a byte such as 0x80 from being sign-extended and setting the upper
// bits. None of these readers checks bounds; the caller must know the bytes are there.
std::uint32_t big16(std::string_view b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint8_t(b[at + 1]);
}

std::uint32_t little16(std::string_view b, std::size_t at) {
    return std::uint8_t(b[at]) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}

std::uint32_t little24(std::string_view b, std::size_t at) { return little16(b, at) | (std::uint32_t(std::uint8_t(b[at + 2])) << 16); }

std::uint32_t big32(std::string_view b, std::size_t at) { return (big16(b, at) << 16) | big16(b, at + 2); }

// A JPEG's size is in its first start-of-frame segment, after any number of
// other segments.
std::optional<std::array<std::uint32_t, 2>> jpeg_size(std::string_view b) {
    // Skips the two-byte start-of-image marker that the caller has already matched.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (std::uint8_t(b[at]) != 0xFF) return std::nullopt;
        const std::uint8_t marker = std::uint8_t(b[at + 1]);
        if (marker == 0xFF) {  // fill bytes
            ++at;
            continue;
        }
        // Markers that stand alone, with no length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        const std::uint32_t length = big16(b, at + 2);
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie in the frame range but are not frame headers: C4 holds Huffman tables
        // and CC arithmetic coding settings, while C8 is reserved.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return std::nullopt;
            // After the marker, the length and one precision byte, height comes before width, so
            // the two are swapped to give width first.
            return std::array<std::uint32_t, 2>{big16(b, at + 7), big16(b, at + 5)};
        }
        // The length counts its own two bytes but not the marker's. A segment at 2 with length 16
        // puts the next marker at 20. Lengths below 2 were refused above.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<std::array<std::uint32_t, 2>> webp_size(std::string_view b) {
    // The furthest read below, the three-byte height at 27, ends at byte 29.
    if (b.size() < 30) return std::nullopt;
    const std::string_view chunk = b.substr(12, 4);
    if (chunk == "VP8 ") {
        // A key frame's start code, then 14-bit sides.
        if (b.substr(23, 3) != "\x9D\x01\x2A") return std::nullopt;
        // The top two bits of each field are a scaling hint, not part of the size.
        return std::array<std::uint32_t, 2>{little16(b, 26) & 0x3FFF, little16(b, 28) & 0x3FFF};
    }
    if (chunk == "VP8L") {
        if (std::uint8_t(b[20]) != 0x2F) return std::nullopt;
        // Width and height are packed as 14 bits each, stored less one: 100 x 50 is held as 99 |
        // (49 << 14).
        const std::uint32_t bits = little16(b, 21) | (std::uint32_t(little16(b, 23)) << 16);
        return std::array<std::uint32_t, 2>{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk == "VP8X") return std::array<std::uint32_t, 2>{little24(b, 24) + 1, little24(b, 27) + 1};
    return std::nullopt;
}

}  // namespace

std::optional<std::array<std::uint32_t, 2>> raster_pixel_size(std::string_view b) {
    std::optional<std::array<std::uint32_t, 2>> size;
    if (b.starts_with("\x89PNG\r\n\x1a\n")) {
        // IHDR must be the first chunk: 8 signature bytes, 4 of length and 4 of type put the width
        // at 16 and the height at 20.
        if (b.size() >= 24 && b.substr(12, 4) == "IHDR") size = std::array<std::uint32_t, 2>{big32(b, 16), big32(b, 20)};
    } else if (b.starts_with("\xFF\xD8\xFF")) {
        size = jpeg_size(b);
    } else if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") {
        size = webp_size(b);
    } else if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) {
        if (b.size() >= 10) size = std::array<std::uint32_t, 2>{little16(b, 6), little16(b, 8)};
    }
    // A zero side counts as no size, so callers can divide by either number.
    if (!size || (*size)[0] == 0 || (*size)[1] == 0) return std::nullopt;
    return size;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present and valid; otherwise the '%' is kept as ordinary text. "%2F"
        // gives 2 * 16 + 15 = 47, a slash, while "%zz" and a trailing "%4" pass through unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The views returned point at string literals, so they outlive the bytes passed in.
std::optional<std::string_view> picture_media_type(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
    if (looks_like_svg(bytes)) return "image/svg+xml";
    return std::nullopt;
}

std::string data_address(std::string_view media_type, std::string_view bytes) {
    return "data:" + std::string(media_type) + ";base64," + foundation::base64_encode(bytes);
}

std::optional<std::string> data_address_bytes(std::string_view address) {
    while (!address.empty() && foundation::is_ascii_blank(address.front())) address.remove_prefix(1);
    if (!starts_with_no_case(address, "data:")) return std::nullopt;
    address.remove_prefix(5);
    // The first comma ends the description; later ones belong to the payload, as in unencoded SVG
    // text.
    const std::size_t comma = address.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view meta = address.substr(0, comma);
    while (!meta.empty() && foundation::is_ascii_blank(meta.back())) meta.remove_suffix(1);
    const std::string_view payload = address.substr(comma + 1);
    if (meta.size() < 7 || !starts_with_no_case(meta.substr(meta.size() - 7), ";base64")) return percent_decoded(payload);
    // Base64 in documents is often wrapped, or percent-encoded, and loses
    // its padding.
    std::string text;
    // Percent-decoding comes before blanks are dropped, so a line break written as "%0A" goes too,
    // and "%2B" becomes the '+' that Base64 needs.
    for (char c : percent_decoded(payload))
        if (!foundation::is_ascii_blank(c)) text += c;
    while (text.size() % 4 != 0) text += '=';
    auto decoded = foundation::base64_decode(text);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

const std::string& transparent_png() {
    // Built on the first call and shared afterwards; initialisation of a local static is
    // thread-safe, and the reference stays valid until static objects are destroyed at exit.
    static const std::string png = [] {
        std::string out = "\x89PNG\r\n\x1a\n";
        std::string header;
        put32(header, 1);
        put32(header, 1);
        // The explicit length keeps the zero bytes, at which a plain C string would end.
        header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
        put_chunk(out, "IHDR", header);
        const Bytef row[5] = {0, 0, 0, 0, 0};  // no filter, one clear pixel
        // Ample room: zlib's worst case for five input bytes is far below 64.
        Bytef packed[64];
        uLongf packed_size = sizeof packed;
        (void)::compress(packed, &packed_size, row, sizeof row);
        put_chunk(out, "IDAT", std::string_view(reinterpret_cast<const char*>(packed), packed_size));
        put_chunk(out, "IEND", "");
        return out;
    }();
    return png;
}

}  // namespace ovrane::thorvg
