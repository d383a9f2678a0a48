#pragma once
// Vector pictures are loaded and drawn in a helper process, not in ours:
// what a third-party engine does with a file can't be known in advance (a
// crafted picture can crash it, run it for ever or take all memory), and a
// picture must never end or wedge the editor, an agent session or a
// command-line run. The helper is the small program `ovrane-vector-helper`
// beside this one; it loads the same engine library, keeps the pictures it
// was given for their next frames, and runs under a memory limit; every
// answer has a deadline. A helper that dies or is late is ended and the next
// request starts a new one. Without the helper program, pictures are drawn
// in this process as before.
//
// Every call below is made under the engine's lock (engine_slot), which also
// guards the one helper of the process.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "thorvg/engine.hpp"

namespace ovrane::thorvg {

// The helper program's file name.
inline constexpr const char* kDrawHelperName = "ovrane-vector-helper";

// The most address space the helper may take: far above what any real
// picture needs at the largest frame side, far below what a ballooning one
// would take from the machine.
inline constexpr std::uint64_t kDrawHelperMemoryBytes = std::uint64_t(2) << 30;

// How long one answer of the helper may take by default (loading a large
// picture included). A picture whose answer is later counts as one the
// engine fails on.
inline constexpr std::chrono::milliseconds kDrawHelperDeadline{15000};

// The helper program, when there is one: beside this program, or in the
// installed layout's library folder relative to it.
std::optional<std::filesystem::path> draw_helper_program();

// Ends the helper, if one runs, under the engine's lock: the next request
// starts a new one, which gets this process's environment as it is then.
void end_draw_helper();

// Changes the deadline of each answer (for tests of pictures that hang).
void set_draw_helper_deadline(std::chrono::milliseconds deadline);

// How many helpers this process has started: a picture given up on must
// start no new one when asked again.
std::uint64_t draw_helpers_started();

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

// A document (self-contained, as the guard wrote it) and its kind for the
// engine ("svg", "lot" or empty).
struct HelperDocument {
    std::string_view bytes{};
    std::string_view kind{};
};

// Loads the document in the helper and answers its facts; nothing is kept.
HelperAnswer helper_probe(const ThorvgLibrary& library, const HelperDocument& document);

// Draws one frame of the picture kept under `key`; with a document, loads it
// first and keeps it under that key in place of what was kept there.
HelperAnswer helper_draw(const ThorvgLibrary& library, std::uint64_t key, const HelperDocument* document,
                         std::uint32_t width, std::uint32_t height, float frame);

// ---- the helper's side ----

// What the helper is asked.
enum class HelperOp : std::uint8_t { Probe = 1, Draw = 2 };

struct HelperRequest {
    HelperOp op = HelperOp::Probe;
    std::uint64_t key = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float frame = 0.0f;
    std::string kind{};
    std::optional<std::string> document{};
};

// Reads the next request from `fd`; nothing at end of input or on a broken
// request.
std::optional<HelperRequest> read_helper_request(int fd);

// Writes the answer to `fd`; false when the reader has gone. Into a pipe,
// the pixels go as references to the answer's own memory: the answer must
// stay as it is, unchanged and not let go, until the reader has read it all
// (the next request tells so).
bool write_helper_answer(int fd, const HelperAnswer& answer);

// The limits the helper puts on itself before it loads an engine: its
// address space, no core files, SIGPIPE ignored.
void limit_draw_helper();

}  // namespace ovrane::thorvg
