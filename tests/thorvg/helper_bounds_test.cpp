// The bounds on the drawing helper, on every engine: a helper that spins,
// stalls, balloons, answers too much or dies is ended and started again, the
// picture is tried once more and then given up on for the call (said by
// given_up_since), and a later call tries it again. The helper acts the
// fault out itself (its test variable), so each bound is seen to hold
// whatever the engine does with real pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "support/engine_faults.hpp"
#include "thorvg/draw_helper.hpp"
#include "thorvg/thorvg_support.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::thorvg {
namespace {
using namespace ovrane::thorvg::testing;

constexpr const char* kFaultVariable = "OVRANE_HELPER_TEST_FAULT";

bool inked(const std::optional<std::vector<std::uint8_t>>& pixels) {
    return pixels && std::any_of(pixels->begin(), pixels->end(), [](std::uint8_t b) { return b != 0; });
}

class HelperBoundsDeathTest : public ::testing::TestWithParam<VectorEngineChoice> {};

// Each fault, every time: the picture comes back as nothing after a second
// helper has tried it, is given up on in this call without a third try, and
// is drawn by the next call once the fault is gone.
TEST_P(HelperBoundsDeathTest, AFaultyHelperIsTriedTwiceThenThePictureIsGivenUpUntilTheNextCall) {
    ASSERT_TRUE(draw_helper_program()) << "no " << kDrawHelperName << " beside the test program";
    const VectorEngineChoice engine = GetParam();
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        ::setenv(kLibraryVariable, engine.library.c_str(), 1);
        // Processor time for a spinning helper; four times as long in all for
        // one that stalls.
        set_draw_helper_deadline(std::chrono::milliseconds(500));
        const fs::path folder = fresh_folder("helper-bounds");
        const fs::path picture = folder / "sound.json";
        write_text(picture, test_support::sound_lottie());
        checks.check(inked(render_vector_frame(picture, 200, 200, 0.0f)), "drawn before any fault");
        // spin: the deadline in processor time; stall: the deadline in
        // wall-clock time; balloon: the bound on memory; oversize: the check
        // of the answer's size; die: a helper that ends.
        for (const char* fault : {"spin", "stall", "balloon", "oversize", "die"}) {
            const std::string what(fault);
            ::setenv(kFaultVariable, fault, 1);
            end_draw_helper();  // the next helper reads the variable
            const VectorCall call = begin_vector_call();
            const std::uint64_t before = draw_helpers_started();
            // Another size: a frame the helper must draw.
            checks.check(!render_vector_frame(picture, 210, 210, 0.0f), what + ": nothing drawn");
            checks.equal(draw_helpers_started() - before, std::uint64_t{2}, what + ": helpers started");
            checks.check(given_up_since(call, picture), what + ": given up on");
            ::unsetenv(kFaultVariable);
            end_draw_helper();
            // The rest of the call costs no more waits or crashes.
            checks.check(!render_vector_frame(picture, 220, 220, 0.0f), what + ": still nothing in the same call");
            checks.equal(draw_helpers_started() - before, std::uint64_t{2}, what + ": no third helper");
            const VectorCall later = begin_vector_call();
            checks.check(inked(render_vector_frame(picture, 230, 230, 0.0f)), what + ": drawn by a later call");
            checks.check(!given_up_since(later, picture), what + ": not given up on by the later call");
        }
        checks.finish();
    });
}

// A fault of the first helper only (a kill from outside, a load that left it
// too little time): the second helper draws the picture, and nothing is
// given up on.
TEST_P(HelperBoundsDeathTest, AHelperThatFailsOnceIsStartedAgainAndThePictureDrawn) {
    ASSERT_TRUE(draw_helper_program()) << "no " << kDrawHelperName << " beside the test program";
    const VectorEngineChoice engine = GetParam();
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        ::setenv(kLibraryVariable, engine.library.c_str(), 1);
        set_draw_helper_deadline(std::chrono::milliseconds(500));
        const fs::path folder = fresh_folder("helper-once");
        const fs::path picture = folder / "sound.json";
        write_text(picture, test_support::sound_lottie());
        checks.check(inked(render_vector_frame(picture, 200, 200, 0.0f)), "drawn before any fault");
        for (const char* fault : {"spin", "stall", "die"}) {
            const std::string what(fault);
            const fs::path once = folder / (what + ".once");
            ::setenv(kFaultVariable, fmt::format("{}:{}", fault, once.string()).c_str(), 1);
            end_draw_helper();
            const VectorCall call = begin_vector_call();
            const std::uint64_t before = draw_helpers_started();
            checks.check(inked(render_vector_frame(picture, 210, 210, 0.0f)), what + ": drawn by the second helper");
            checks.equal(draw_helpers_started() - before, std::uint64_t{2}, what + ": helpers started");
            checks.check(!given_up_since(call, picture), what + ": not given up on");
            ::unsetenv(kFaultVariable);
        }
        checks.finish();
    });
}

INSTANTIATE_TEST_SUITE_P(EachEngine, HelperBoundsDeathTest, ::testing::ValuesIn(vector_engines()), engine_name);

}  // namespace
}  // namespace ovrane::thorvg
