#include "service/held_bytes.hpp"

#include <algorithm>

#include <malloc.h>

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

// The parser's buffers, each doubling as it grows (the old and the new one
// held at once), over the longest stretch between two values' starts.
constexpr std::uint64_t kBufferCopies = 5;

bool continues_token(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-';
}

}  // namespace

std::string_view json_message_text(std::string_view body) {
    // A plain loop: this runs over every byte of bodies tens of megabytes long.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t first = 0;
    std::size_t end = body.size();
    while (first < end && blank(body[first])) ++first;
    while (end > first && blank(body[end - 1])) --end;
    return body.substr(first, end - first);
}

std::uint64_t json_parse_bytes(std::string_view text) {
    std::uint64_t bytes = kFixed;
    std::uint64_t longest = 0;  // bytes from one value's start to the next's
    std::size_t value_start = 0;
    bool in_string = false;
    bool escaped = false;
    bool mends_escapes = false;
    std::size_t string_start = 0;
    char before = ' ';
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
            }
            continue;
        }
        const bool starts_value = c == '"' || ((c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n') &&
                                               !continues_token(before));
        before = c;
        if (starts_value) {
            longest = std::max<std::uint64_t>(longest, i - value_start);
            value_start = i;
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
    longest = std::max<std::uint64_t>(longest, text.size() - value_start);
    bytes += kBufferCopies * longest;
    if (mends_escapes) bytes += text.size();
    return bytes;
}

std::uint64_t body_bytes(const std::string& body) {
    return body.capacity() > std::string().capacity() ? body.capacity() : 0;
}

void give_back_body_memory(std::uint64_t bytes) {
    constexpr std::uint64_t kLarge = 1 << 20;
    if (bytes >= kLarge) ::malloc_trim(0);
}

HttpResponse no_room_for_request() {
    return make_json_response(503, nlohmann::json{{"error", "The service has no room for this request now. Try again."}});
}

std::string_view no_room_reply_bytes() {
    static const std::string bytes = response_bytes(no_room_for_request());
    return bytes;
}

}  // namespace ovrane::service
