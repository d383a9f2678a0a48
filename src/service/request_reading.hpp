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

#include "service/held_bytes.hpp"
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
    HeldBytes held{};                      // the body's share of the service's bound
};

struct KeepReading {};
struct CloseUnanswered {};
struct RequestArrived {
    HttpRequest request{};
    HeldBytes held{};
};
// A response instead: the request can't be read (malformed chunks, a
// transfer coding we don't know, a body cut short) or there is no room for
// its body; it is written and the connection closed once the client has
// finished sending.
using ReadStep = std::variant<KeepReading, RequestArrived, CloseUnanswered, HttpResponse>;

// Takes the bytes just received.
ReadStep take_received(RequestReading& reading, std::string_view received, const HttpLimits& limits);

// The peer has closed its sending side before its request ended: a request
// cut short is never run.
ReadStep take_peer_end(RequestReading& reading);

// The bytes the request has taken in so far.
std::size_t held_bytes(const RequestReading& reading);

bool reading_body(const RequestReading& reading);

}  // namespace ovrane::service
