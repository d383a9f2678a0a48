#pragma once
// The wire between the program and its drawing helper (draw_helper.hpp on
// the program's side, src/vector_helper on the helper's): requests on the
// helper's standard input, answers on its standard output, each a head of
// fixed-size fields in this machine's byte order (both ends are the same
// build on the same machine) followed by its bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::thorvg {

// What the helper is asked.
enum class HelperOp : std::uint8_t { Probe = 1, Draw = 2 };

// What the helper said about a picture.
enum class HelperStatus {
    Done,     // drawn (pixels) or probed (facts)
    Refused,  // the engine could not load the picture
    NotKept,  // no picture is kept under that key: send the document
    Broke,    // the helper died, was late or answered nonsense; it is ended
};

// A loaded picture's facts as the engine gives them.
struct HelperFacts {
    float width = 0.0f;
    float height = 0.0f;
    float total_frames = 0.0f;
    float duration = 0.0f;
};

struct HelperAnswer {
    HelperStatus status = HelperStatus::Broke;
    HelperFacts facts{};
    std::vector<std::uint8_t> pixels{};  // width x height x 4, as render_vector_frame gives them
};

// A request's head; the kind's bytes and then the document's (when it has
// one) follow it.
struct HelperRequestHead {
    HelperOp op = HelperOp::Probe;
    std::uint64_t key = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float frame = 0.0f;
    std::uint32_t kind_size = 0;
    bool has_document = false;
    std::uint64_t document_size = 0;
};

inline constexpr std::size_t kHelperRequestHead = 1 + 8 + 4 + 4 + 4 + 4 + 1 + 8;
inline constexpr std::uint32_t kLongestHelperKind = 16;

// The head followed by the kind.
std::string encode_helper_request(const HelperRequestHead& head, std::string_view kind);

// Nothing for a head no request of ours has (an unknown operation, a kind or
// a document too long).
std::optional<HelperRequestHead> decode_helper_request(const char (&raw)[kHelperRequestHead]);

// An answer's head: its status, the facts and how many pixel bytes follow.
struct HelperAnswerHead {
    std::optional<HelperStatus> status{};  // nothing: a status no helper of ours sends
    HelperFacts facts{};
    std::uint64_t pixel_bytes = 0;
};

inline constexpr std::size_t kHelperAnswerHead = 1 + 4 * 4 + 8;

std::string encode_helper_answer(const HelperAnswer& answer);
HelperAnswerHead decode_helper_answer(const char (&raw)[kHelperAnswerHead]);

}  // namespace ovrane::thorvg
