#include "service/request_reading.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/unicode.hpp"

namespace ovrane::service {

namespace {

// A chunk-size line (the size and its extensions, with its CRLF) longer
// than this is not one a client writes.
constexpr std::size_t kChunkLineLimit = 4096;

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

HttpResponse malformed_chunks() {
    return make_json_response(400, nlohmann::json{{"error", "The request's chunked body is malformed."}});
}

// The transfer codings named, lower-cased, in order.
std::vector<std::string> transfer_codings(std::string_view value) {
    std::vector<std::string> codings;
    while (!value.empty()) {
        const auto comma = value.find(',');
        const std::string_view coding = trim_blanks(value.substr(0, comma));
        if (!coding.empty()) codings.push_back(foundation::ascii_lowered(coding));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    return codings;
}

// The size a chunk-size line gives (hexadecimal digits, then optional
// ";"-led extensions, which are skipped), or nothing when it is not one.
std::optional<std::uint64_t> chunk_size(std::string_view line) {
    if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    std::uint64_t size = 0;
    std::size_t digits = 0;
    for (; digits < line.size(); ++digits) {
        const char c = line[digits];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (size > (UINT64_MAX >> 4)) return std::nullopt;
        size = size * 16 + digit;
    }
    if (digits == 0) return std::nullopt;
    const std::string_view rest = trim_blanks(line.substr(digits));
    if (!rest.empty() && rest.front() != ';') return std::nullopt;
    return size;
}

HttpResponse cut_short() {
    return make_json_response(400, nlohmann::json{{"error", "The request ended before its body did."}});
}

ReadStep arrived(RequestReading& reading) {
    RequestArrived done{std::move(*reading.request), std::move(reading.held)};
    reading = RequestReading{};
    return done;
}

// Room in the body for `needed` bytes, taken from the service's bound
// first: false when the bound has none left. The room grows by doubling, up
// to the body limit, and is made exactly, so that its share is what it
// takes.
bool make_room(RequestReading& reading, std::uint64_t needed, const HttpLimits& limits) {
    std::string& body = reading.request->body;
    if (needed <= body.capacity()) return true;
    const std::uint64_t room =
        std::min<std::uint64_t>(std::max<std::uint64_t>(needed, 2 * std::uint64_t{body.capacity()}), limits.body_limit);
    if (!reading.held.resize(room, limits.held_bytes_limit)) return false;
    std::string bigger;
    bigger.reserve(static_cast<std::size_t>(room));
    bigger.append(body);
    const std::uint64_t left = body_bytes(body);
    body = std::move(bigger);
    give_back_body_memory(left);
    return true;
}

ReadStep advance_length_body(RequestReading& reading) {
    std::string& body = reading.request->body;
    if (!reading.bytes.empty()) {
        // Bytes beyond the announced length are dropped.
        const std::uint64_t wanted = reading.length - body.size();
        body.append(reading.bytes, 0, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, reading.bytes.size())));
        reading.bytes.clear();
    }
    if (body.size() >= reading.length) return arrived(reading);
    return KeepReading{};
}

ReadStep advance_chunked_body(RequestReading& reading, const HttpLimits& limits) {
    std::string& raw = reading.bytes;
    std::string& body = reading.request->body;
    std::size_t at = 0;
    const auto wait = [&]() -> ReadStep {
        raw.erase(0, at);
        return KeepReading{};
    };
    for (;;) {
        switch (reading.chunk_part) {
            case ChunkPart::Size: {
                // The same limit whether or not the line's end has come:
                // one answer however the bytes are split.
                const auto line_end = raw.find("\r\n", at);
                if (line_end == std::string::npos) {
                    if (raw.size() - at + 1 > kChunkLineLimit) return malformed_chunks();
                    return wait();
                }
                if (line_end - at + 2 > kChunkLineLimit) return malformed_chunks();
                const auto size = chunk_size(std::string_view(raw).substr(at, line_end - at));
                if (!size) return malformed_chunks();
                at = line_end + 2;
                if (*size == 0) {
                    reading.chunk_part = ChunkPart::Trailer;
                    break;
                }
                // Refused as a body announced too long is.
                if (*size > limits.body_limit - std::min<std::uint64_t>(body.size(), limits.body_limit))
                    return CloseUnanswered{};
                if (!make_room(reading, body.size() + *size, limits)) return no_room_for_request();
                reading.chunk_left = *size;
                reading.chunk_part = ChunkPart::Data;
                break;
            }
            case ChunkPart::Data: {
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(reading.chunk_left, raw.size() - at));
                body.append(raw, at, take);
                at += take;
                reading.chunk_left -= take;
                if (reading.chunk_left > 0) return wait();
                reading.chunk_part = ChunkPart::DataEnd;
                break;
            }
            case ChunkPart::DataEnd: {
                if (raw.size() - at >= 1 && raw[at] != '\r') return malformed_chunks();
                if (raw.size() - at >= 2 && raw[at + 1] != '\n') return malformed_chunks();
                if (raw.size() - at < 2) return wait();
                at += 2;
                reading.chunk_part = ChunkPart::Size;
                break;
            }
            case ChunkPart::Trailer: {
                // Trailer fields are read past, not kept: nothing here asks
                // for them, and none may stand in for a header.
                const auto line_end = raw.find("\r\n", at);
                if (line_end == std::string::npos) {
                    if (reading.trailer_bytes + (raw.size() - at) >= limits.head_limit) return CloseUnanswered{};
                    return wait();
                }
                reading.trailer_bytes += line_end + 2 - at;
                if (reading.trailer_bytes >= limits.head_limit) return CloseUnanswered{};
                const bool last = line_end == at;
                at = line_end + 2;
                // Bytes after the body's end are dropped.
                if (last) return arrived(reading);
                break;
            }
        }
    }
}

ReadStep advance_body(RequestReading& reading, const HttpLimits& limits) {
    if (reading.framing == BodyFraming::Chunked) return advance_chunked_body(reading, limits);
    return advance_length_body(reading);
}

}  // namespace

ReadStep take_received(RequestReading& reading, std::string_view received, const HttpLimits& limits) {
    reading.bytes.append(received);
    if (reading.request) return advance_body(reading, limits);

    // The head is measured with its blank line, found or not: one limit
    // however its bytes arrive.
    const auto head_end = reading.bytes.find("\r\n\r\n", reading.searched);
    if (head_end == std::string::npos) {
        if (reading.bytes.size() + 1 > limits.head_limit) return CloseUnanswered{};
        reading.searched = reading.bytes.size() >= 3 ? reading.bytes.size() - 3 : 0;
        return KeepReading{};
    }
    if (head_end + 4 > limits.head_limit) return CloseUnanswered{};
    auto request = parse_request_head(std::string_view(reading.bytes).substr(0, head_end));
    if (!request) return CloseUnanswered{};
    reading.bytes.erase(0, head_end + 4);

    const auto coding = request->headers.find("transfer-encoding");
    const std::vector<std::string> codings =
        coding == request->headers.end() ? std::vector<std::string>{} : transfer_codings(coding->second);
    if (codings.empty()) {
        if (auto it = request->headers.find("content-length"); it != request->headers.end())
            reading.length = content_length_value(it->second);
        if (reading.length > limits.body_limit) return CloseUnanswered{};
    } else if (codings == std::vector<std::string>{"chunked"}) {
        // The chunks say how long the body is; a length beside them is not
        // believed.
        reading.framing = BodyFraming::Chunked;
    } else if (std::ranges::find(codings, "chunked") != codings.end()) {
        return malformed_chunks();
    } else {
        return make_json_response(501, nlohmann::json{{"error", "Only the chunked transfer coding is understood."}});
    }
    reading.request = std::move(*request);
    if (reading.framing == BodyFraming::Length && !make_room(reading, reading.length, limits))
        return no_room_for_request();
    return advance_body(reading, limits);
}

ReadStep take_peer_end(RequestReading& reading) {
    if (!reading.request) return CloseUnanswered{};
    if (reading.framing == BodyFraming::Chunked) return malformed_chunks();
    return cut_short();
}

std::size_t held_bytes(const RequestReading& reading) {
    return reading.bytes.size() + (reading.request ? reading.request->body.size() : 0);
}

bool reading_body(const RequestReading& reading) { return reading.request.has_value(); }

}  // namespace ovrane::service
