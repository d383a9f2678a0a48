#pragma once
// One request read from its connection as its bytes arrive, so that no
// thread waits on a client that sends slowly or not at all: the head, then a
// body of the announced length or in chunks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "service/http.hpp"

namespace ovrane::service {

enum class BodyFraming { Length, Chunked };

// Where a chunked body's reading stands.
enum class ChunkPart { Size, Data, DataEnd, Trailer };

struct RequestReading {
    std::string bytes{};                   // received and not yet taken
    std::size_t searched = 0;              // the head's end lies at or after this
    std::optional<HttpRequest> request{};  // once the head has ended; its body grows
    BodyFraming framing = BodyFraming::Length;
    std::uint64_t length = 0;              // the announced length
    ChunkPart chunk_part = ChunkPart::Size;
    std::uint64_t chunk_left = 0;          // bytes of the current chunk still to come
    std::size_t trailer_bytes = 0;
};

struct KeepReading {};
struct CloseUnanswered {};
struct RequestArrived {
    HttpRequest request{};
};
// A response instead: the request can't be read (malformed chunks, a
// transfer coding we don't know); it is written and the connection closed.
using ReadStep = std::variant<KeepReading, RequestArrived, CloseUnanswered, HttpResponse>;

// Takes the bytes just received.
ReadStep take_received(RequestReading& reading, std::string_view received, const HttpLimits& limits);

// The peer has closed its sending side: a body of announced length is
// served with what arrived; anything else is unfinished.
ReadStep take_peer_end(RequestReading& reading);

// The memory the request holds so far.
std::size_t held_bytes(const RequestReading& reading);

bool reading_body(const RequestReading& reading);

}  // namespace ovrane::service
