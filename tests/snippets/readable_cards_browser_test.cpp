// The data template's chart card as the real program paints it (the card
// through the headless browser) in the narrow shapes, at the chart's settled
// moment: each line of its legend (the rows of ink under the chart) is at
// least 2.9 % of the frame's height, as the template's texts are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "cli/entry_support.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "scene/decode_picture.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/templates.hpp"
#include "support/test_files.hpp"

namespace ovrane::snippets {
namespace {

namespace fs = std::filesystem;

constexpr float kReadableLine = 0.029f;
constexpr int kInkDifference = 40;

// Heights of the runs of rows where the two pictures differ, top to bottom.
std::vector<std::uint32_t> ink_rows(const scene::DecodedPicture& a, const scene::DecodedPicture& b) {
    std::vector<std::uint32_t> runs;
    std::uint32_t run = 0;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        bool ink = false;
        for (std::uint32_t x = 0; x < a.width && !ink; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 4;
            for (int c = 0; c < 3; ++c) ink = ink || std::abs(int(a.rgba[at + c]) - int(b.rgba[at + c])) > kInkDifference;
        }
        if (ink) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) runs.push_back(run);
    return runs;
}

TEST(ReadableCards, TheDataChartsLegendReadsInTheNarrowShapes) {
    const fs::path work = test_support::scratch_dir("readable-cards");
    for (const model::VideoShape shape : {model::VideoShape::Square, model::VideoShape::Tall}) {
        const std::string what = testing::shape_word(shape);
        model::Project project = testing::empty_project(shape);
        ASSERT_TRUE(build_from_template(project, "data", {}, testing::measure()).has_value()) << what;
        std::size_t chart = project.elements.size();
        for (std::size_t i = 0; i < project.elements.size(); ++i) {
            const auto* web = std::get_if<model::WebKind>(&project.elements[i].kind);
            if (web && web->card.template_key == "chart") chart = i;
        }
        ASSERT_LT(chart, project.elements.size()) << what;
        // Shown finished: capturing every frame of an animated card is slow.
        std::get<model::WebKind>(project.elements[chart].kind).card.animate = false;
        const std::vector<model::ElementSlot> slots = model::element_slots(project.elements);
        const float t = (slots[chart].draw_end + slots[chart].end) / 2.0f;

        model::Project without = model::clone_project(project);
        without.elements[chart].scale *= 1e-4f;
        std::vector<scene::DecodedPicture> pictures;
        for (const auto& [name, p] : {std::pair{"with", &project}, std::pair{"without", &without}}) {
            const fs::path path = work / (what + "-" + name + ".strovel");
            const fs::path still = work / (what + "-" + name + ".png");
            test_support::spit(path, model::write_project_pretty(*p));
            const test::EntryRun run = test::run_ovrane(
                {path.string(), "--still", still.string(), "--preview-at", std::to_string(t), "--quality", "720"});
            ASSERT_EQ(run.code, 0) << what << ": " << run.err;
            auto picture = scene::decode_picture_file(still);
            ASSERT_TRUE(picture.has_value()) << what;
            pictures.push_back(std::move(*picture));
        }
        ASSERT_EQ(pictures[0].width, pictures[1].width);
        ASSERT_EQ(pictures[0].height, pictures[1].height);
        // The card's title lines, the chart itself (the tallest run) and the
        // legend's lines under it.
        const std::vector<std::uint32_t> runs = ink_rows(pictures[0], pictures[1]);
        ASSERT_FALSE(runs.empty()) << what << ": the card shows nothing";
        const auto tallest = std::max_element(runs.begin(), runs.end());
        const std::vector<std::uint32_t> legend(tallest + 1, runs.end());
        ASSERT_GE(legend.size(), 4u) << what << ": the legend's four lines";
        for (const std::uint32_t line : legend) {
            EXPECT_GE(float(line) / float(pictures[0].height), kReadableLine)
                << what << ": a legend line " << line << " of " << pictures[0].height << " px";
        }
    }
}

}  // namespace
}  // namespace ovrane::snippets
