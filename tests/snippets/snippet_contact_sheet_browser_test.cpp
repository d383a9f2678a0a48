// A contact sheet for people: every snippet built with its examples on an
// empty wide board and painted by the real program at the end of its shot
// (cards, shown still, through the headless browser), one PNG per snippet in the build
// folder's "snippet-sheet".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/entry_support.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "scene/decode_picture.hpp"
#include "snippets/add_shot.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/snippet_table.hpp"
#include "support/test_files.hpp"

namespace ovrane::snippets {
namespace {

namespace fs = std::filesystem;

TEST(SnippetContactSheet, EverySnippetPaintedAtTheEndOfItsShot) {
    const fs::path sheet = fs::path(OVRANE_BINARY_DIR) / "snippet-sheet";
    fs::create_directories(sheet);
    const fs::path work = test_support::scratch_dir("snippet-sheet");
    for (const SnippetDef& def : SNIPPETS) {
        const std::string id(def.id);
        model::Project project = testing::empty_project(model::VideoShape::Wide);
        ASSERT_TRUE(add_snippet_shot(project, id, {}, testing::measure()).has_value()) << id;
        // Cards are shown still, at their final look: capturing every frame of
        // an animated card takes the browser many seconds a card.
        for (model::Element& e : project.elements) {
            if (auto* web = std::get_if<model::WebKind>(&e.kind)) web->card.animate = false;
        }
        const fs::path project_path = work / (id + ".strovel");
        test_support::spit(project_path, model::write_project_pretty(project));
        const float end = model::element_slots(project.elements).back().end;

        const fs::path still = sheet / (id + ".png");
        fs::remove(still);
        const test::EntryRun run = test::run_ovrane({project_path.string(), "--still", still.string(), "--preview-at",
                                                     std::to_string(end - 0.05f), "--quality", "360"});
        ASSERT_EQ(run.code, 0) << id << ": " << run.err;
        const auto picture = scene::decode_picture_file(still);
        ASSERT_TRUE(picture.has_value()) << id;
        EXPECT_EQ(picture->width, 640u) << id;
        EXPECT_EQ(picture->height, 360u) << id;
        EXPECT_GT(testing::share_drawn(*picture), 0.01) << id << " looks blank";
    }
}

}  // namespace
}  // namespace ovrane::snippets
