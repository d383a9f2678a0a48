// A voice and the pictures it names. The review finds where a voice says an
// item's words more than a moment before the item is on screen; the cinematic
// pass paces the items so each appears as it is said, after which the review
// finds nothing of it. Every template and snippet, with clips as long as a
// voice takes to say their lines, names nothing before it is on the board.
#include "director/naming.hpp"
#include "director/preset.hpp"
#include "director/review.hpp"
#include "director/voice_pace.hpp"
#include "director/director_builders.hpp"
#include "model/timing.hpp"
#include "snippets/add_shot.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/snippet_table.hpp"
#include "snippets/templates.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace ovrane::director;
using namespace ovrane::director::testing;

namespace {

std::vector<ReviewFinding> named_early(const ProductionReview& review) {
    std::vector<ReviewFinding> out;
    for (const ReviewFinding& f : review.issues)
        if (f.message.find("'s voice names it.") != std::string::npos) out.push_back(f);
    return out;
}

std::string listed(const std::vector<ReviewFinding>& findings) {
    std::string out;
    for (const ReviewFinding& f : findings) out += "\n  " + f.message;
    return out;
}

Element drawn(float draw, float pause) { return timed(drawing(), 0.0f, draw, pause); }
Element line(std::string words) { return timed(text(std::move(words)), 0.0f, 1.2f, 0.6f); }

const std::string kThreeHabits =
    "Three habits. First: pay yourself first. Second: automate a small transfer. Third: review spending every "
    "Sunday.";

struct Case {
    std::string name;
    Project project;
    // The items the review finds named too early, each with the first of
    // its words the line says.
    std::vector<std::pair<std::size_t, std::string>> early;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    // Three steps, each after a slow drawing, named in a quick line.
    out.push_back({"steps named faster than they are drawn",
                   board({said(line("Three habits"), kThreeHabits, 5.0f), drawn(2.6f, 1.0f), line("1. Pay yourself first"),
                          drawn(2.6f, 1.0f), line("2. Automate a small transfer"), drawn(2.6f, 1.0f),
                          line("3. Review spending every Sunday")}),
                   {{2, "First"}, {4, "automate"}, {6, "review"}}});
    // The same steps over a long voice: they come before they are said,
    // which is no fault, but the pass spreads them over the voice.
    out.push_back({"steps drawn faster than a slow voice names them",
                   board({said(line("Three habits"), kThreeHabits, 16.0f), drawn(0.6f, 0.4f), line("1. Pay yourself first"),
                          drawn(0.6f, 0.4f), line("2. Automate a small transfer"), drawn(0.6f, 0.4f),
                          line("3. Review spending every Sunday")}),
                   {}});
    // A drawing carries the voice; the stages it names come after pictures
    // and arrows.
    out.push_back({"a flow named by its first picture",
                   board({said(drawn(2.6f, 0.6f),
                               "Sunlight hits the leaf, then chlorophyll catches red and blue, then green bounces back "
                               "to your eyes.",
                               6.5f),
                          line("Sunlight hits the leaf"), drawn(2.0f, 0.4f), drawn(2.6f, 0.6f),
                          line("Chlorophyll catches red and blue"), drawn(2.0f, 0.4f), drawn(2.6f, 0.6f),
                          line("Green bounces back to your eyes")}),
                   {{1, "Sunlight"}, {4, "chlorophyll"}, {7, "green"}}});
    // A card named by the heading's voice.
    out.push_back({"a card named before its entrance",
                   board({said(line("The numbers"), "The numbers. Most energy goes into growth and respiration.", 4.0f),
                          drawn(2.6f, 1.2f), drawn(2.6f, 1.2f),
                          timed(card("chart", {{"title", "Energy"}, {"data", "Growth, 45%\nRespiration, 30%"}}), 0.0f,
                                2.0f, 1.2f)}),
                   {{3, "energy"}}});
    // Words said again by the next voice belong to that voice: the first
    // voice ends before the item it would name.
    out.push_back({"a word the next voice says again",
                   board({said(line("Save first"), "Save first, then automate everything.", 2.0f), drawn(2.6f, 1.0f),
                          said(line("Automate everything"), "Automate everything.", 1.5f), drawn(2.0f, 1.0f)}),
                   {}});
    // A voice that names nothing on the board.
    out.push_back({"a voice naming nothing shown",
                   board({said(line("Why leaves are green"), "Have you ever wondered about this?", 3.0f),
                          drawn(2.6f, 1.0f), line("Chlorophyll"), drawn(2.6f, 1.0f)}),
                   {}});
    return out;
}

TEST(DirectorPacing, TheReviewFindsItemsNamedBeforeTheyAppearAndTheCinematicPassPacesThem) {
    for (const CinematicPreset pass : {CinematicPreset::Subtle, CinematicPreset::Bold}) {
        for (Case& c : cases()) {
            SCOPED_TRACE(c.name + (pass == CinematicPreset::Bold ? " bold" : " subtle"));
            const ProductionReview before = review_project(c.project);
            const std::vector<ReviewFinding> early = named_early(before);

            // Each finding names the voice's item and the item, and says how
            // long before its entrance the item is named, as measured from
            // where its first words stand in the line.
            const std::vector<ovrane::model::ElementSlot> slots = ovrane::model::element_slots(c.project.elements);
            const std::vector<ovrane::model::NarrationSlot> voices = ovrane::model::schedule_narration(c.project.elements);
            ASSERT_EQ(early.size(), c.early.size()) << listed(early);
            for (std::size_t k = 0; k < early.size(); ++k) {
                const auto& [item, first_word] = c.early[k];
                const ovrane::model::NarrationSlot* voice = nullptr;
                for (const ovrane::model::NarrationSlot& v : voices)
                    if (v.element_index < item) voice = &v;
                ASSERT_NE(voice, nullptr);
                const std::string& spoken = c.project.elements[voice->element_index].narration->text;
                const float said_at = voice->start + voice->duration * static_cast<float>(spoken.find(first_word)) /
                                                         static_cast<float>(spoken.size());
                const std::string prefix = fmt::format("Item {} appears ", item);
                const ReviewFinding& f = early[k];
                EXPECT_EQ(f.severity, Severity::Medium);
                EXPECT_EQ(f.item, item);
                ASSERT_TRUE(f.message.starts_with(prefix)) << f.message;
                EXPECT_TRUE(f.message.ends_with(fmt::format(" s after Item {}'s voice names it.", voice->element_index)))
                    << f.message;
                EXPECT_NEAR(std::stof(f.message.substr(prefix.size())), slots[item].draw_start - said_at, 0.06f)
                    << f.message;
            }

            Project directed = ovrane::model::clone_project(c.project);
            const std::vector<std::string> lines = apply_cinematic_preset(directed, pass);
            EXPECT_TRUE(named_early(review_project(directed)).empty());
            // The pass says what it moved.
            const bool said_so = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                return l.starts_with("Paced ") && l.ends_with(" item(s) to appear as the voice names them.");
            });
            EXPECT_EQ(said_so, !c.early.empty() || c.name.starts_with("steps drawn faster"));
            // Each named item now appears as it is said, neither late nor
            // long before.
            const std::vector<ovrane::model::ElementSlot> paced = ovrane::model::element_slots(directed.elements);
            for (const NamedItem& n : collect_named_items(directed.elements))
                EXPECT_NEAR(paced[n.item].draw_start, n.said_at, kNamedLeeway) << "item " << n.item;
            // A second pass keeps what the first one set.
            Project again = ovrane::model::clone_project(directed);
            apply_cinematic_preset(again, pass);
            EXPECT_TRUE(ovrane::model::projects_equal(again, directed));
        }
    }
}

// As built, before any direction: the lines the snippets write and the
// timing they give their items agree.
TEST(DirectorPacing, TemplatesAndSnippetsNameNothingBeforeItIsOnTheBoard) {
    namespace sn = ovrane::snippets;
    auto expect_nothing_named_early = [](Project& project, std::string_view what) {
        give_voices(project);
        const std::vector<ReviewFinding> early = named_early(review_project(project));
        EXPECT_TRUE(early.empty()) << what << listed(early);
    };
    for (const VideoShape shape : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square}) {
        for (const sn::TemplateDef& def : sn::TEMPLATES) {
            Project project = sn::testing::empty_project(shape);
            ASSERT_TRUE(sn::build_from_template(project, def.id, {}, sn::testing::measure()).has_value());
            expect_nothing_named_early(project, fmt::format("{} {}", def.id, sn::testing::shape_word(shape)));
        }
        for (const sn::SnippetDef& def : sn::SNIPPETS) {
            Project project = sn::testing::empty_project(shape);
            ASSERT_TRUE(sn::add_snippet_shot(project, def.id, {}, sn::testing::measure()).has_value());
            expect_nothing_named_early(project, fmt::format("{} {}", def.id, sn::testing::shape_word(shape)));
        }
    }
}

}  // namespace
