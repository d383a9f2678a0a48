// When a frame lent to ffmpeg's pipe may be painted over again.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "export/lent_frames.hpp"
#include "platform/fd.hpp"

namespace ovrane::exporting {
namespace {

// Frames are told apart by their first byte.
std::vector<std::uint8_t> frame(std::uint8_t id) { return std::vector<std::uint8_t>(8, id); }

std::vector<int> ids(const std::vector<std::vector<std::uint8_t>>& buffers) {
    std::vector<int> out;
    for (const auto& b : buffers) out.push_back(b.empty() ? -1 : b.front());
    return out;
}

TEST(LentFrames, ABufferIsFreeOnlyOnceMoreThanAPipefulWentInAfterIt) {
    struct Step {
        std::size_t slots;        // taken by the frame lent now
        std::vector<int> freed;   // buffers free again after it
    };
    // A pipe of four slots.
    const std::vector<Step> steps = {
        {3, {}},         // frame 0
        {2, {}},         // frame 1
        {2, {}},         // frame 2: four slots after frame 0, which may still hold its last page
        {1, {0}},        // frame 3: five after frame 0
        {5, {1, 2, 3}},  // frame 4 alone fills more than the pipe
        {0, {}},         // frame 5 took no slot: nothing is freed by it
        {5, {4, 5}},     // frame 6
    };
    LentFrames lent;
    lent.pipe_slots = 4;
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(ids(lent.lend(frame(std::uint8_t(i)), steps[i].slots)), steps[i].freed) << "after frame " << i;
    EXPECT_EQ(lent.loans.size(), 1u);
}

TEST(LentFrames, AnUnknownPipeSizeKeepsEveryBuffer) {
    LentFrames lent;
    for (std::uint8_t i = 0; i < 5; ++i) EXPECT_TRUE(lent.lend(frame(i), 1000).empty());
    EXPECT_EQ(lent.loans.size(), 5u);
}

// The reader sees every frame as it was lent even though each freed buffer is
// scribbled over and painted again at once: with frames smaller and larger
// than the pipe, through a pipe held to a few pages.
TEST(LentFrames, FreedBuffersPaintedOverAtOnceNeverReachTheReader) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    for (const std::size_t frame_bytes : {page * 3 + 123, page * 40 + 7}) {
        auto ends = platform::make_pipe();
        ASSERT_TRUE(ends) << ends.error();
        ASSERT_GT(::fcntl(ends->write.get(), F_SETPIPE_SZ, int(page * 16)), 0);
        constexpr int kFrames = 60;
        auto expected = [&](int k, std::size_t i) { return std::uint8_t((k * 31 + i * 13) % 251); };

        std::size_t wrong = 0;
        std::size_t received = 0;
        std::thread reader([&] {
            // Small reads keep the pipe full most of the time.
            std::vector<char> chunk(1000);
            for (;;) {
                auto got = platform::read_some(ends->read.get(), chunk);
                if (!got || *got == 0) return;
                for (std::size_t j = 0; j < *got; ++j, ++received)
                    if (std::uint8_t(chunk[j]) != expected(int(received / frame_bytes), received % frame_bytes))
                        ++wrong;
            }
        });

        LentFrames lent;
        lent.pipe_slots = platform::pipe_slots(ends->write.get());
        std::deque<std::vector<std::uint8_t>> spare;
        for (int k = 0; k < kFrames; ++k) {
            std::vector<std::uint8_t> pixels;
            if (!spare.empty()) {
                pixels = std::move(spare.front());
                spare.pop_front();
            }
            pixels.resize(frame_bytes);
            for (std::size_t i = 0; i < frame_bytes; ++i) pixels[i] = expected(k, i);
            const platform::PipeLoan loan = platform::lend_to_pipe(ends->write.get(), pixels);
            ASSERT_EQ(loan.error, 0);
            for (std::vector<std::uint8_t>& free : lent.lend(std::move(pixels), loan.slots)) {
                std::fill(free.begin(), free.end(), std::uint8_t(0xEE));
                spare.push_back(std::move(free));
            }
        }
        ends->write.reset();
        reader.join();
        EXPECT_EQ(received, frame_bytes * kFrames) << frame_bytes << "-byte frames";
        EXPECT_EQ(wrong, 0u) << frame_bytes << "-byte frames";
        EXPECT_FALSE(spare.empty()) << "no buffer was ever freed";
    }
}

}  // namespace
}  // namespace ovrane::exporting
