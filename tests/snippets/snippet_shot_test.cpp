// Snippets added as shots, measured with the real renderer: every row of the
// table with its examples on each shape, and the rules of placement, timing,
// voice-over and layout that a second shot, narrow shapes and unusual fields
// bring out.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "library/drawing.hpp"
#include "model/new_element.hpp"
#include "model/project.hpp"
#include "snippets/add_shot.hpp"
#include "snippets/snippet_table.hpp"
#include "snippets/snippet_support.hpp"

namespace ovrane::snippets {
namespace {

using model::VideoShape;
using testing::box_of;
using testing::measure;

// Pairs a snippet id with the line its example fields must produce. The entries have to stand in
// the same order as SNIPPETS, because the table test compares the two by index.
struct SpokenExample {
    const char* id;
    const char* line;
};

// What each snippet says with its examples.
const std::vector<SpokenExample> kSpoken = {
    {"hook_question", "Why do leaves change colour in autumn?"},
    {"promise", "3 habits that grow your savings"},
    {"big_number",
     "1 in 3 adults have no emergency savings. That's like every third person you pass on the street."},
    {"definition", "Photosynthesis is how plants turn light into food."},
    {"points",
     "Three habits. First: pay yourself first. Second: automate a small transfer. Third: review spending every "
     "Sunday."},
    {"flow", "Sunlight and water, then the leaf, then sugar for the plant."},
    {"before_after", "Before: hours of manual edits. After: one click, done."},
    {"myth_fact",
     "You've probably heard that you need a lot of money to start investing. It's a myth. Most apps let you buy a "
     "slice of a share. The truth: you can start with the price of a coffee."},
    {"mistake", "Stop saving whatever is left at the end of the month. Instead, save first, the day you get paid."},
    {"character", "Meet Maya. Maya earns well but never has money left."},
    {"turning_point", "Then she started saving on payday"},
    {"steps", "How to start. First: open a savings account. Second: set a transfer for payday. Third: forget about it."},
    {"compare", "Renting or buying?"},
    {"chart", "Where a leaf's energy goes"},
    {"timeline", "A short history of flight"},
    {"quote", "Walter Brennick said: Do not save what is left after spending; spend what is left after saving."},
    {"recap", "Remember: save first, automate it, check in weekly."},
    {"takeaway", "Pay yourself first."},
    {"call_to_action", "Follow for one money tip a day"},
};

// Unwraps a result that should hold a shot. A failed call or an outcome where nothing was built is
// reported as a test failure, and an empty AddedShot is returned so that the caller can run on.
// Tests that index with the result should therefore assert on it first.
AddedShot added(const std::expected<ShotOutcome, std::string>& outcome) {
    EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error());
    if (!outcome) return {};
    const auto* shot = std::get_if<AddedShot>(&*outcome);
    EXPECT_NE(shot, nullptr) << "nothing built";
    return shot ? *shot : AddedShot{};
}

// Picks the elements whose kind sits at the given position among the alternatives of the variant,
// in project order. The position must be changed here if the alternatives are reordered. The
// pointers refer into the project and do not survive adding elements to it.
std::vector<const model::Element*> items_of_kind(const model::Project& p, std::size_t kind_index) {
    std::vector<const model::Element*> out;
    for (const model::Element& e : p.elements) {
        if (e.kind.index() == kind_index) out.push_back(&e);
    }
    return out;
}

// Works for text elements only: std::get throws for any other kind, which fails the test that
// asked.
const std::string& text_of(const model::Element& e) { return std::get<model::TextKind>(e.kind).text; }

TEST(SnippetShots, TableListsNineteenSnippetsWithTheirFields) {
    // An assert rather than an expectation, since the loop below uses one index for both tables.
    ASSERT_EQ(SNIPPETS.size(), kSpoken.size());
    const std::set<std::string_view> groups = {"hook", "proof", "explain", "close"};
    for (std::size_t i = 0; i < SNIPPETS.size(); ++i) {
        EXPECT_EQ(SNIPPETS[i].id, kSpoken[i].id);
        // Compares addresses: the lookup hands out the entry in the table itself, not an equal
        // copy.
        EXPECT_EQ(find_snippet(kSpoken[i].id), &SNIPPETS[i]);
        EXPECT_TRUE(groups.contains(SNIPPETS[i].group)) << SNIPPETS[i].id;
        EXPECT_FALSE(SNIPPETS[i].fields.empty()) << SNIPPETS[i].id;
    }
    // Ids are matched exactly. A capital letter or a leading space is enough to find nothing.
    EXPECT_EQ(find_snippet("Hook_question"), nullptr);
    EXPECT_EQ(find_snippet(" promise"), nullptr);
}

TEST(SnippetShots, EverySnippetWithItsExamplesOnEveryShape) {
    // Runs the 19 snippets on three shapes, 57 shots in all, each on a fresh project so that the
    // first element is always at index 0.
    for (VideoShape shape : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square}) {
        for (const SpokenExample& example : kSpoken) {
            const std::string what = std::string(example.id) + " on " + testing::shape_word(shape);
            model::Project project = testing::empty_project(shape);
            // No fields are passed, so each one falls back to its example, which is what the
            // expected lines in the table are built from.
            const AddedShot shot = added(add_snippet_shot(project, example.id, {}, measure()));
            // Both ends of a shot are included in it, hence last + 1 for the number of items. Ids
            // start at 1 and go up by one for each item, so three items leave next_id at 4.
            ASSERT_EQ(shot.first, 0u) << what;
            ASSERT_EQ(shot.last + 1, project.elements.size()) << what;
            EXPECT_EQ(project.next_id, 1 + project.elements.size()) << what;

            const model::Element& first = project.elements.front();
            // The first item carries the whole spoken line and the rest carry none, so the line is
            // said once. It is text without audio at this point.
            ASSERT_TRUE(first.narration.has_value()) << what;
            EXPECT_EQ(first.narration->text, example.line) << what;
            EXPECT_FALSE(first.narration->audio.has_value()) << what;
            // On an empty board the camera has nowhere to travel from, so the first move is short;
            // a shot that follows another gets 0.9 instead. The last item holds for at least a
            // second before the shot is over.
            EXPECT_FLOAT_EQ(first.move_secs, 0.3f) << what;
            EXPECT_GE(project.elements.back().pause_secs, 1.0f) << what;
            for (std::size_t i = 1; i < project.elements.size(); ++i) {
                EXPECT_FALSE(project.elements[i].narration.has_value()) << what << " item " << i;
            }
            for (const model::Element& e : project.elements) {
                EXPECT_TRUE(e.camera.has_value()) << what << " item " << e.id;
                // Drawings are stored by name, so a name missing from the library would only be
                // noticed when the shot is drawn. Looking each one up here catches a misspelt name
                // in the table.
                if (const auto* d = std::get_if<model::DrawingKind>(&e.kind)) {
                    EXPECT_NE(library::find_drawing(d->name), nullptr) << what << ": " << d->name;
                }
            }
            // The first shot is centred on the origin as a whole group. Half a unit is allowed for
            // rounding in the measured sizes.
            const reframe::Box group = testing::group_box(project, 0, shot.last);
            EXPECT_NEAR((group.min_x + group.max_x) / 2.0f, 0.0f, 0.5f) << what;
            EXPECT_NEAR((group.min_y + group.max_y) / 2.0f, 0.0f, 0.5f) << what;
            testing::expect_no_overlap(project, 0, shot.last, what);
            if (shape == VideoShape::Tall) {
                EXPECT_LE(group.max_x - group.min_x, 794.88f + 0.5f) << what;
            }
        }
    }
}

// Cards are laid out at the height the card sizer gives for the width they
// end up at (narrowed in tall and square videos), so the line under the big
// number starts below the card's rendered bottom; a sizer that cannot tell
// leaves the estimate.
TEST(SnippetShots, CardsArePlacedAtTheHeightTheSizerGives) {
    struct Case {
        VideoShape shape;
        std::optional<float> rendered;
        float width;   // the width the card is laid out, and asked about, at
        float height;  // the height it is placed with
    };
    // The card starts at 900 and is narrowed to 560 in tall and square videos, while the wide one
    // keeps its 900. Without an answer from the sizer the height falls back to the estimate for a
    // narrowed card, 0.7 x 560 = 392.
    const std::vector<Case> cases = {
        {VideoShape::Tall, 703.0f, 560.0f, 703.0f},
        {VideoShape::Square, 703.0f, 560.0f, 703.0f},
        {VideoShape::Wide, 452.0f, 900.0f, 452.0f},
        {VideoShape::Tall, std::nullopt, 560.0f, 0.7f * 560.0f},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(testing::shape_word(c.shape)) + (c.rendered ? "" : " without an answer");
        model::Project project = testing::empty_project(c.shape);
        std::vector<float> asked;
        // Notes the width of the card at the moment of each call, so the test can tell when the
        // sizer was asked and not just what came of it.
        const model::CardHeightFn sizer = [&](const model::Element& e) -> std::optional<float> {
            asked.push_back(std::get<model::WebKind>(e.kind).w);
            return c.rendered;
        };
        const AddedShot shot = added(add_snippet_shot(project, "big_number", {}, measure(), sizer));
        ASSERT_EQ(shot.last, 1u) << what;
        // Exactly one call, made with the final width. Asking before the card is narrowed would
        // record 900 in a tall video and give the height of a card that is never shown.
        EXPECT_EQ(asked, std::vector<float>{c.width}) << what;
        const auto& card = std::get<model::WebKind>(project.elements[0].kind);
        EXPECT_FLOAT_EQ(card.w, c.width) << what;
        EXPECT_FLOAT_EQ(card.h, c.height) << what;
        // The line below starts one layout gap, 56, under the card. With the estimate left in
        // place of a sizer answer of 703, it would start at 392 + 56 from the card's top and run
        // into the card.
        EXPECT_NEAR(box_of(project.elements[1]).min_y, box_of(project.elements[0]).max_y + 56.0f, 0.5f) << what;
    }
}

TEST(SnippetShots, ASecondShotGoesRightOfTheFirstAndTravels) {
    model::Project project = testing::empty_project(VideoShape::Wide);
    const AddedShot one = added(add_snippet_shot(project, "definition", {}, measure()));
    // Taken before the second shot is added, as this edge is what the second shot is placed
    // against: its left side must lie 320 further right, while its middle stays at the height of
    // the first.
    const float right_edge = testing::group_box(project, one.first, one.last).max_x;
    const AddedShot two = added(add_snippet_shot(project, "definition", {}, measure()));
    EXPECT_EQ(two.first, one.last + 1);
    EXPECT_NEAR(testing::group_box(project, two.first, two.last).min_x, right_edge + 320.0f, 0.5f);
    EXPECT_FLOAT_EQ(project.elements[two.first].move_secs, 0.9f);
    const reframe::Box group = testing::group_box(project, two.first, two.last);
    EXPECT_NEAR((group.min_y + group.max_y) / 2.0f, 0.0f, 0.5f);
    // Where the camera changes inside a shot, the move to it takes some time.
    for (std::size_t i = two.first + 1; i <= two.last; ++i) {
        // Items that share a camera need no travel time. Where two neighbours differ, a move
        // shorter than 0.45 seconds would look like a jump.
        if (project.elements[i].camera != project.elements[i - 1].camera) {
            EXPECT_GE(project.elements[i].move_secs, 0.45f) << i;
        }
    }
    // The first shot was left as it was.
    model::Project alone = testing::empty_project(VideoShape::Wide);
    // Builds the same shot alone on a new board and compares item by item, which shows that adding
    // the second shot changed nothing in the first, positions and timing included.
    add_snippet_shot(alone, "definition", {}, measure());
    for (std::size_t i = 0; i <= one.last; ++i) EXPECT_EQ(project.elements[i], alone.elements[i]) << i;
}

TEST(SnippetShots, AFourStageFlowOnATallBoardBecomesAColumnWithArrowsDown) {
    model::Project project = testing::empty_project(VideoShape::Tall);
    // Five stages are given but four are drawn. The fifth is still spoken, as the end of the
    // expected line shows.
    const FieldMap fields = {{"stages", "Sunlight and water\nThe leaf\nSugar for the plant\nA taller tree\nUnused"}};
    const AddedShot shot = added(add_snippet_shot(project, "flow", fields, measure()));
    // Four stages of a picture and a caption, three arrows between.
    ASSERT_EQ(shot.last + 1, 11u);
    std::vector<const model::Element*> arrows;
    for (const model::Element& e : project.elements) {
        const auto* d = std::get_if<model::DrawingKind>(&e.kind);
        if (d && d->name == "Arrow") arrows.push_back(&e);
    }
    ASSERT_EQ(arrows.size(), 3u);
    // The arrows begin as part of a row. When the row is too wide for a tall video and becomes a
    // column, each one is turned to 90 and drawn, as the layout tests check on their own.
    for (const model::Element* a : arrows) {
        EXPECT_FLOAT_EQ(a->rotation, 90.0f);
        EXPECT_EQ(a->reveal, model::Reveal::Draw);
    }
    // Stacked top to bottom, every stage below the one before.
    for (std::size_t i = 1; i < project.elements.size(); ++i) {
        EXPECT_GE(box_of(project.elements[i]).min_y, box_of(project.elements[i - 1]).max_y - 0.5f) << i;
    }
    // Stages after the first are joined with "then" and lose their capital, as in "the leaf",
    // though "A taller tree" keeps its own. The line ends in a single full stop.
    EXPECT_EQ(project.elements.front().narration->text,
              "Sunlight and water, then the leaf, then sugar for the plant, then A taller tree, then unused.");
}

TEST(SnippetShots, PointsDrawFiveRowsButSpeakEveryLine) {
    model::Project project = testing::empty_project(VideoShape::Wide);
    // Seven points test both limits at once, and the last has a full stop of its own that must not
    // be doubled when it is spoken.
    const FieldMap fields = {{"heading", "Seven habits"}, {"points", "One\nTwo\nThree\nFour\nFive\nSix\nSeven."}};
    added(add_snippet_shot(project, "points", fields, measure()));
    const auto texts = items_of_kind(project, 1);
    ASSERT_EQ(texts.size(), 6u);  // the heading and five rows
    EXPECT_EQ(items_of_kind(project, 0).size(), 5u);
    // The heading is the first text, so the fifth row is at index 5. Its number is part of the
    // text.
    EXPECT_EQ(text_of(*texts[5]), "5. Five");
    // The counting words go up to "Fifth"; points after that are introduced with "Next".
    EXPECT_EQ(project.elements.front().narration->text,
              "Seven habits. First: one. Second: two. Third: three. Fourth: four. Fifth: five. Next: six. Next: "
              "seven.");
}

TEST(SnippetShots, FieldVariationsChangeWhatIsSaidAndDrawn) {
    struct Case {
        const char* id;
        FieldMap fields;
        std::size_t items;
        const char* line;
    };
    // A field that is left out takes its example, but one given as blank really is blank and drops
    // its part: "why" as two spaces removes that sentence from the myth. Closing stops are trimmed
    // before a sentence is built around a field, so "Owning." is spoken as "owning?", and the **
    // marks in the quote are not spoken.
    const std::vector<Case> cases = {
        {"steps", {{"title", ""}}, 1,
         "First: open a savings account. Second: set a transfer for payday. Third: forget about it."},
        {"myth_fact", {{"why", "  "}}, 4,
         "You've probably heard that you need a lot of money to start investing. It's a myth. The truth: you can "
         "start with the price of a coffee."},
        {"big_number", {{"like", ""}, {"label", "adults saved nothing..."}}, 1, "1 in 3 adults saved nothing."},
        {"points", {{"heading", ""}}, 6,
         "First: pay yourself first. Second: automate a small transfer. Third: review spending every Sunday."},
        {"promise", {{"picture", "rocket"}}, 2, "3 habits that grow your savings"},
        {"quote", {{"author", "Ana"}, {"quote", "Small **steps**, big **wins**"}}, 1,
         "Ana said: Small steps, big wins"},
        {"compare", {{"right_title", "Owning."}}, 1, "Renting or owning?"},
        {"hook_question", {{"question", "   "}}, 2, ""},
    };
    for (const Case& c : cases) {
        model::Project project = testing::empty_project(VideoShape::Wide);
        const AddedShot shot = added(add_snippet_shot(project, c.id, c.fields, measure()));
        EXPECT_EQ(shot.last + 1, c.items) << c.id;
        const model::Element& first = project.elements.front();
        // An empty expected line means that there must be no narration at all, not a narration
        // with empty text. The blank question still leaves two items on the board.
        if (*c.line) {
            ASSERT_TRUE(first.narration.has_value()) << c.id;
            EXPECT_EQ(first.narration->text, c.line) << c.id;
        } else {
            EXPECT_FALSE(first.narration.has_value()) << c.id;
        }
    }
    model::Project project = testing::empty_project(VideoShape::Wide);
    added(add_snippet_shot(project, "promise", {{"picture", "rocket"}}, measure()));
    // The picture field is matched without regard to capitals, and the element stores the
    // library's own spelling, "Rocket".
    EXPECT_EQ(std::get<model::DrawingKind>(project.elements[1].kind).name, "Rocket");
}

TEST(SnippetShots, TheTakeawayGlidesFromAnEarlierTextThatSaysTheSame) {
    struct Case {
        const char* earlier;  // null: an empty board
        model::Reveal reveal;
    };
    // The takeaway glides when enough of its words already stand on the board. One shared word out
    // of two is too few, so that case is typed out just as on an empty board.
    const std::vector<Case> cases = {
        {"Pay yourself first", model::Reveal::Glide},      // shares "yourself" and "first": 2 of 2
        {"Pay yourself later", model::Reveal::Typewriter},  // shares one word
        {nullptr, model::Reveal::Typewriter},
    };
    for (const Case& c : cases) {
        model::Project project = testing::empty_project(VideoShape::Wide);
        // The earlier text has to be in the project before the snippet is added, since the search
        // for a matching text happens while the shot is being built.
        if (c.earlier) {
            model::Element e = model::new_element(project, model::TextKind{c.earlier, 60.0f, ""}, {0, 0});
            project.elements.push_back(e);
        }
        const AddedShot shot = added(add_snippet_shot(project, "takeaway", {}, measure()));
        EXPECT_EQ(project.elements[shot.last].reveal, c.reveal) << (c.earlier ? c.earlier : "empty board");
        // The ring belongs to the takeaway in all three cases; only the way the text appears
        // depends on what came before.
        EXPECT_EQ(project.elements[shot.last].emphasis, model::Emphasis::Circle);
    }
}

TEST(SnippetShots, NewItemsTakeTheMostUsedFont) {
    model::Project project = testing::empty_project(VideoShape::Wide);
    // Both fonts are used twice, and this order settles the tie: B is the first to reach two uses
    // although A appears first. Simply taking the first font seen would give A.
    for (const char* font : {"A", "B", "B", "A"}) {
        project.elements.push_back(model::new_element(project, model::TextKind{"word", 40.0f, font}, {0, 0}));
    }
    EXPECT_EQ(most_used_text_font(project), "B");
    const AddedShot shot = added(add_snippet_shot(project, "definition", {}, measure()));
    for (std::size_t i = shot.first; i <= shot.last; ++i) {
        if (const auto* t = std::get_if<model::TextKind>(&project.elements[i].kind)) {
            EXPECT_EQ(t->font, "B");
        }
    }
    // With no text to count, the font falls back to "Clean".
    EXPECT_EQ(most_used_text_font(testing::empty_project(VideoShape::Wide)), "Clean");
    model::Project unnamed = testing::empty_project(VideoShape::Wide);
    unnamed.elements.push_back(model::new_element(unnamed, model::TextKind{"word", 40.0f, ""}, {0, 0}));
    EXPECT_EQ(most_used_text_font(unnamed), "");
}

TEST(SnippetShots, AnUnknownIdListsEverySnippet) {
    model::Project project = testing::empty_project(VideoShape::Wide);
    // A full copy, so the comparison at the end covers the whole project and not just the number
    // of elements.
    const model::Project before = project;
    // "Hook" is a group name in other letters and not an id, so the call fails with an error. The
    // options in the message follow the order of the table.
    const auto outcome = add_snippet_shot(project, "Hook", {}, measure());
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(),
              "No snippet called 'Hook'. Options: hook_question, promise, big_number, definition, points, flow, "
              "before_after, myth_fact, mistake, character, turning_point, steps, compare, chart, timeline, quote, "
              "recap, takeaway, call_to_action");
    EXPECT_EQ(project, before);
}

TEST(SnippetShots, FieldsThatBuildNothingLeaveTheProjectAsItWas) {
    struct Case {
        const char* id;
        FieldMap fields;
    };
    // Lines holding nothing but spaces do not count as points. The heading has to go as well,
    // because either of the two is enough to build a shot.
    const std::vector<Case> cases = {
        {"points", {{"heading", ""}, {"points", "\n  \n"}}},
        {"flow", {{"stages", ""}}},
    };
    for (const Case& c : cases) {
        model::Project project = testing::empty_project(VideoShape::Tall);
        // Starts from a board that already has a shot, so the test would also notice if the
        // existing items were moved or retimed by a call that adds nothing.
        added(add_snippet_shot(project, "definition", {}, measure()));
        const model::Project before = project;
        const auto outcome = add_snippet_shot(project, c.id, c.fields, measure());
        ASSERT_TRUE(outcome.has_value()) << c.id;
        // Having nothing to build is a normal outcome with its own type, unlike an unknown id,
        // which is an error. Callers have to tell the two apart.
        EXPECT_TRUE(std::holds_alternative<NothingBuilt>(*outcome)) << c.id;
        EXPECT_EQ(project, before) << c.id;
        // An attempt that adds nothing must not use up ids either, so the next shot is numbered as
        // if it had not been made.
        EXPECT_EQ(project.next_id, before.next_id) << c.id;
    }
}

}  // namespace
}  // namespace ovrane::snippets
