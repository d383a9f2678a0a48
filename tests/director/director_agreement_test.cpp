// The director and the review agree. What the cinematic pass sets, the review
// does not ask to undo; the pass keeps what the review asks for, so following
// the review and directing again settles; and a second pass changes nothing.
// Shown on every video template, wide and tall, with its narration scripts
// given clips as long as a voice takes to speak them, and on the example
// project. On small projects whose voice runs ahead of its items: every fix
// the review offers takes its finding away, and pacing keeps words in view
// for as long as they take to read.
#include "director/naming.hpp"
#include "director/preset.hpp"
#include "director/voice_pace.hpp"
#include "director/review.hpp"
#include "director/director_builders.hpp"
#include "foundation/unicode.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "platform/fs.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/templates.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <map>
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

namespace ovrane::director {
namespace {

using namespace ovrane::director::testing;

// A voice that runs ahead of the items it names. What the review asks of the
// pass, the pass does: each finding that says to direct the project is gone
// once it is directed, and where pacing would cut the items before below the
// time they need to be seen and read, the review asks for a change that
// does take the finding away (the item's words said by a voice of its own).
// Directing again changes nothing, and the review then offers the pass for
// nothing.
struct AheadCase {
    std::string name;
    Project project;
    std::vector<std::size_t> paced;  // items the pass brings to their words
    std::vector<std::size_t> left;   // items it can't without cutting what is before them
};

Element slow_drawing() { return timed(drawing(), 0.5f, 2.6f, 1.2f); }
Element shown(std::string words) { return timed(text(std::move(words)), 0.5f, 1.2f, 0.6f); }

std::vector<AheadCase> ahead_cases() {
    std::vector<AheadCase> out;
    out.push_back({"a long voice names a line after two slow drawings",
                   board({said(shown("Why leaves are green"),
                               "Why leaves are green. Every leaf is full of tiny cells, and inside them chlorophyll "
                               "catches the light.",
                               6.5f),
                          slow_drawing(), slow_drawing(), shown("Chlorophyll catches the light")}),
                   {3},
                   {}});
    out.push_back({"a quick voice names the sixth item over five to read",
                   board({said(shown("Let's look closer"),
                               "Let's look closer. Chlorophyll catches the light, and the leaf turns it into sugar.",
                               4.5f),
                          slow_drawing(), shown("Inside every single leaf"), slow_drawing(),
                          shown("Millions of tiny green cells"), slow_drawing(), shown("Chlorophyll catches the light")}),
                   {},
                   {6}});
    out.push_back({"the first named item can be paced, the second can't",
                   board({said(shown("Two steps"),
                               "Two steps. Sunlight hits the leaf, then the roots pull water up from deep in the soil.",
                               3.5f),
                          slow_drawing(), shown("Sunlight hits the leaf"),
                          shown("Every leaf turns toward the sun during the long summer days"), slow_drawing(),
                          shown("Roots pull water up")}),
                   {2},
                   {5}});
    out.push_back({"two lines named close together around a drawing",
                   board({said(shown("Two parts"), "Two parts. Sunlight hits the leaf, roots drink the water.", 3.0f),
                          shown("Sunlight hits the leaf"), slow_drawing(), shown("Roots drink the water")}),
                   {1, 3},
                   {}});
    out.push_back({"a card named under a heading's voice",
                   board({said(shown("The numbers"), "The numbers. Most energy goes into growth and respiration.", 4.0f),
                          slow_drawing(), slow_drawing(),
                          timed(card("chart", {{"title", "Energy"}, {"data", "Growth, 45%\nRespiration, 30%"}}), 0.5f,
                                2.0f, 1.2f)}),
                   {3},
                   {}});
    return out;
}

bool named_late(const ReviewFinding& f) { return f.message.ends_with("'s voice names it."); }

// The late findings, keyed by the item they name.
std::map<std::size_t, ReviewFinding> late_by_item(const ProductionReview& review) {
    std::map<std::size_t, ReviewFinding> out;
    for (const ReviewFinding& f : review.issues)
        if (named_late(f) && f.item) out.emplace(*f.item, f);
    return out;
}

bool offers_the_pass(const ReviewFinding& f, ReviewReader reader) {
    return f.fix.find(reader == ReviewReader::Agent ? "auto_direct" : "Make it cinematic") != std::string::npos;
}

std::vector<std::size_t> keys(const std::map<std::size_t, ReviewFinding>& findings) {
    std::vector<std::size_t> out;
    for (const auto& [item, f] : findings) out.push_back(item);
    return out;
}

TEST(DirectorAgreement, EveryFixTheReviewOffersTakesItsFindingAway) {
    for (const ReviewReader reader : {ReviewReader::Agent, ReviewReader::Editor}) {
        for (const CinematicPreset pass : {CinematicPreset::Subtle, CinematicPreset::Bold}) {
            for (AheadCase& c : ahead_cases()) {
                SCOPED_TRACE(fmt::format("{} {} {}", c.name, pass == CinematicPreset::Bold ? "bold" : "subtle",
                                         reader == ReviewReader::Agent ? "agent" : "editor"));
                const std::map<std::size_t, ReviewFinding> before = late_by_item(review_project(c.project, {}, reader));
                std::vector<std::size_t> expected = c.paced;
                expected.insert(expected.end(), c.left.begin(), c.left.end());
                std::sort(expected.begin(), expected.end());
                ASSERT_EQ(keys(before), expected);
                for (const auto& [item, f] : before) {
                    const bool paced = std::find(c.paced.begin(), c.paced.end(), item) != c.paced.end();
                    EXPECT_EQ(offers_the_pass(f, reader), paced) << f.message << " " << f.fix;
                }

                Project directed = model::clone_project(c.project);
                direct(directed, pass);
                const ProductionReview after = review_project(directed, {}, reader);
                const std::map<std::size_t, ReviewFinding> left = late_by_item(after);
                // What the review said the pass would take away is gone; what
                // it said to change otherwise is still asked for, the same way.
                EXPECT_EQ(keys(left), c.left);
                for (const auto& [item, f] : left) {
                    EXPECT_FALSE(offers_the_pass(f, reader)) << f.fix;
                    EXPECT_EQ(f.fix, before.at(item).fix);
                }
                for (const ReviewFinding& f : after.issues) EXPECT_FALSE(offers_the_pass(f, reader)) << f.message;

                // A second pass is a fixed point, and the review agrees.
                Project again = model::clone_project(directed);
                direct(again, pass);
                EXPECT_TRUE(model::projects_equal(again, directed));
                EXPECT_EQ(review_project(again, {}, reader), after);

                // The other fix works: the line is split where it names the
                // item, and the item says the rest in a voice of its own.
                for (const auto& [item, f] : left) {
                    Project split = model::clone_project(directed);
                    const auto named = collect_named_items(split.elements);
                    const auto n = std::find_if(named.begin(), named.end(),
                                                [&](const NamedItem& x) { return x.item == item; });
                    ASSERT_NE(n, named.end());
                    model::Narration& voice = *split.elements[n->voice_item].narration;
                    const std::string line = voice.text;
                    const auto at = static_cast<std::size_t>(
                        *find_named_fraction(line, item_words(split.elements[item])) * static_cast<float>(line.size()));
                    voice.text = line.substr(0, at);
                    voice.secs = estimated_speech_secs(voice.text);
                    split.elements[item] = said(split.elements[item], line.substr(at), estimated_speech_secs(line.substr(at)));
                    EXPECT_FALSE(late_by_item(review_project(split, {}, reader)).contains(item));
                }
            }
        }
    }
}

// Pacing shortens the items before a named one, but every item with words
// keeps them in view, from when they can first be read until the camera
// moves on to the next item, for as long as they take to read at 3.5 words
// a second; within what the voice allows: an item the voice names itself
// goes sooner only when the voice names the next item before it could be
// read, and that item then comes as it is said.
TEST(DirectorAgreement, PacedItemsKeepTheirWordsInViewForTheirReadingTime) {
    bool gave_up_reading = false;
    for (AheadCase& c : ahead_cases()) {
        SCOPED_TRACE(c.name);
        Project directed = model::clone_project(c.project);
        apply_cinematic_preset(directed, CinematicPreset::Subtle);
        const std::vector<model::ElementSlot> slots = model::element_slots(directed.elements);
        const std::vector<NamedItem> named = collect_named_items(directed.elements);
        for (std::size_t i = 0; i < directed.elements.size(); ++i) {
            const model::Element& e = directed.elements[i];
            const bool is_card = std::holds_alternative<model::WebKind>(e.kind);
            if (!std::holds_alternative<model::TextKind>(e.kind) && !is_card) continue;
            // A card's words show once its frame is in, halfway through its entrance.
            const float readable_from = slots[i].draw_start + (is_card ? e.draw_secs / 2.0f : 0.0f);
            const float camera_moves_on = i + 1 < slots.size() ? slots[i + 1].start : model::timeline_duration(directed);
            const auto words = static_cast<float>(foundation::split_white_space(item_words(e)).size());
            if (camera_moves_on - readable_from >= words / 3.5f - 1e-4f) continue;
            const auto n = std::find_if(named.begin(), named.end(), [&](const NamedItem& x) { return x.item == i; });
            ASSERT_NE(n, named.end()) << "item " << i << " is not named, in view "
                                      << camera_moves_on - readable_from << " s for " << words << " words";
            const auto next = std::find_if(n + 1, named.end(), [&](const NamedItem& x) {
                return x.voice_item == n->voice_item;
            });
            ASSERT_NE(next, named.end()) << "item " << i;
            EXPECT_LE(slots[next->item].draw_start - next->said_at, kNamedLeeway) << "item " << i;
            gave_up_reading = true;
        }
    }
    // One of the cases shows a named item going sooner.
    EXPECT_TRUE(gave_up_reading);
}

}  // namespace
}  // namespace ovrane::director
