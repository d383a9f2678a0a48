// The director and the review agree. What the cinematic pass sets, the review
// does not ask to undo; the pass keeps what the review asks for, so following
// the review and directing again settles; and a second pass changes nothing.
// Shown on every video template, wide and tall, with its narration scripts
// given clips as long as a voice takes to speak them, and on the example
// project.
#include "director/preset.hpp"
#include "director/review.hpp"
#include "director/director_builders.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "platform/fs.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/templates.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ovrane::director {
namespace {

using model::Project;

struct Case {
    std::string name;
    Project project;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall}) {
        for (const snippets::TemplateDef& def : snippets::TEMPLATES) {
            Project project = snippets::testing::empty_project(shape);
            EXPECT_TRUE(snippets::build_from_template(project, def.id, {}, snippets::testing::measure()).has_value());
            testing::give_voices(project);
            out.push_back({fmt::format("{} {}", def.id, snippets::testing::shape_word(shape)), std::move(project)});
        }
    }
    const auto text = platform::read_file(std::string(OVRANE_FIXTURES) + "/../../examples/explainer.strovel");
    EXPECT_TRUE(text.has_value());
    auto example = model::parse_project_json(text.value_or(""));
    EXPECT_TRUE(example.has_value());
    if (example) out.push_back({"example", std::move(*example)});
    return out;
}

// What auto_direct does to a project: the pass, then, when there is no music
// yet, composed music at the composer's tempo (which puts items on its beat),
// quieter under a voice.
void direct(Project& project, CinematicPreset pass) {
    apply_cinematic_preset(project, pass);
    if (project.music) return;
    model::set_music(project, "media/music-calm-1.wav", 72.0f);
    project.music_volume = model::schedule_narration(project.elements).empty() ? 0.6f : 0.35f;
}

bool mentions(const ProductionReview& review, std::string_view words) {
    for (const ReviewFinding& f : review.issues)
        if (f.message.find(words) != std::string::npos) return true;
    return false;
}

// Every finding about an item names it in its message by the number its
// `item` field holds, the index the tools take.
void expect_items_named_by_index(const ProductionReview& review, const std::string& name) {
    for (const ReviewFinding& f : review.issues) {
        const std::size_t at = f.message.find("Item ");
        if (at == std::string::npos) continue;
        ASSERT_TRUE(f.item) << name << ": " << f.message;
        EXPECT_EQ(std::stoul(f.message.substr(at + 5)), *f.item) << name << ": " << f.message;
    }
}

// The old pass at voice pauses: every voiced pause above 0.8 s cut to 0.6 s.
void tighten_voice_pauses(Project& project) {
    for (model::Element& e : project.elements)
        if (e.narration && e.narration->audio && e.pause_secs > 0.8f) e.pause_secs = 0.6f;
}

TEST(DirectorAgreement, TheReviewKeepsWhatThePassSetsAndASecondPassChangesNothing) {
    for (const CinematicPreset pass : {CinematicPreset::Subtle, CinematicPreset::Bold}) {
        for (Case& c : cases()) {
            const std::string name = c.name + (pass == CinematicPreset::Bold ? " bold" : " subtle");
            SCOPED_TRACE(name);
            const ProductionReview before = review_project(c.project);
            expect_items_named_by_index(before, name);

            Project directed = model::clone_project(c.project);
            direct(directed, pass);
            const ProductionReview after = review_project(directed);
            expect_items_named_by_index(after, name);
            // Nothing the pass set is taken for a fault.
            EXPECT_FALSE(mentions(after, "long pauses from older voice fitting"));
            EXPECT_FALSE(mentions(after, "'s voice lasts"));
            EXPECT_FALSE(mentions(after, "pictures wait"));
            EXPECT_FALSE(mentions(after, "past the last picture"));
            EXPECT_FALSE(mentions(after, "'s voice names it"));

            Project again = model::clone_project(directed);
            direct(again, pass);
            EXPECT_TRUE(model::projects_equal(again, directed));
            EXPECT_EQ(review_project(again), after);

            // Pauses cut as the review once asked come back as directed.
            Project tightened = model::clone_project(directed);
            tighten_voice_pauses(tightened);
            direct(tightened, pass);
            EXPECT_TRUE(model::projects_equal(tightened, directed));

            std::printf("%-32s score %3u -> %3u, %4.1f s -> %4.1f s\n", name.c_str(), before.score, after.score,
                        before.length_secs, after.length_secs);
        }
    }
}

}  // namespace
}  // namespace ovrane::director
