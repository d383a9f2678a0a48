/*
 * Holds frame buffers until later frames have pushed them out of the pipe.
 */
#include "export/lent_frames.hpp"

#include <utility>

namespace ovrane::exporting {

std::vector<std::vector<std::uint8_t>> LentFrames::lend(std::vector<std::uint8_t> pixels, std::size_t slots) {
    for (Loan& loan : loans) loan.slots_after += slots;
    loans.push_back(Loan{std::move(pixels), 0});
    std::vector<std::vector<std::uint8_t>> free;
    // With 16 pipe slots and 10 per frame, the third lend() frees the first.
    while (pipe_slots > 0 && !loans.empty() && loans.front().slots_after > pipe_slots) {
        free.push_back(std::move(loans.front().pixels));
        loans.pop_front();
    }
    return free;
}

}  // namespace ovrane::exporting
