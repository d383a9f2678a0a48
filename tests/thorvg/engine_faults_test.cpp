// Pictures that crash, hang or balloon the vector engine, through the
// process-wide engine as every door uses it: each gives nothing (the empty
// box) within a bounded time, this process lives on, and the next picture
// is drawn as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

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

// One crafted picture on one engine: each case in a process of its own, so
// that a slow engine on a busy machine spends its time limit on one picture,
// not on all of them in turn.
struct FaultCase {
    VectorEngineChoice engine;
    test_support::EngineFault fault;
};

void PrintTo(const FaultCase& one, std::ostream* out) { *out << one.engine.name << " " << one.fault.name; }

std::vector<FaultCase> fault_cases() {
    std::vector<FaultCase> cases;
    for (const VectorEngineChoice& engine : vector_engines())
        for (const test_support::EngineFault& fault : test_support::engine_faults()) cases.push_back({engine, fault});
    return cases;
}

std::string fault_case_name(const ::testing::TestParamInfo<FaultCase>& info) {
    std::string name = info.param.engine.name + "_" + info.param.fault.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class EngineFaultDeathTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EngineFaultDeathTest, APictureThatTakesTheEngineDownGivesNothingAndTheNextOneDraws) {
    ASSERT_TRUE(draw_helper_program()) << "no " << kDrawHelperName << " beside the test program";
    const VectorEngineChoice engine = GetParam().engine;
    const test_support::EngineFault fault = GetParam().fault;
    // What takes each engine down (seen with ThorVG 1.0.7 and our stand-in):
    // those must come back empty, the others may draw what they can.
    const std::set<std::string> downs =
        engine.name == "ThorVG"
            ? std::set<std::string>{"precomp-cycle.json", "precomp-itself.json", "parent-cycle.json", "star.json",
                                    "repeater.json", "nested.json", "fan-out.svg", "arc.svg", "font-face.svg"}
            : std::set<std::string>{"repeater.json", "nested.json"};
    const bool down = downs.contains(fault.name);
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
        const fs::path picture = folder / fault.name;
        write_text(picture, fault.bytes);
        (void)probe_vector_picture(picture);
        const auto drawn = render_vector_frame_or_smaller(picture, 256, 256, 0.0f);
        if (down) checks.check(!drawn, std::string(fault.name) + ": nothing drawn");
        // Given up on once: the next frame costs no second wait or crash.
        const std::uint64_t helpers = draw_helpers_started();
        const auto again = render_vector_frame(picture, 256, 256, 1.0f);
        if (down) {
            checks.check(!again, std::string(fault.name) + ": nothing drawn the second time");
            checks.check(draw_helpers_started() == helpers,
                         std::string(fault.name) + ": the second time is not tried again");
        }
        checks.check(inked(render_vector_frame_or_smaller(sound, 200, 200, 0.0f)),
                     std::string("a sound picture draws after ") + fault.name);
        checks.finish();
    });
}

INSTANTIATE_TEST_SUITE_P(EachEngine, EngineFaultDeathTest, ::testing::ValuesIn(fault_cases()), fault_case_name);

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

// The share of a frame's pixels with any ink.
double ink_share(const std::vector<std::uint8_t>& rgba) {
    std::size_t inked = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) inked += rgba[i] != 0;
    return rgba.empty() ? 0.0 : double(inked) / double(rgba.size() / 4);
}

// A word scaled up far (in a 128-point icon a 32-point letter scaled 4
// times, as Breeze's kwave.svg has it) drawn at one size and then at a
// large one: librsvg's font for it failed for good there, so the picture
// was empty from 1472 pixels up, and every later drawing in that font, at
// any size, in the same process. Each size draws the letter whole, in the
// helper and in this process, and so does another picture in that font
// after it.
TEST_P(EngineFaultsDeathTest, WordsScaledFarDrawAtEverySize) {
    const VectorEngineChoice engine = GetParam();
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        ::setenv(kLibraryVariable, engine.library.c_str(), 1);
        const fs::path folder = fresh_folder("words-scaled-far");
        const fs::path icon = folder / "icon.svg";
        const fs::path other = folder / "other.svg";
        write_text(icon, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128">)svg"
                         R"svg(<g transform="matrix(4,0,0,4,0,0)"><text x="2" y="28" font-size="32" )svg"
                         R"svg(font-family="DejaVu Sans" fill="#555555">K</text></g></svg>)svg");
        write_text(other, R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">)svg"
                          R"svg(<text x="5" y="40" font-size="40" font-family="DejaVu Sans">ab</text></svg>)svg");
        const auto library = thorvg_load_library(engine.library);
        checks.check(library.has_value(), "the engine loads in this process too");
        double first = 0.0;
        for (const std::uint32_t side : {736u, 1472u, 2048u, 736u}) {
            const auto drawn = render_vector_frame_or_smaller(icon, side, side, 0.0f);
            checks.check(drawn && drawn->width == side && drawn->height == side,
                         fmt::format("drawn at {} in the helper", side));
            const double share = drawn ? ink_share(drawn->rgba) : 0.0;
            if (first == 0.0) first = share;
            checks.check(share > 0.05 && std::abs(share - first) < 0.1 * first,
                         fmt::format("the letter whole at {} ({:.3f} of it inked, {:.3f} at first)", side, share,
                                     first));
            if (library) {
                const auto here = render_vector_frame_with(*library, icon, side, side, 0.0f);
                const double here_share = here ? ink_share(*here) : 0.0;
                checks.check(std::abs(here_share - first) < 0.1 * first,
                             fmt::format("the letter whole at {} in this process ({:.3f})", side, here_share));
            }
        }
        const auto after = render_vector_frame(other, 200, 100, 0.0f);
        checks.check(after && ink_share(*after) > 0.05, "another picture in the font draws after it");
        // The real icon, where the system has it.
        const fs::path kwave = "/usr/share/icons/breeze/apps/48/kwave.svg";
        if (fs::exists(kwave)) {
            double small = 0.0;
            for (const std::uint32_t side : {512u, 1472u, 2048u}) {
                const auto drawn = render_vector_frame_or_smaller(kwave, side, side, 0.0f);
                checks.check(drawn && drawn->width == side, fmt::format("kwave.svg drawn at {}", side));
                const double share = drawn ? ink_share(drawn->rgba) : 0.0;
                if (small == 0.0) small = share;
                checks.check(share > 0.3 && std::abs(share - small) < 0.1 * small,
                             fmt::format("kwave.svg whole at {} ({:.3f} of it inked)", side, share));
            }
        }
        checks.finish();
    });
}

INSTANTIATE_TEST_SUITE_P(EachEngine, EngineFaultsDeathTest, ::testing::ValuesIn(vector_engines()), engine_name);

}  // namespace
}  // namespace ovrane::thorvg
