#pragma once
// Frames whose memory ffmpeg's pipe may still be reading. Lending the pipe a
// frame's pages saves copying every frame into the kernel, but the buffer
// must not be painted again until the reader has copied it out.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace ovrane::exporting {

struct LentFrames {
    // How many slots (pages) the pipe holds at most; 0 when unknown, which
    // keeps every buffer until the pipe is closed.
    std::size_t pipe_slots = 0;

    struct Loan {
        std::vector<std::uint8_t> pixels;
        std::size_t slots_after = 0;  // slots filled since this frame went in
    };
    std::deque<Loan> loans;

    // Records a frame whose bytes just took `slots` slots of the pipe, and
    // answers the buffers of earlier frames that are free again, oldest
    // first. A pipe is first in, first out and never holds more than
    // pipe_slots slots, so once more than that many have gone in after a
    // frame, none of its pages can still be in the pipe.
    std::vector<std::vector<std::uint8_t>> lend(std::vector<std::uint8_t> pixels, std::size_t slots);
};

}  // namespace ovrane::exporting
