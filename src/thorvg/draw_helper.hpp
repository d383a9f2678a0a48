#pragma once
// Vector pictures are loaded and drawn in a helper process, not in ours:
// what a third-party engine does with a file can't be known in advance (a
// crafted picture can crash it, run it for ever or take all memory), and a
// picture must never end or wedge the editor, an agent session or a
// command-line run. The helper is the small program `ovrane-vector-helper`
// beside this one (src/vector_helper); it loads the same engine library,
// keeps the pictures it was given for their next frames, and runs under a
// bound on its memory; every answer has a deadline. A helper that dies or is
// late is ended and the next request starts a new one (render_vector_frame
// tries a picture once more with a new helper before it gives it up).
// Without the helper program, pictures are drawn in this process as before.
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
#include "thorvg/helper_wire.hpp"

namespace ovrane::thorvg {

// The helper program's file name.
inline constexpr const char* kDrawHelperName = "ovrane-vector-helper";

// How much of a processor's time the helper may spend on one answer by
// default (loading a large picture included); on a busy machine the answer
// may take four times as long in wall-clock time (draw_helper.cpp). A
// picture whose answer is later counts as one the engine fails on.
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

}  // namespace ovrane::thorvg
