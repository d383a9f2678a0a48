#pragma once
// The bytes the service holds for requests, counted against one bound: their
// bodies while they arrive and wait for a worker, the values parsed from
// them and their answers while they are made and written. A request that
// doesn't fit is answered 503 rather than taken in. Heads are not counted:
// the head limit and the connection limit bound them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "service/http.hpp"

namespace ovrane::service {

using HeldBytesCount = std::shared_ptr<std::atomic<std::uint64_t>>;

// The share of the count one request holds, given back when it is dropped.
// One that counts into nothing (made without a count) always fits.
struct HeldBytes {
    HeldBytesCount count{};
    std::uint64_t bytes = 0;

    HeldBytes() = default;
    explicit HeldBytes(HeldBytesCount shared) : count(std::move(shared)) {}
    HeldBytes(HeldBytes&& other) noexcept : count(std::move(other.count)), bytes(std::exchange(other.bytes, 0)) {}
    HeldBytes& operator=(HeldBytes&& other) noexcept {
        if (this != &other) {
            release();
            count = std::move(other.count);
            bytes = std::exchange(other.bytes, 0);
        }
        return *this;
    }
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;
    ~HeldBytes() { release(); }

    // Holds `total` bytes from now on, unless that would take the count past
    // `limit`: false then, and the share is as it was. Shrinking always fits.
    bool resize(std::uint64_t total, std::uint64_t limit);
    // Holds `total` bytes however far past the limit that takes the count:
    // for what is already made, such as an answer.
    void force(std::uint64_t total);
    void release() noexcept;
};

// The body without the JSON blanks around its value. Parsing keeps every
// byte it skips until the next value begins, so a body padded with
// megabytes of blanks is parsed without them.
std::string_view json_message_text(std::string_view body);

// The most that parsing the JSON text takes while its value is held: the
// value's nodes, members, array slots (with room to grow) and strings, and
// the parser's two buffers, which hold (and, growing, copy) the bytes from
// one value's start to the next's, and a copy of the text when it has \u
// escapes to mend. Found by one pass over the text, without parsing it.
std::uint64_t json_parse_bytes(std::string_view text);

// The heap bytes a body's string takes (none while it is held inline).
std::uint64_t body_bytes(const std::string& body);

// After a large body is let go: the allocator keeps the memory of blocks
// it hands out from its heap, and gives it back to the system now.
void give_back_body_memory(std::uint64_t bytes);

// The answer to a request there is no room for now.
HttpResponse no_room_for_request();
// Its bytes on the wire, made once before they are needed: for when memory
// has already run out.
std::string_view no_room_reply_bytes();

}  // namespace ovrane::service
