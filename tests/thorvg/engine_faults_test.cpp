// Pictures that crash, hang or balloon the vector engine, through the
// process-wide engine as every door uses it: each gives nothing (the empty
// box) within a bounded time, this process lives on, and the next picture
// is drawn as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include <fmt/format.h>

#include "support/engine_faults.hpp"
#include "thorvg/draw_helper.hpp"
#include "thorvg/thorvg_support.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::thorvg {
namespace {
using namespace ovrane::thorvg::testing;

bool inked(const std::optional<VectorFrame>& frame) {
    return frame && std::any_of(frame->rgba.begin(), frame->rgba.end(), [](std::uint8_t b) { return b != 0; });
}

class EngineFaultsDeathTest : public ::testing::TestWithParam<VectorEngineChoice> {};

TEST_P(EngineFaultsDeathTest, APictureThatTakesTheEngineDownGivesNothingAndTheNextOneDraws) {
    ASSERT_TRUE(draw_helper_program()) << "no " << kDrawHelperName << " beside the test program";
    const VectorEngineChoice engine = GetParam();
    // What takes each engine down (seen with ThorVG 1.0.7 and our stand-in):
    // those must come back empty, the others may draw what they can.
    const std::set<std::string> downs =
        engine.name == "ThorVG"
            ? std::set<std::string>{"precomp-cycle.json", "precomp-itself.json", "parent-cycle.json", "star.json",
                                    "repeater.json", "nested.json", "fan-out.svg", "arc.svg", "font-face.svg"}
            : std::set<std::string>{"repeater.json", "nested.json"};
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        ::setenv(kLibraryVariable, engine.library.c_str(), 1);
        // A picture that hangs the engine is given up on after this much of
        // the helper's processor time, twice (a second helper tries it too).
        set_draw_helper_deadline(std::chrono::seconds(1));
        const fs::path folder = fresh_folder("engine-faults");
        const fs::path sound = folder / "sound.json";
        write_text(sound, test_support::sound_lottie());
        checks.check(inked(render_vector_frame_or_smaller(sound, 200, 200, 0.0f)), "a sound picture draws first");
        for (const test_support::EngineFault& fault : test_support::engine_faults()) {
            const fs::path picture = folder / fault.name;
            write_text(picture, fault.bytes);
            (void)probe_vector_picture(picture);
            const auto drawn = render_vector_frame_or_smaller(picture, 256, 256, 0.0f);
            if (downs.contains(fault.name)) checks.check(!drawn, std::string(fault.name) + ": nothing drawn");
            // Given up on once: the next frame costs no second wait or crash.
            const std::uint64_t helpers = draw_helpers_started();
            const auto again = render_vector_frame(picture, 256, 256, 1.0f);
            if (downs.contains(fault.name)) {
                checks.check(!again, std::string(fault.name) + ": nothing drawn the second time");
                checks.check(draw_helpers_started() == helpers,
                             std::string(fault.name) + ": the second time is not tried again");
            }
            checks.check(inked(render_vector_frame_or_smaller(sound, 200, 200, 0.0f)),
                         std::string("a sound picture draws after ") + fault.name);
        }
        checks.finish();
    });
}

// Our stand-in (librsvg) draws a pattern through an image of its whole tile:
// this 48-point icon's tile is over 20000 pixels wide from about 900 pixels
// up, an image of more than 1.6 GB, which the helper's bound on its memory
// refuses, and the engine then draws nothing at all (the bound itself is
// tested in helper_bounds_test.cpp). Asked for 2048, the icon comes at the
// largest size found that has ink, not at the first halved one.
TEST(EngineFaultsDeathTest, APictureEmptyAtALargeSizeComesAtTheLargestThatDraws) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        ::setenv(kLibraryVariable, own_library().c_str(), 1);
        const fs::path picture = fresh_folder("empty-when-large") / "icon.svg";
        write_text(picture, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48">)svg"
                            R"svg(<pattern id="p" width="1100" height="1100" patternUnits="userSpaceOnUse">)svg"
                            R"svg(<rect width="1100" height="1100" fill="red"/></pattern>)svg"
                            R"svg(<rect width="48" height="48" fill="url(#p)"/></svg>)svg");
        const auto large = render_vector_frame(picture, 1024, 1024, 0.0f);
        checks.check(large && std::none_of(large->begin(), large->end(), [](std::uint8_t b) { return b != 0; }),
                     "empty at 1024 (else the fixture no longer shows the fault)");
        const auto drawn = render_vector_frame_or_smaller(picture, 2048, 2048, 0.0f);
        checks.check(inked(drawn), "drawn");
        if (drawn) {
            checks.check(drawn->width >= 768 && drawn->width < 1024 && drawn->height == drawn->width,
                         fmt::format("drawn at {}x{}", drawn->width, drawn->height));
            // Red all over, as the picture is.
            checks.check(static_cast<bool>(near(pixel(drawn->rgba, drawn->width, drawn->width / 2, drawn->height / 2),
                                                Rgba{255, 0, 0, 255})),
                         "red in the middle");
        }
        checks.finish();
    });
}

INSTANTIATE_TEST_SUITE_P(EachEngine, EngineFaultsDeathTest, ::testing::ValuesIn(vector_engines()), engine_name);

}  // namespace
}  // namespace ovrane::thorvg
