// Through the whole settled part of every shot (its items drawing and
// pausing, after the camera's move), the camera the video has at that moment
// (drift and punch-in included) keeps every item of the shot that is on the
// board inside the safe area, marks included; and whatever else it shows is
// whole and at least 3 % in from the frame's edge, or out of view. For every template built in each shape (as it comes and
// directed), and built wide and reframed to tall and square.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "director/preset.hpp"
#include "model/camera.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"
#include "reframe/groups.hpp"
#include "reframe/reframe.hpp"
#include "snippets/add_shot.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/templates.hpp"
#include "support/settled_views.hpp"

namespace ovrane::snippets {
namespace {

using testing::measure;
using testing::shape_word;

constexpr float kStep = 1.0f / 30.0f;  // every frame of a 30 fps video
constexpr float kTolerance = 1.0f;     // board units

struct Count {
    int items = 0;     // items checked (each at every frame of its shot's settled part)
    int outside = 0;   // items found outside at some frame
};

// The safe area seen through `camera`, in board units.
model::BoardRect safe_rect(const model::Project& project, const model::Camera& camera) {
    return model::safe_rect(project.captions, project.shape, camera);
}

bool inside(const model::BoardRect& r, const model::BoardRect& area) {
    return r.min_x >= area.min_x - kTolerance && r.max_x <= area.max_x + kTolerance &&
           r.min_y >= area.min_y - kTolerance && r.max_y <= area.max_y + kTolerance;
}

void check_settled(const std::string& what, const model::Project& project, Count& count,
                   std::vector<std::string>& failures) {
    const std::vector<model::ElementSlot> slots = model::element_slots(project.elements);
    const std::size_t n = project.elements.size();
    const std::vector<model::BoardRect> inks = test_support::whole_inks(project, measure());
    std::vector<bool> found(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const model::Element& shown = project.elements[i];
        for (float t = slots[i].draw_start; t < slots[i].end; t += kStep) {
            const model::TimelineState state = model::evaluate_timeline(project, measure(), t);
            const model::BoardRect area = safe_rect(project, state.camera);
            for (std::size_t j = 0; j < n; ++j) {
                const model::Element& e = project.elements[j];
                const bool same_shot = e.camera && shown.camera && model::cameras_match(*e.camera, *shown.camera);
                if (!same_shot || !(state.progress[j] > 0.0f) || state.exit_progress[j] > 0.0f || found[j]) continue;
                if (inside(inks[j], area)) continue;
                found[j] = true;
                failures.push_back(what + ": item " + std::to_string(j) + " leaves the safe area at " +
                                   std::to_string(t) + " s: its ink " + test_support::describe_rect(inks[j]) + ", the safe area " +
                                   test_support::describe_rect(area) + " (camera zoom " + std::to_string(state.camera.zoom) + ")");
            }
        }
    }
    count.items += static_cast<int>(n);
    for (bool f : found) count.outside += f ? 1 : 0;
}

// The projects the framing checks walk in one shape: every template made
// there (as it comes, and with the director's bold pass, which adds floats and
// underlines to items framed without them), and, in the narrow shapes, made
// wide and reframed.
struct Case {
    std::string what;
    model::Project project;
    bool reframed = false;
};

std::vector<Case> template_cases(model::VideoShape shape) {
    std::vector<Case> cases;
    for (const TemplateDef& def : TEMPLATES) {
        model::Project project = testing::empty_project(shape);
        if (!build_from_template(project, def.id, {}, measure()).has_value()) {
            ADD_FAILURE() << def.id << " was not built";
            continue;
        }
        // The look every template sets: drift and punch-in on.
        EXPECT_TRUE(project.camera_drift && project.punch_in) << def.id;
        model::Project directed = model::clone_project(project);
        director::apply_cinematic_preset(directed, director::CinematicPreset::Bold);
        cases.push_back({std::string(def.id) + " made " + shape_word(shape), std::move(project)});
        cases.push_back({std::string(def.id) + " made " + shape_word(shape) + " and directed", std::move(directed)});
        if (shape == model::VideoShape::Wide) continue;
        model::Project wide = testing::empty_project(model::VideoShape::Wide);
        if (!build_from_template(wide, def.id, {}, measure()).has_value()) continue;
        cases.push_back({std::string(def.id) + " wide reframed to " + shape_word(shape),
                         reframe::reframe_project(wide, shape, measure()), true});
    }
    return cases;
}

constexpr model::VideoShape kShapes[] = {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square};

TEST(SettledFraming, EveryTemplateShotStaysInsideTheSafeAreaAtEveryFrame) {
    std::vector<std::string> failures;
    for (const model::VideoShape shape : kShapes) {
        Count made;
        Count reframed;
        for (const Case& c : template_cases(shape))
            check_settled(c.what, c.project, c.reframed ? reframed : made, failures);
        std::printf("%s: %d items made there, %d outside; %d reframed from wide, %d outside\n", shape_word(shape),
                    made.items, made.outside, reframed.items, reframed.outside);
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// Items that the wide shot shows as one group (a label with its picture, an
// icon with its line) are still shown together after reframing: when the
// later one has settled, the earlier one is inside the safe area with it,
// on the same side of it as before, apart from it.
void check_groups_kept(const std::string& what, const model::Project& wide, const model::Project& narrow,
                       std::vector<std::string>& failures) {
    std::vector<reframe::Box> boxes;
    for (const model::Element& e : wide.elements) boxes.push_back(model::element_rect(e, measure()));
    const std::vector<model::ElementSlot> slots = model::element_slots(narrow.elements);
    std::size_t first = 0;
    while (first < wide.elements.size()) {
        std::size_t last = first;
        while (last + 1 < wide.elements.size() && wide.elements[last + 1].camera && wide.elements[first].camera &&
               *wide.elements[last + 1].camera == *wide.elements[first].camera)
            ++last;
        const std::vector<std::size_t> group_of = reframe::shot_groups(wide.elements, boxes, first, last);
        for (std::size_t b = first; b <= last; ++b) {
            const float t = (slots[b].draw_end + slots[b].end) / 2.0f;
            const model::TimelineState state = model::evaluate_timeline(narrow, measure(), t);
            const model::BoardRect area = safe_rect(narrow, state.camera);
            for (std::size_t a = first; a < b; ++a) {
                if (group_of[a - first] != group_of[b - first]) continue;
                const std::string pair = what + ": items " + std::to_string(a) + " and " + std::to_string(b);
                const reframe::Box na = testing::box_of(narrow.elements[a]);
                const reframe::Box nb = testing::box_of(narrow.elements[b]);
                if (state.exit_progress[a] == 0.0f && !inside(na, area))
                    failures.push_back(pair + " are grouped but not shown together at " + std::to_string(t) + " s");
                const auto side = [](float v) { return v > 1.0f ? 1 : v < -1.0f ? -1 : 0; };
                const auto cx = [](const reframe::Box& r) { return (r.min_x + r.max_x) / 2.0f; };
                const auto cy = [](const reframe::Box& r) { return (r.min_y + r.max_y) / 2.0f; };
                const bool stacked = std::fabs(cy(boxes[b]) - cy(boxes[a])) > std::fabs(cx(boxes[b]) - cx(boxes[a]));
                const bool order_kept = stacked ? side(cy(nb) - cy(na)) == side(cy(boxes[b]) - cy(boxes[a]))
                                                : side(cx(nb) - cx(na)) == side(cx(boxes[b]) - cx(boxes[a]));
                if (!order_kept) failures.push_back(pair + " are grouped but change places");
                if (reframe::boxes_overlap(na, nb)) failures.push_back(pair + " are grouped but overlap");
            }
        }
        first = last + 1;
    }
}

// At every frame of every item's settled part, everything on the board that
// the camera shows is whole and at least 3 % of the frame in from each edge:
// no leftover of an earlier shot sliced at a side, no item pressed against an
// edge, drift and punch-in included.
TEST(SettledFraming, EveryTemplateShotShowsItsNeighboursWholeOrNotAtAll) {
    std::vector<std::string> failures;
    for (const model::VideoShape shape : kShapes) {
        for (const Case& c : template_cases(shape))
            test_support::check_settled_views(c.what, c.project, measure(), failures);
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// The marks an emphasised item carries (the takeaway's ring, a heading's
// underline, a highlighter, a float or a pulse) reach past its box by
// `emphasis_reach`; at the middle of the item's settled part, when its
// marks are all drawn, they touch nothing else on the board: the ring round
// the takeaway never runs through the key beside it.
void check_marks_clear(const std::string& what, const model::Project& project, std::vector<std::string>& failures) {
    const std::vector<model::ElementSlot> slots = model::element_slots(project.elements);
    const std::size_t n = project.elements.size();
    const std::vector<model::BoardRect> inks = test_support::whole_inks(project, measure());
    for (std::size_t i = 0; i < n; ++i) {
        if (project.elements[i].emphasis == model::Emphasis::None) continue;
        const float t = (slots[i].draw_end + slots[i].end) / 2.0f;
        const model::TimelineState state = model::evaluate_timeline(project, measure(), t);
        if (state.exit_progress[i] > 0.0f) continue;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || !(state.progress[j] > 0.0f) || state.exit_progress[j] > 0.0f) continue;
            const model::BoardRect other = model::element_rect(project.elements[j], measure());
            if (!reframe::boxes_overlap(inks[i], other)) continue;
            failures.push_back(what + ": the marks of item " + std::to_string(i) + " reach " + test_support::describe_rect(inks[i]) +
                               ", through item " + std::to_string(j) + " at " + test_support::describe_rect(other));
        }
    }
}

TEST(SettledFraming, EmphasisMarksStayClearOfTheirNeighbours) {
    std::vector<std::string> failures;
    for (const model::VideoShape shape : kShapes) {
        for (const Case& c : template_cases(shape)) check_marks_clear(c.what, c.project, failures);
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

TEST(SettledFraming, ReframedShotsKeepTheirGroups) {
    std::vector<std::string> failures;
    for (const TemplateDef& def : TEMPLATES) {
        model::Project wide = testing::empty_project(model::VideoShape::Wide);
        ASSERT_TRUE(build_from_template(wide, def.id, {}, measure()).has_value()) << def.id;
        for (const model::VideoShape shape : {model::VideoShape::Tall, model::VideoShape::Square}) {
            const model::Project narrow = reframe::reframe_project(wide, shape, measure());
            check_groups_kept(std::string(def.id) + " reframed " + shape_word(shape), wide, narrow, failures);
        }
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

TEST(SettledFraming, AReframedListKeepsEachPictureWithItsWords) {
    // A list of five points, each a picture beside its words, made wide and
    // reframed to the narrow shapes: every picture is shown through the same
    // camera as its words, and both lie inside that camera's safe area.
    for (const auto& [heading, captions] : {std::pair{"Five habits", false}, std::pair{"", true}}) {
        model::Project wide = testing::empty_project(model::VideoShape::Wide);
        wide.captions = captions;
        const FieldMap fields{{"heading", heading},
                              {"points", "Pay yourself first\nAutomate a small transfer\nReview spending every "
                                         "Sunday\nCook at home on weekdays\nKeep one card for bills"}};
        ASSERT_TRUE(add_snippet_shot(wide, "points", fields, measure()).has_value());
        // Pairs of a picture and the words on its line, found in the wide layout.
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        for (std::size_t i = 0; i < wide.elements.size(); ++i) {
            if (!std::holds_alternative<model::DrawingKind>(wide.elements[i].kind)) continue;
            for (std::size_t j = 0; j < wide.elements.size(); ++j) {
                if (std::holds_alternative<model::TextKind>(wide.elements[j].kind) &&
                    std::fabs(wide.elements[j].pos[1] - wide.elements[i].pos[1]) < 1.0f)
                    pairs.emplace_back(i, j);
            }
        }
        ASSERT_EQ(pairs.size(), 5u);
        for (const model::VideoShape shape : {model::VideoShape::Tall, model::VideoShape::Square}) {
            const model::Project narrow = reframe::reframe_project(wide, shape, measure());
            for (const auto& [picture, words] : pairs) {
                const std::string what = std::string(shape_word(shape)) + (captions ? " with captions" : "") +
                                         ", point " + std::to_string(words);
                const model::Element& p = narrow.elements[picture];
                const model::Element& w = narrow.elements[words];
                ASSERT_TRUE(p.camera && w.camera) << what;
                EXPECT_TRUE(model::cameras_match(*p.camera, *w.camera)) << what;
                const model::BoardRect area = safe_rect(narrow, *w.camera);
                EXPECT_TRUE(inside(model::element_ink_rect(p, measure()(p)), area)) << what << ": picture";
                EXPECT_TRUE(inside(model::element_ink_rect(w, measure()(w)), area)) << what << ": words";
                // Still beside each other: the picture's middle on the words' lines.
                const model::BoardRect words_box = model::element_rect(w, measure());
                EXPECT_GE(p.pos[1], words_box.min_y) << what;
                EXPECT_LE(p.pos[1], words_box.max_y) << what;
                EXPECT_LT(p.pos[0], words_box.min_x) << what;
            }
        }
    }
}

}  // namespace
}  // namespace ovrane::snippets
