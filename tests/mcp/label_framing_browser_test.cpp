// Labels shown with their drawings, cards read where they land. Projects are
// built item by item through the agent tools as agents build them (a title,
// drawings each followed by its text label, arrows, a card), placed by the
// tools, placed by hand with each label 170 below its drawing, and laid out
// again by auto_layout, in every shape, their cards rendered by the browser.
// Then, at every moment from a label's entrance to the end of its pause, the
// camera the timeline has shows the drawing it names whole in the frame with
// it; at a card's settled moment its body text is at least 2.9 % of the frame's
// height; and, as everywhere, every item in view is whole and clear of the
// frame's edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "mcp/dispatcher.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/tool_recipes.hpp"
#include "model/camera.hpp"
#include "model/card_reading.hpp"
#include "model/label_pairs.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "render/element_size.hpp"
#include "support/settled_views.hpp"

namespace ovrane::mcp::testing {
namespace {

constexpr std::uint32_t kQuality = 360;
constexpr float kFps = 10.0f;

const char* const kDrawings[] = {"Rocket", "Airplane", "Sun", "Laptop", "Gear", "Light bulb"};
const char* const kLabels[] = {"Launch", "Plane", "Morning sun", "Plan the week", "Form a team", "Delivered"};

json card_call(const char* card) {
    if (std::string(card) == "compare")
        return {{"template", "compare"},
                {"fields", {{"left_title", "Before"}, {"left", "Slow\nManual"}, {"right_title", "After"},
                            {"right", "Fast\nAutomatic"}}}};
    if (std::string(card) == "chart")
        return {{"template", "chart"}, {"fields", {{"title", "Where it goes"}, {"data", "Rent, 40\nFood, 25\nFun, 10"}}}};
    return {{"template", "steps"},
            {"fields", {{"title", "How it works"}, {"steps", "Order\nPack\nShip\nArrive"}}}};
}

// A title, `drawings` drawings each followed by its label, an arrow between
// the first two, a card: placed by the tools.
std::vector<Call> placed_by_tools(int drawings, const char* card) {
    std::vector<Call> calls{{"add_text", {{"text", "How a parcel travels"}, {"size", 72}}}};
    for (int k = 0; k < drawings; ++k) {
        calls.push_back({"add_drawing", {{"name", kDrawings[k]}}});
        calls.push_back({"add_text", {{"text", kLabels[k]}}});
        if (k == 0) calls.push_back({"add_drawing", {{"name", "Arrow"}}});
    }
    calls.push_back({"add_card", card_call(card)});
    return calls;
}

// A row of drawings at y 0, each label 170 below its drawing, arrows between
// them, a card below them at `card_y`: placed by hand.
std::vector<Call> placed_by_hand(int drawings, const char* card, float card_y = 700.0f) {
    std::vector<Call> calls{{"add_text", {{"text", "How a parcel travels"}, {"size", 72}, {"x", 0}, {"y", -420}}}};
    const float step = 600.0f;
    const float left = -step * static_cast<float>(drawings - 1) / 2.0f;
    for (int k = 0; k < drawings; ++k) {
        const float x = left + step * static_cast<float>(k);
        calls.push_back({"add_drawing", {{"name", kDrawings[k]}, {"x", x}, {"y", 0}}});
        calls.push_back({"add_text", {{"text", kLabels[k]}, {"x", x}, {"y", 170}}});
        if (k + 1 < drawings)
            calls.push_back({"add_drawing", {{"name", "Arrow"}, {"x", x + step / 2.0f}, {"y", 0}, {"scale", 0.4}}});
    }
    json c = card_call(card);
    c["x"] = 0;
    c["y"] = card_y;
    calls.push_back({"add_card", c});
    return calls;
}

std::vector<Recipe> recipes() {
    return {{"placed by the tools", placed_by_tools(6, "steps")},
            {"placed by the tools, four", placed_by_tools(4, "compare")},
            {"placed by hand, six", placed_by_hand(6, "steps")},
            {"placed by hand, four", placed_by_hand(4, "chart")},
            {"placed by hand, the card just under the labels", placed_by_hand(6, "steps", 420.0f)},
            {"auto_layout grid", then(placed_by_tools(5, "compare"), {"auto_layout", {{"style", "grid"}}})}};
}

model::BoardRect box_of(const model::Element& e, model::Pair size) {
    return {e.pos[0] - std::fabs(size[0]) / 2.0f, e.pos[1] - std::fabs(size[1]) / 2.0f,
            e.pos[0] + std::fabs(size[0]) / 2.0f, e.pos[1] + std::fabs(size[1]) / 2.0f};
}

bool whole_in_frame(model::VideoShape shape, const model::Camera& c, const model::BoardRect& r) {
    const model::ShapeFraming& f = model::shape_framing(shape);
    const float hw = f.frame_w / c.zoom / 2.0f;
    const float hh = f.frame_h / c.zoom / 2.0f;
    constexpr float tolerance = 1.0f;
    return r.min_x >= c.center[0] - hw - tolerance && r.max_x <= c.center[0] + hw + tolerance &&
           r.min_y >= c.center[1] - hh - tolerance && r.max_y <= c.center[1] + hh + tolerance;
}

struct Tally {
    int labels = 0;
    int labels_alone = 0;
    int cards = 0;
    int cards_small = 0;
};

// The labels (each text added right after a drawing that is not an arrow)
// and cards of the project as the video of `shape` shows it.
void check(const std::string& what, const model::Project& project, model::VideoShape shape, Tally& tally,
           std::vector<std::string>& failures) {
    offscreen::FrameRenderer renderer = offscreen::new_frame_renderer(project, kQuality, shape);
    const model::Project& laid = renderer.project;
    const model::ElementSizeFn size = [&](const model::Element& e) {
        return render::element_bounding_size(*renderer.context, e);
    };
    test_support::check_settled_views(what, laid, size, failures);
    const std::vector<model::ElementSlot> slots = model::element_slots(laid.elements);
    const float frame_h = model::shape_framing(shape).frame_h;
    for (std::size_t i = 0; i < laid.elements.size(); ++i) {
        const model::Element& e = laid.elements[i];
        const bool label = i > 0 && std::holds_alternative<model::TextKind>(e.kind) &&
                           std::holds_alternative<model::DrawingKind>(laid.elements[i - 1].kind) &&
                           !model::is_arrow(laid.elements[i - 1]);
        if (label) {
            ++tally.labels;
            const model::BoardRect own = box_of(e, size(e));
            const model::BoardRect drawing = box_of(laid.elements[i - 1], size(laid.elements[i - 1]));
            for (float t = slots[i].draw_start; t < slots[i].end; t += 1.0f / kFps) {
                const model::Camera c = model::evaluate_timeline(laid, size, t).camera;
                if (whole_in_frame(shape, c, own) && whole_in_frame(shape, c, drawing)) continue;
                ++tally.labels_alone;
                failures.push_back(what + ": label " + std::to_string(i) + " \"" + std::get<model::TextKind>(e.kind).text +
                                   "\" is shown without its drawing " + test_support::describe_rect(drawing) + " at " +
                                   std::to_string(t) + " s (camera (" + std::to_string(int(c.center[0])) + ", " +
                                   std::to_string(int(c.center[1])) + ") zoom " + std::to_string(c.zoom) + ")");
                break;
            }
        }
        if (const std::optional<float> text = model::card_text_height(e, size(e))) {
            ++tally.cards;
            const float t = (slots[i].draw_end + slots[i].end) / 2.0f;
            const model::Camera c = model::evaluate_timeline(laid, size, t).camera;
            const float share = *text * c.zoom / frame_h;
            if (share >= model::READABLE_TEXT && whole_in_frame(shape, c, box_of(e, size(e)))) continue;
            ++tally.cards_small;
            failures.push_back(what + ": card " + std::to_string(i) + " at " + std::to_string(t) + " s: its text is " +
                               std::to_string(share * 100.0f) + " % of the frame's height (card " +
                               test_support::describe_rect(box_of(e, size(e))) + ", zoom " + std::to_string(c.zoom) + ")");
        }
    }
}

TEST(LabelFraming, EveryLabelShowsWithItsDrawingAndEveryCardReads) {
    std::vector<std::string> failures;
    Tally tally;
    for (const Recipe& recipe : recipes()) {
        for (const model::VideoShape shape :
             {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square}) {
            const model::Project made = build_recipe(recipe, shape, "label-framing");
            check(recipe.name + " made " + shape_word(shape), made, shape, tally, failures);
        }
    }
    // Every recipe has its labels and its card.
    EXPECT_EQ(tally.labels, 3 * (6 + 4 + 6 + 4 + 6 + 5));
    EXPECT_EQ(tally.cards, 3 * 6);
    EXPECT_EQ(tally.labels_alone, 0);
    EXPECT_EQ(tally.cards_small, 0);
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// A card placed by hand just under a row of labels, narrowed for a tall or
// square video, would grow up over them: it goes down past them, and says
// so. In wide it keeps its place; so does a card over a picture behind it.
TEST(LabelFraming, ANarrowedCardPlacedUnderLabelsGoesDownPastThem) {
    for (const model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square}) {
        for (const bool backdrop : {false, true}) {
            const std::string what = std::string(shape_word(shape)) + (backdrop ? ", over a picture" : "");
            std::vector<Call> calls = placed_by_hand(6, "steps", 420.0f);
            const Call card = calls.back();
            calls.pop_back();
            if (backdrop) calls.push_back({"add_drawing", {{"name", "Cloud"}, {"x", 0}, {"y", 420}, {"scale", 4}}});
            const fs::path dir = test_support::scratch_dir(std::string("label-card-") + shape_word(shape) +
                                                           (backdrop ? "-backdrop" : ""));
            McpSession session = new_mcp_session((dir / "talk.strovel").string());
            ASSERT_TRUE(call_tool(session, "set_scene", json{{"shape", shape_word(shape)}}).has_value());
            for (const Call& call : calls) ASSERT_TRUE(call_tool(session, call.tool, call.arguments).has_value()) << what;
            const auto added = call_tool(session, card.tool, card.arguments);
            ASSERT_TRUE(added.has_value()) << what << ": " << added.error();
            ASSERT_TRUE(added->contains("card")) << what << ": " << added->dump();
            const model::Element& made = session.project.elements.back();
            const bool moves = shape != model::VideoShape::Wide && !backdrop;
            const std::string notes = (*added)["notes"].dump();
            EXPECT_EQ(notes.find("it would cover the items above it") != std::string::npos, moves) << what << ": " << notes;
            if (!moves) {
                EXPECT_EQ(made.pos[1], 420.0f) << what;
                continue;
            }
            // Below every label, with room for a view at reading size.
            const model::ElementSizeFn size = item_measurer();
            const float top = model::element_rect(made, size).min_y;
            for (std::size_t k = 0; k + 1 < session.project.elements.size(); ++k)
                EXPECT_GT(top, model::element_rect(session.project.elements[k], size).max_y) << what << ": item " << k;
            EXPECT_NE(notes.find(fmt::format("sits at y {:.0f}", made.pos[1])), std::string::npos) << what << ": " << notes;
        }
    }
}

// Automatic placement puts a label just below the drawing it follows (above
// it when below is taken), far nearer it than any other item; so does
// auto_layout.
TEST(LabelFraming, AutomaticPlacementPutsALabelBesideItsDrawing) {
    for (const Recipe& recipe : {Recipe{"placed by the tools", placed_by_tools(6, "steps")},
                                 Recipe{"auto_layout grid", then(placed_by_tools(6, "steps"), {"auto_layout", {}})},
                                 Recipe{"auto_layout row", then(placed_by_tools(6, "steps"),
                                                                {"auto_layout", {{"style", "row"}}})}}) {
        const model::Project made = build_recipe(recipe, model::VideoShape::Wide, "label-placement");
        offscreen::FrameRenderer renderer = offscreen::new_frame_renderer(made, kQuality, made.shape);
        const model::ElementSizeFn size = [&](const model::Element& e) {
            return render::element_bounding_size(*renderer.context, e);
        };
        std::vector<model::BoardRect> boxes;
        for (const model::Element& e : made.elements) boxes.push_back(box_of(e, size(e)));
        const auto gap = [](const model::BoardRect& a, const model::BoardRect& b) {
            const float dx = std::fmax(0.0f, std::fmax(a.min_x - b.max_x, b.min_x - a.max_x));
            const float dy = std::fmax(0.0f, std::fmax(a.min_y - b.max_y, b.min_y - a.max_y));
            return std::hypot(dx, dy);
        };
        int labels = 0;
        for (std::size_t i = 1; i < made.elements.size(); ++i) {
            const model::Element& e = made.elements[i];
            if (!std::holds_alternative<model::TextKind>(e.kind) || model::is_arrow(made.elements[i - 1]) ||
                !std::holds_alternative<model::DrawingKind>(made.elements[i - 1].kind))
                continue;
            ++labels;
            const float own = gap(boxes[i], boxes[i - 1]);
            EXPECT_TRUE(model::read_together(e, boxes[i], made.elements[i - 1], boxes[i - 1]))
                << recipe.name << ": label " << i;
            for (std::size_t j = 0; j < made.elements.size(); ++j) {
                if (j == i || j == i - 1) continue;
                EXPECT_GT(gap(boxes[i], boxes[j]), 2.0f * own) << recipe.name << ": label " << i << " nearer " << j;
            }
        }
        EXPECT_EQ(labels, 6) << recipe.name;
    }
}

}  // namespace
}  // namespace ovrane::mcp::testing
