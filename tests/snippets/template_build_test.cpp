// Whole-video templates: the beats and title each template gives, blank and
// absent fields, the opening and closing rules, the look, snapping to the
// music's beat, and building after existing items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/camera.hpp"
#include "model/new_element.hpp"
#include "reframe/reframe.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/snippet_table.hpp"
#include "snippets/templates.hpp"

namespace ovrane::snippets {
namespace {

using model::VideoShape;
using testing::measure;
using Ids = std::vector<std::string>;

// Failure is reported without stopping the test: the caller gets an empty list, so its own
// comparison with the expected beats fails too. It passes no card sizer and drops the error text
// after logging it, so tests that need either call build_from_template directly.
Ids build(model::Project& project, std::string_view id, const FieldMap& fields = {}) {
    auto built = build_from_template(project, id, fields, measure());
    EXPECT_TRUE(built.has_value()) << id << ": " << (built ? "" : built.error());
    return built ? *built : Ids{};
}

// The card sizer reaches every beat's cards.
TEST(TemplateBuild, CardsOfEveryBeatGetTheSizersHeight) {
    model::Project project = testing::empty_project(VideoShape::Tall);
    // Counts the sizer's calls for comparison with the number of cards at the end. The sizer
    // captures it by reference, so it must outlive the build.
    std::size_t asked = 0;
    const model::CardHeightFn sizer = [&](const model::Element&) -> std::optional<float> {
        ++asked;
        return 640.0f;
    };
    ASSERT_TRUE(build_from_template(project, "one_number", {}, measure(), sizer).has_value());
    std::size_t cards = 0;
    for (const model::Element& e : project.elements) {
        // Only web items have a height from the sizer; other kinds are passed over. The height
        // must come through as exactly the 640 the sizer returned, whatever the card's own default
        // is.
        if (const auto* web = std::get_if<model::WebKind>(&e.kind)) {
            ++cards;
            EXPECT_FLOAT_EQ(web->h, 640.0f) << web->card.template_key;
        }
    }
    EXPECT_GE(cards, 2u);  // the big number and the closing card
    // As many calls as cards: measuring a card twice, or asking about a text or drawing, would
    // push the count past the number of cards.
    EXPECT_EQ(asked, cards);
}

TEST(TemplateBuild, EveryTemplateWithItsExamples) {
    struct Case {
        const char* id;
        Ids beats;
        const char* title;
    };
    // Expected results when no field is given, so the templates' own examples fill them in. The
    // rows must stand in the order of TEMPLATES, because the loop below pairs the two by index.
    const std::vector<Case> cases = {
        {"explain", {"hook_question", "definition", "flow", "takeaway", "call_to_action"}, "Why are leaves green?"},
        {"tips", {"promise", "points", "recap", "takeaway", "call_to_action"}, "3 habits that grow your savings"},
        {"myth", {"promise", "myth_fact", "takeaway", "call_to_action"}, "You can start investing with $5"},
        {"problem_solution", {"hook_question", "before_after", "points", "big_number", "call_to_action"},
         "Tired of editing videos for hours?"},
        {"how_to", {"promise", "steps", "mistake", "call_to_action"}, "How to start saving in 3 steps"},
        {"one_number", {"big_number", "points", "takeaway", "call_to_action"},
         "1 in 3 adults have no emergency savings"},
        {"doing_it_wrong", {"promise", "mistake", "points", "takeaway", "call_to_action"},
         "You're saving money wrong"},
        {"case_study", {"big_number", "character", "points", "quote", "call_to_action"},
         "3x more bookings in six months"},
        {"story", {"character", "turning_point", "before_after", "takeaway", "call_to_action"},
         "Lena earns well but never has money left"},
        {"compare", {"hook_question", "compare", "takeaway", "call_to_action"}, "Rent or buy?"},
        {"history", {"hook_question", "timeline", "takeaway", "call_to_action"}, "How did we get to Mars so fast?"},
        {"data", {"hook_question", "chart", "big_number", "takeaway", "call_to_action"},
         "Where does a leaf's energy go?"},
    };
    // Stops here on a mismatch, since TEMPLATES is indexed with positions from this list. A new
    // template therefore needs a row above before the rest of the test runs.
    ASSERT_EQ(TEMPLATES.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(TEMPLATES[i].id, c.id);
        // Compares addresses: the lookup has to hand back the table's own entry, not an equal
        // copy.
        EXPECT_EQ(find_template(c.id), &TEMPLATES[i]);
        model::Project project = testing::empty_project(VideoShape::Wide);
        EXPECT_EQ(build(project, c.id), c.beats) << c.id;
        EXPECT_EQ(project.title, c.title) << c.id;
        // Every beat built its shot, each opening with its voice-over line.
        std::size_t voiced = 0;
        // Adds 1 for an item with narration and 0 for one without. "explain" has five beats, so
        // exactly five of its items may carry a line; a beat that built nothing would leave the
        // sum short.
        for (const model::Element& e : project.elements) voiced += e.narration.has_value();
        EXPECT_EQ(voiced, c.beats.size()) << c.id;
        // Every beat names every field of its snippet.
        const FieldMap none;
        // Runs the template's own beat function with an empty field map, without building a
        // project, to look at the raw fields it hands to each snippet.
        for (const TemplateBeat& b : TEMPLATES[i].build(FieldValues{none, TEMPLATES[i].fields})) {
            const SnippetDef* snippet = find_snippet(b.snippet);
            // Has to be fatal, because the next loop reads through the pointer.
            ASSERT_NE(snippet, nullptr) << b.snippet;
            for (const model::CardField& f : snippet->fields) {
                // Checks that the key is present, not that it has a value. A beat may pass a
                // blank, as the opening promise does for "picture", but it may not leave the key
                // out.
                EXPECT_TRUE(b.fields.contains(std::string(f.key))) << c.id << " " << b.snippet << " " << f.key;
            }
        }
    }
}

TEST(TemplateBuild, ExampleFieldsListEveryKey) {
    const auto fields = template_example_fields("myth");
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->size(), 9u);
    EXPECT_EQ(fields->at("fact"), "You can start investing with $5");
    // An empty example still counts as a listed key. It is also why "myth" built from its examples
    // has no big_number beat, while giving a proof such as "$5" adds one.
    EXPECT_EQ(fields->at("proof"), "");
    EXPECT_EQ(fields->at("cta"), "Follow for more");
    EXPECT_EQ(template_example_fields("case_study")->at("button"), "Message us");
    EXPECT_EQ(template_example_fields("tips")->at("cta"), "Follow for one money tip a day");
    // Ids match exactly: a capital letter here, or a trailing space in the next check, finds
    // nothing.
    EXPECT_FALSE(template_example_fields("Explain").has_value());
    EXPECT_EQ(find_template("explain "), nullptr);
    // On a repeated key the last pair wins: "b" is first "1", then "3", and the map keeps "3".
    EXPECT_EQ(make_field_pairs({{"b", "1"}, {"a", "2"}, {"b", "3"}}), (FieldMap{{"a", "2"}, {"b", "3"}}));
}

TEST(TemplateBuild, OpeningBeatFollowsTheQuestionMark) {
    struct Case {
        const char* opening;
        TemplateBeat beat;
    };
    const std::vector<Case> cases = {
        {"Why?", {"hook_question", {{"question", "Why?"}}}},
        {"Is it? Yes", {"hook_question", {{"question", "Is it? Yes"}}}},
        {"Three tips", {"promise", {{"promise", "Three tips"}, {"picture", ""}}}},
        {"", {"promise", {{"promise", ""}, {"picture", ""}}}},
    };
    // The whole beat is compared, fields included. A question mark anywhere in the words picks the
    // question hook, even in "Is it? Yes"; all else, the empty opening too, becomes a promise with
    // a blank picture.
    for (const Case& c : cases) EXPECT_EQ(pick_opening_snippet(c.opening), c.beat) << c.opening;
}

TEST(TemplateBuild, BlankFieldsAreLeftOutAndAbsentOnesTakeTheirExamples) {
    struct Case {
        const char* id;
        FieldMap fields;
        Ids beats;
    };
    // A field given as blank, spaces and line breaks included, removes what depends on it, while a
    // field not given uses its example. In the first row a blank "how" drops points and a blank
    // "result" drops big_number. One tip brings no recap, two do. A blank "cta" drops the closing
    // call even when "next" and "button" are filled.
    const std::vector<Case> cases = {
        {"problem_solution", {{"how", " \n "}, {"result", ""}}, {"hook_question", "before_after", "call_to_action"}},
        {"problem_solution", {{"takeaway", "Less editing."}},
         {"hook_question", "before_after", "points", "big_number", "takeaway", "call_to_action"}},
        {"tips", {{"tips", "Only one"}}, {"promise", "points", "takeaway", "call_to_action"}},
        {"tips", {{"tips", "One\n\nTwo"}}, {"promise", "points", "recap", "takeaway", "call_to_action"}},
        // Blank tips build no points, and the video goes on.
        {"tips", {{"tips", ""}}, {"promise", "points", "takeaway", "call_to_action"}},
        {"myth", {{"takeaway", "Start small."}}, {"promise", "myth_fact", "takeaway", "call_to_action"}},
        {"myth", {{"proof", "$5"}}, {"promise", "myth_fact", "big_number", "takeaway", "call_to_action"}},
        {"explain", {{"cta", ""}, {"next", "Part two"}, {"button", "Go"}, {"takeaway", " "}},
         {"hook_question", "definition", "flow"}},
        {"explain", {{"question", "Leaves are green"}}, {"promise", "definition", "flow", "takeaway", "call_to_action"}},
        {"how_to", {{"mistake", ""}}, {"promise", "steps", "call_to_action"}},
    };
    for (const Case& c : cases) {
        // A fresh project for each row, so that no title or items from the row before can affect
        // the build.
        model::Project project = testing::empty_project(VideoShape::Wide);
        EXPECT_EQ(build(project, c.id, c.fields), c.beats) << c.id;
    }
}

TEST(TemplateBuild, BlankTipsAddNoPointsItems) {
    // Both builds use the same template and shape and differ only in the tips, so the difference
    // in item count comes from the points beat alone.
    model::Project with_tips = testing::empty_project(VideoShape::Wide);
    build(with_tips, "tips", {{"tips", "Only one"}});
    model::Project blank = testing::empty_project(VideoShape::Wide);
    build(blank, "tips", {{"tips", ""}});
    // The single point is a picture and a line.
    EXPECT_EQ(with_tips.elements.size(), blank.elements.size() + 2);
    // With ids counted from 1, n items leave the next id at n + 1. An id spent on an item that was
    // then not added would show here as a gap.
    EXPECT_EQ(blank.next_id, blank.elements.size() + 1);
}

TEST(TemplateBuild, MythEndsWithItsOwnTakeawayOrTheFactOnce) {
    // Finds the takeaway by its look: text with the circle emphasis. This works only while nothing
    // else in the "myth" video is circled text, as any other such item would join the list and
    // fail the comparison.
    const auto takeaway_texts = [](const model::Project& p) {
        std::vector<std::string> out;
        for (const model::Element& e : p.elements) {
            const auto* t = std::get_if<model::TextKind>(&e.kind);
            // The null check comes first so that drawings and cards are skipped before their text
            // is read.
            if (!t || e.emphasis != model::Emphasis::Circle) continue;
            std::string words = t->text;  // as one line, however it was wrapped
            std::ranges::replace(words, '\n', ' ');
            out.push_back(words);
        }
        return out;
    };
    model::Project own = testing::empty_project(VideoShape::Tall);
    build(own, "myth", {{"takeaway", "Start small."}});
    EXPECT_EQ(takeaway_texts(own), (std::vector<std::string>{"Start small."}));
    model::Project fact = testing::empty_project(VideoShape::Tall);
    build(fact, "myth");
    // With no takeaway given, the fact from the examples stands in for it. Comparing with a list
    // of one also proves that it is not circled a second time.
    EXPECT_EQ(takeaway_texts(fact), (std::vector<std::string>{"You can start investing with $5"}));
}

TEST(TemplateBuild, TitleRules) {
    struct Case {
        const char* id;
        FieldMap fields;
        const char* existing;
        const char* title;
    };
    // The title comes from the first field that has words: a blank question in "compare" gives way
    // to the left title. In "one_number" a value of 11 characters is joined with its label, while
    // one of 12 stands alone, even though the label's example is available. A title that is
    // already set stays.
    const std::vector<Case> cases = {
        {"compare", {{"question", "Tea?"}, {"left_title", " "}}, "", "Tea?"},
        {"compare", {{"question", ""}, {"left_title", "Tea"}}, "", "Tea"},
        {"one_number", {{"value", "12345678901"}, {"label", "more"}}, "", "12345678901 more"},
        {"one_number", {{"value", "123456789012"}}, "", "123456789012"},
        {"one_number", {{"value", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}}, "",
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},  // 12 characters, 24 bytes
        {"explain", {}, "My video", "My video"},
    };
    for (const Case& c : cases) {
        model::Project project = testing::empty_project(VideoShape::Wide);
        project.title = c.existing;
        build(project, c.id, c.fields);
        EXPECT_EQ(project.title, c.title) << c.id;
    }
}

TEST(TemplateBuild, TheLookOfATemplateVideo) {
    struct Case {
        const char* id;
        VideoShape shape;
        float end_hold;
        model::Motion motion;
        bool zoom_out;
        float end_hold_after;
    };
    // Motion depends on the template, and the closing zoom-out on the shape: only the wide rows
    // have it. The end hold is raised to at least 2 seconds and never shortened, so 0 and 1 become
    // 2, while 2.5 and 3 stay.
    const std::vector<Case> cases = {
        {"explain", VideoShape::Wide, 1.0f, model::Motion::Lively, true, 2.0f},
        {"story", VideoShape::Tall, 3.0f, model::Motion::Calm, false, 3.0f},
        {"history", VideoShape::Square, 2.0f, model::Motion::Calm, false, 2.0f},
        {"case_study", VideoShape::Wide, 0.0f, model::Motion::Calm, true, 2.0f},
        {"data", VideoShape::Square, 2.5f, model::Motion::Lively, false, 2.5f},
    };
    for (const Case& c : cases) {
        model::Project project = testing::empty_project(c.shape);
        project.end_hold_secs = c.end_hold;
        // These settings start at values other than the expected ones, so a check passes only if
        // the build wrote the setting. Bouncy appears in no row, and the zoom-out starts as the
        // opposite of what the row expects.
        project.camera_style = model::CameraStyle::Cut;
        project.camera_drift = false;
        project.punch_in = false;
        project.voice_pacing = model::VoicePacing::Wait;
        project.motion = model::Motion::Bouncy;
        project.zoom_out_at_end = !c.zoom_out;
        project.background = {20, 30, 40};
        build(project, c.id);
        EXPECT_EQ(project.camera_style, model::CameraStyle::Swoop) << c.id;
        EXPECT_TRUE(project.camera_drift) << c.id;
        EXPECT_TRUE(project.punch_in) << c.id;
        EXPECT_TRUE(project.captions) << c.id;
        EXPECT_EQ(project.voice_pacing, model::VoicePacing::Flow) << c.id;
        EXPECT_EQ(project.motion, c.motion) << c.id;
        EXPECT_EQ(project.zoom_out_at_end, c.zoom_out) << c.id;
        EXPECT_EQ(project.end_hold_secs, c.end_hold_after) << c.id;
        // The shape and the background belong to the project, and the template's look must leave
        // both alone.
        EXPECT_EQ(project.shape, c.shape) << c.id;
        EXPECT_EQ(project.background, (model::Rgb{20, 30, 40})) << c.id;
    }
}

// Two items already on the board; the second starts drawing at
// `second_start` seconds. The template's items follow them.
model::Project two_items_starting_at(float second_start) {
    model::Project project = testing::empty_project(VideoShape::Wide);
    for (int i = 0; i < 2; ++i) {
        project.elements.push_back(model::new_element(project, model::DrawingKind{"Star"}, {0.0f, 0.0f}));
    }
    // The first item takes 0 + 1.5 + 0.3 = 1.8 seconds in all, and its pause is what snapping may
    // change.
    model::Element& a = project.elements[0];
    a.move_secs = 0.0f;
    a.draw_secs = 1.5f;
    a.pause_secs = 0.3f;
    // An item starts drawing once its move is over, so the move fills the time from 1.8 to the
    // wanted start: 0.28 seconds for 2.08. A start before 1.8 would give a negative move.
    project.elements[1].move_secs = second_start - 1.8f;
    project.music = "music.wav";
    // 120 beats a minute puts a beat on every half second, so the nearest one to the starts used
    // here is at 2.0.
    project.music_bpm = 120.0f;
    project.beat_sync = true;
    return project;
}

TEST(TemplateBuild, StartsSnapToTheMusicBeat) {
    struct Case {
        const char* name;
        float second_start;
        bool music;
        bool beat_sync;
        float first_pause_after;
    };
    // Only a middling distance from the beat is corrected. At 2.08 the first item's pause shrinks
    // from 0.3 to 0.22, which brings the second start to 2.0; 0.2 seconds is too far to pull and
    // 0.005 too little to bother with.
    const std::vector<Case> cases = {
        {"0.08 s late moves onto the beat", 2.08f, true, true, 0.3f - 0.08f},
        {"0.2 s off stays", 2.2f, true, true, 0.3f},
        {"0.005 s off stays", 2.005f, true, true, 0.3f},
        {"no music", 2.08f, false, true, 0.3f},
        {"beat sync off", 2.08f, true, false, 0.3f},
    };
    for (const Case& c : cases) {
        model::Project project = two_items_starting_at(c.second_start);
        if (!c.music) project.music.reset();
        project.beat_sync = c.beat_sync;
        const float moves_before = project.elements[1].move_secs;
        // Building also retimes items that were on the board before the template, which is what
        // the checks below rely on.
        build(project, "compare");
        EXPECT_NEAR(project.elements[0].pause_secs, c.first_pause_after, 1e-5f) << c.name;
        // The correction goes into the pause before the item, and the item's own move keeps its
        // length exactly.
        EXPECT_EQ(project.elements[1].move_secs, moves_before) << c.name;
        if (!c.music || !c.beat_sync) {
            // Nothing is snapped: the template's own items keep their timing.
            model::Project unsnapped = two_items_starting_at(c.second_start);
            // The baseline has its music removed, so switching beat sync off must give the same
            // pauses as having no music at all.
            unsnapped.music.reset();
            build(unsnapped, "compare");
            for (std::size_t i = 0; i < project.elements.size(); ++i) {
                EXPECT_EQ(project.elements[i].pause_secs, unsnapped.elements[i].pause_secs) << c.name << " " << i;
            }
        }
    }
}

TEST(TemplateBuild, SnappedStartsLandOnTheBeat) {
    model::Project project = two_items_starting_at(2.08f);
    build(project, "tips");
    // Every start that was moved now lies on a beat; no pause dropped below
    // 0.15 s by snapping.
    model::Project unsnapped = two_items_starting_at(2.08f);
    unsnapped.music.reset();
    build(unsnapped, "tips");
    // Running time in seconds. After an item's move is added it holds the moment that item starts
    // drawing; its draw and pause are added only after the checks.
    float t = 0.0f;
    std::size_t moved = 0;
    for (std::size_t i = 0; i < project.elements.size(); ++i) {
        const model::Element& e = project.elements[i];
        t += e.move_secs;
        // A start is moved by changing the pause of the item before it, so the first item is left
        // out: it has none before it.
        if (i > 0 && project.elements[i - 1].pause_secs != unsnapped.elements[i - 1].pause_secs) {
            ++moved;
            // Dividing by the half-second beat gives a whole number when the start is on a beat.
            // The tolerance is in beats, so 0.001 is half a millisecond.
            EXPECT_NEAR(t / 0.5f, std::round(t / 0.5f), 1e-3f) << i;
            EXPECT_GE(project.elements[i - 1].pause_secs, 0.15f) << i;
        }
        t += e.draw_secs + e.pause_secs;
    }
    // Keeps the loop from passing without checking anything. The second item, 0.08 seconds late,
    // should supply at least one moved start.
    EXPECT_GE(moved, 1u);
}

TEST(TemplateBuild, BuildingAfterExistingItemsAppends) {
    model::Project project = testing::empty_project(VideoShape::Wide);
    project.elements.push_back(model::new_element(project, model::TextKind{"Already here", 60.0f, ""}, {0.0f, 0.0f}));
    // A copy rather than a reference, because appending the template's items may reallocate the
    // vector.
    const model::Element existing = project.elements[0];
    const Ids beats = build(project, "history");
    // The returned list holds the template's four beats only and does not count the item that was
    // there before.
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(project.elements[0], existing);
    // One existing item and at least one from each of the four beats make five or more.
    EXPECT_GT(project.elements.size(), 4u);
    EXPECT_FLOAT_EQ(project.elements[1].move_secs, 0.9f);
    // New shots go to the right of what is on the board: the first new item's left edge lies past
    // the old item's right edge.
    EXPECT_GT(testing::box_of(project.elements[1]).min_x, testing::box_of(existing).max_x);
}

// The mistake's two lines, built in every shape and built wide and reframed
// to the narrow ones: "Instead:" starts where "Stop:" starts, under it, and
// the warning sign stands left of both, beside the first line.
TEST(TemplateBuild, TheInsteadLineStartsUnderTheStopLine) {
    // Ten labelled projects: for each of the two templates, three built directly and two reframed
    // from the wide build.
    std::vector<std::pair<std::string, model::Project>> built;
    for (const std::string_view id : {"doing_it_wrong", "how_to"}) {
        for (const VideoShape shape : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square}) {
            model::Project project = testing::empty_project(shape);
            build(project, id);
            built.emplace_back(std::string(id) + " " + std::string(testing::shape_word(shape)), project);
            // Only the wide build is used as a source for reframing; the narrow ones are tested as
            // built.
            if (shape != VideoShape::Wide) continue;
            for (const VideoShape narrow : {VideoShape::Tall, VideoShape::Square})
                built.emplace_back(std::string(id) + " reframed " + std::string(testing::shape_word(narrow)),
                                   reframe::reframe_project(project, narrow, measure()));
        }
    }
    for (const auto& [what, project] : built) {
        SCOPED_TRACE(what);
        // These point into the project held in the list, which must not change while they are in
        // use. If several items matched, the last one would be kept.
        const model::Element* stop = nullptr;
        const model::Element* instead = nullptr;
        const model::Element* sign = nullptr;
        for (const model::Element& e : project.elements) {
            if (const auto* text = std::get_if<model::TextKind>(&e.kind)) {
                // Looks only at how the text begins, so line breaks added further on by wrapping
                // do not matter.
                if (text->text.starts_with("Stop:")) stop = &e;
                if (text->text.starts_with("Instead:")) instead = &e;
            } else if (const auto* drawing = std::get_if<model::DrawingKind>(&e.kind);
                       drawing && drawing->name == "Warning sign") {
                sign = &e;
            }
        }
        // All three must be found before their boxes are read, as a missing one would be a null
        // pointer.
        ASSERT_TRUE(stop && instead && sign);
        const reframe::Box s = testing::box_of(*stop);
        const reframe::Box i = testing::box_of(*instead);
        const reframe::Box w = testing::box_of(*sign);
        EXPECT_NEAR(i.min_x, s.min_x, 0.5f);
        // Y grows downwards, so a top edge greater than the other line's bottom edge means below
        // it with a gap.
        EXPECT_GT(i.min_y, s.max_y);
        EXPECT_LT(w.max_x, s.min_x);
        // Uses the sign's position rather than its box: it must fall within the height of the
        // "Stop:" text, while the sign's box may reach above or below.
        EXPECT_GE(sign->pos[1], s.min_y);
        EXPECT_LE(sign->pos[1], s.max_y);
        // The camera is optional, so it is checked before it is read. Matching cameras mean the
        // sign and both lines are seen in one view.
        ASSERT_TRUE(stop->camera && instead->camera && sign->camera);
        EXPECT_TRUE(model::cameras_match(*stop->camera, *instead->camera));
        EXPECT_TRUE(model::cameras_match(*stop->camera, *sign->camera));
    }
}

TEST(TemplateBuild, AnUnknownIdListsEveryTemplate) {
    model::Project project = testing::empty_project(VideoShape::Tall);
    // Lower than the 2 seconds a successful build would raise it to, so a look applied before the
    // id was checked would show up in the final comparison.
    project.end_hold_secs = 0.5f;
    const model::Project before = project;
    const auto built = build_from_template(project, "Explain", {}, measure());
    ASSERT_FALSE(built.has_value());
    // The message repeats the id as typed and lists the templates in table order, so adding or
    // moving a template changes this text.
    EXPECT_EQ(built.error(),
              "No template called 'Explain'. Options: explain, tips, myth, problem_solution, how_to, one_number, "
              "doing_it_wrong, case_study, story, compare, history, data");
    EXPECT_EQ(project, before);
}

}  // namespace
}  // namespace ovrane::snippets
