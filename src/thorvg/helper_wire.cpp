/*
 * Turns request and answer heads into bytes and back, field after field with no padding. Nothing
 * on the wire marks where a field starts, so an encoder and its decoder must keep the same order
 * and widths, adding up to kHelperRequestHead (34) or kHelperAnswerHead (25). An encoded request
 * also carries the kind; of the document and the pixels only the sizes are written.
 */
#include "thorvg/helper_wire.hpp"

#include <cstring>
#include <limits>

namespace ovrane::thorvg {

namespace {

template <class T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Copies rather than casts because fields lie unaligned: a request's key starts at offset 1. Moves
// the caller's pointer on, so the order of calls is the layout.
template <class T>
T take(const char*& from) {
    T value;
    std::memcpy(&value, from, sizeof(T));
    from += sizeof(T);
    return value;
}

}  // namespace

std::string encode_helper_request(const HelperRequestHead& head, std::string_view kind) {
    std::string out;
    put<std::uint8_t>(out, static_cast<std::uint8_t>(head.op));
    put<std::uint64_t>(out, head.key);
    put<std::uint32_t>(out, head.width);
    put<std::uint32_t>(out, head.height);
    put<float>(out, head.frame);
    // Taken from the kind itself; head.kind_size isn't read here.
    put<std::uint32_t>(out, static_cast<std::uint32_t>(kind.size()));
    put<std::uint8_t>(out, head.has_document ? 1 : 0);
    put<std::uint64_t>(out, head.has_document ? head.document_size : 0);
    out += kind;
    return out;
}

std::optional<HelperRequestHead> decode_helper_request(const char (&raw)[kHelperRequestHead]) {
    const char* at = raw;
    HelperRequestHead head;
    const auto op = take<std::uint8_t>(at);
    if (op != static_cast<std::uint8_t>(HelperOp::Probe) && op != static_cast<std::uint8_t>(HelperOp::Draw))
        return std::nullopt;
    head.op = static_cast<HelperOp>(op);
    head.key = take<std::uint64_t>(at);
    head.width = take<std::uint32_t>(at);
    head.height = take<std::uint32_t>(at);
    head.frame = take<float>(at);
    head.kind_size = take<std::uint32_t>(at);
    head.has_document = take<std::uint8_t>(at) != 0;
    head.document_size = take<std::uint64_t>(at);
    // A kind of 16 bytes passes, one of 17 doesn't. The engine's load call takes a 32-bit size,
    // which bounds the document.
    if (head.kind_size > kLongestHelperKind || head.document_size > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return head;
}

std::string encode_helper_answer(const HelperAnswer& answer) {
    std::string head;
    // Broke has no number of its own: it goes out as 1 and reads back as Refused.
    const std::uint8_t status = answer.status == HelperStatus::Done      ? 0
                                : answer.status == HelperStatus::NotKept ? 2
                                                                         : 1;
    put<std::uint8_t>(head, status);
    put<float>(head, answer.facts.width);
    put<float>(head, answer.facts.height);
    put<float>(head, answer.facts.total_frames);
    put<float>(head, answer.facts.duration);
    put<std::uint64_t>(head, answer.status == HelperStatus::Done ? answer.pixels.size() : 0);
    return head;
}

HelperAnswerHead decode_helper_answer(const char (&raw)[kHelperAnswerHead]) {
    const char* at = raw;
    HelperAnswerHead head;
    // An unknown number leaves the status empty, yet the other fields are still filled in.
    switch (take<std::uint8_t>(at)) {
        case 0: head.status = HelperStatus::Done; break;
        case 1: head.status = HelperStatus::Refused; break;
        case 2: head.status = HelperStatus::NotKept; break;
        default: break;
    }
    head.facts.width = take<float>(at);
    head.facts.height = take<float>(at);
    head.facts.total_frames = take<float>(at);
    head.facts.duration = take<float>(at);
    head.pixel_bytes = take<std::uint64_t>(at);
    return head;
}

}  // namespace ovrane::thorvg
