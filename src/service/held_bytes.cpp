#include "service/held_bytes.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace ovrane::service {

bool HeldBytes::resize(std::uint64_t total, std::uint64_t limit) {
    if (!count) {
        bytes = total;
        return true;
    }
    if (total <= bytes) {
        count->fetch_sub(bytes - total);
        bytes = total;
        return true;
    }
    const std::uint64_t more = total - bytes;
    std::uint64_t held = count->load();
    do {
        if (held > limit || more > limit - held) return false;
    } while (!count->compare_exchange_weak(held, held + more));
    bytes = total;
    return true;
}

void HeldBytes::force(std::uint64_t total) {
    if (count) {
        if (total >= bytes) count->fetch_add(total - bytes);
        else count->fetch_sub(bytes - total);
    }
    bytes = total;
}

void HeldBytes::release() noexcept {
    if (count) count->fetch_sub(bytes);
    bytes = 0;
    count.reset();
}

namespace {

// What the library's values cost on a 64-bit build, rounded up to what the
// allocator hands out: a value in its parent, an array's vector with room
// to grow per element, an object's map and a map node per member, a string
// and the heap bytes of one too long to be held inline.
constexpr std::uint64_t kSlot = 32;
constexpr std::uint64_t kContainer = 64;
constexpr std::uint64_t kMember = 112;
constexpr std::uint64_t kString = 48;
constexpr std::uint64_t kInlineString = 15;
constexpr std::uint64_t kFixed = 4096;

}  // namespace

std::uint64_t json_parse_bytes(std::string_view text) {
    std::uint64_t bytes = kFixed;
    std::uint64_t longest = 0;
    bool in_string = false;
    bool escaped = false;
    bool mends_escapes = false;
    std::size_t string_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
                if (c == 'u') mends_escapes = true;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
                const std::uint64_t length = i - string_start;
                bytes += kString + (length > kInlineString ? length + 1 + 16 : 0);
                longest = std::max(longest, length);
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                string_start = i + 1;
                break;
            case '[':
            case '{':
                bytes += kContainer + kSlot;
                break;
            case ':':
                bytes += kMember;
                break;
            case ',':
                bytes += kSlot;
                break;
            default:
                break;
        }
    }
    // A string left open is refused by the parser only once it has read it all.
    if (in_string) longest = std::max<std::uint64_t>(longest, text.size() - string_start);
    bytes += 3 * longest;
    if (mends_escapes) bytes += text.size();
    return bytes;
}

HttpResponse no_room_for_request() {
    return make_json_response(503, nlohmann::json{{"error", "The service has no room for this request now. Try again."}});
}

std::string_view no_room_reply_bytes() {
    static const std::string bytes = response_bytes(no_room_for_request());
    return bytes;
}

}  // namespace ovrane::service
