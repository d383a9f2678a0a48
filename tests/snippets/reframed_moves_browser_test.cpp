// The explain template made wide and reframed tall by the real program: a
// still from late in every move between two shots shows some of the
// board's drawing, never an empty frame (the moves are timed and checked
// frame by frame on the timeline's camera in reframed_moves_test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/entry_support.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "reframe/reframe.hpp"
#include "scene/decode_picture.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/templates.hpp"
#include "support/test_files.hpp"

namespace ovrane::snippets {
namespace {

namespace fs = std::filesystem;

TEST(ReframedMovesStills, EveryMoveBetweenShotsShowsTheBoard) {
    model::Project wide = testing::empty_project(model::VideoShape::Wide);
    ASSERT_TRUE(build_from_template(wide, "explain", {}, testing::measure()).has_value());
    // Cards are shown still: capturing every frame of an animated card takes
    // the browser many seconds.
    for (model::Element& e : wide.elements) {
        if (auto* web = std::get_if<model::WebKind>(&e.kind)) web->card.animate = false;
    }
    const fs::path work = test_support::scratch_dir("reframed-moves");
    const fs::path project_path = work / "explain.strovel";
    test_support::spit(project_path, model::write_project_pretty(wide));

    const model::Project tall = reframe::reframe_project(wide, model::VideoShape::Tall, testing::measure());
    const std::vector<model::ElementSlot> slots = model::element_slots(tall.elements);
    int stills = 0;
    for (std::size_t i = 1; i < wide.elements.size(); ++i) {
        if (model::cameras_match(*wide.elements[i - 1].camera, *wide.elements[i].camera)) continue;
        // Three quarters through: the narrower view has long left the
        // earlier shot's middle, and the next shot is not drawn yet.
        const float t = slots[i].start + 0.75f * (slots[i].draw_start - slots[i].start);
        const fs::path still = work / ("move-" + std::to_string(i) + ".png");
        const test::EntryRun run = test::run_ovrane({project_path.string(), "--still", still.string(), "--preview-at",
                                                     std::to_string(t), "--shape", "tall", "--quality", "360"});
        ASSERT_EQ(run.code, 0) << run.err;
        const auto picture = scene::decode_picture_file(still);
        ASSERT_TRUE(picture.has_value()) << still;
        EXPECT_GT(testing::share_drawn(*picture), 0.001) << "the move to item " << i << " shows an empty frame at " << t
                                                          << " s (" << still << ")";
        ++stills;
    }
    EXPECT_GE(stills, 3);
}

}  // namespace
}  // namespace ovrane::snippets
