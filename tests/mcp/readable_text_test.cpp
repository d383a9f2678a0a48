// Long texts put on the board one item at a time through the agent tools, as
// agents build videos: a title and sentences of varied length, with no
// position and with one, in wide, tall and square, as added and after
// auto_layout and auto_direct; and whole videos made from templates. At the settled moment of every text the video
// is painted as it shows it and the text's own ink measured: its lines (ink
// from ascender to descender) are at least 2.9 % of the frame's height, as
// the ready-made shots' texts are. The items stay whole or out of view at
// every settled frame and apart on the board, and a writer's own line breaks
// stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mcp/dispatcher.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/tool_recipes.hpp"
#include "model/camera.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "render/element_size.hpp"
#include "support/png_writer.hpp"
#include "support/settled_views.hpp"

namespace ovrane::mcp::testing {
namespace {

constexpr std::uint32_t kQuality = 720;
constexpr int kInkDifference = 40;
constexpr float kReadableLine = 0.029f;

// A title and four sentences from short to long, with no position.
std::vector<Call> sentences() {
    return {{"add_text", {{"text", "How a seed becomes a forest over a hundred years"}, {"size", 84}}},
            {"add_text", {{"text", "Every tree begins as a seed that lands in good ground."}}},
            {"add_drawing", {{"name", "Tree"}}},
            {"add_text", {{"text", "Roots go down first, looking for water long before the first leaf opens."}}},
            {"add_text",
             {{"text", "Year by year the young trees grow taller, shade the ground below them, and slowly "
                       "make room for the plants and animals that need a forest to live."}}},
            {"add_text", {{"text", "Patience builds forests."}, {"size", 64}}}};
}

// The same kind of texts where the agent gave every position, one with line
// breaks of its own.
std::vector<Call> placed_by_hand() {
    return {{"add_text", {{"text", "Three habits that make saving money feel easy"}, {"size", 80}, {"x", 0}, {"y", -900}}},
            {"add_text",
             {{"text", "Pay yourself first by moving a little money the day your salary arrives."},
              {"x", 0},
              {"y", 0}}},
            {"add_text",
             {{"text", "Keep a list\nof what you buy for one week and read it on a quiet Sunday evening."},
              {"x", 0},
              {"y", 900}}}};
}

std::vector<Recipe> recipes() {
    return {{"sentences", sentences()},
            {"placed by hand", placed_by_hand()},
            {"sentences, auto_layout column", then(sentences(), {"auto_layout", {{"style", "column"}}})},
            {"sentences, auto_layout grid", then(sentences(), {"auto_layout", {{"style", "grid"}}})},
            {"sentences, auto_direct", then(sentences(), {"auto_direct", {{"style", "subtle"}}})},
            {"placed by hand, auto_direct bold", then(placed_by_hand(), {"auto_direct", {{"style", "bold"}}})},
            // Whole videos the program lays out itself, with their examples.
            {"explain template", {{"create_from_template", {{"template", "explain"}}}}},
            {"problem_solution template", {{"create_from_template", {{"template", "problem_solution"}}}}},
            {"story template", {{"create_from_template", {{"template", "story"}}}}}};
}

model::Project build(const Recipe& recipe, model::VideoShape shape) { return build_recipe(recipe, shape, "readable"); }

// The heights in pixels of the runs of rows that hold ink where the two
// frames differ: the text's lines, top to bottom.
std::vector<std::uint32_t> ink_rows(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& without,
                                    std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> runs;
    std::uint32_t run = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        bool ink = false;
        for (std::uint32_t x = 0; x < w && !ink; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
            for (int c = 0; c < 3; ++c) ink = ink || std::abs(int(frame[at + c]) - int(without[at + c])) > kInkDifference;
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

// The tallest line of ink: lines that touch and read as one run (over one and
// a half times the middle run) are left out.
std::uint32_t tallest_line(std::vector<std::uint32_t> runs) {
    if (runs.empty()) return 0;
    std::vector<std::uint32_t> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    const std::uint32_t middle = sorted[sorted.size() / 2];
    std::uint32_t tallest = 0;
    for (const std::uint32_t r : runs)
        if (runs.size() == 1 || 2 * r <= 3 * middle) tallest = std::max(tallest, r);
    return tallest;
}

bool overlap(const model::BoardRect& a, const model::BoardRect& b) {
    return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}

void check(const std::string& what, const model::Project& project, std::vector<std::string>& failures) {
    offscreen::FrameRenderer renderer = offscreen::new_frame_renderer(project, kQuality, project.shape);
    const model::Project laid = renderer.project;
    const model::ElementSizeFn size = [&](const model::Element& e) {
        return render::element_bounding_size(*renderer.context, e);
    };
    test_support::check_settled_views(what, laid, size, failures);
    for (std::size_t i = 0; i < laid.elements.size(); ++i)
        for (std::size_t j = i + 1; j < laid.elements.size(); ++j)
            if (overlap(model::element_rect(laid.elements[i], size), model::element_rect(laid.elements[j], size)))
                failures.push_back(what + ": items " + std::to_string(i) + " and " + std::to_string(j) + " overlap");

    const std::vector<model::ElementSlot> slots = model::element_slots(laid.elements);
    for (std::size_t i = 0; i < laid.elements.size(); ++i) {
        if (!std::holds_alternative<model::TextKind>(laid.elements[i].kind)) continue;
        const float t = (slots[i].draw_end + slots[i].end) / 2.0f;
        // The camera the video has at t held still, without the hand.
        const model::TimelineState state = model::evaluate_timeline(laid, size, t);
        model::Project held = model::clone_project(laid);
        for (model::Element& e : held.elements) {
            e.camera = state.camera;
            e.emphasis = model::Emphasis::None;
        }
        held.camera_drift = false;
        held.punch_in = false;
        held.zoom_out_at_end = false;
        held.hand = model::Pen::None;
        held.vignette = false;
        held.captions = false;
        renderer.project = held;
        const std::vector<std::uint8_t> frame = offscreen::run_offscreen_frame(renderer, t);
        held.elements[i].scale *= 1e-4f;
        renderer.project = held;
        const std::vector<std::uint8_t> without = offscreen::run_offscreen_frame(renderer, t);
        const std::uint32_t line = tallest_line(ink_rows(frame, without, renderer.width, renderer.height));
        const float share = float(line) / float(renderer.height);
        if (share >= kReadableLine) continue;
        failures.push_back(what + ": item " + std::to_string(i) + "'s lines are " + std::to_string(line) + " of " +
                           std::to_string(renderer.height) + " px at " + std::to_string(t) + " s (camera zoom " +
                           std::to_string(state.camera.zoom) + ")");
        const fs::path pictures = fs::path(OVRANE_BINARY_DIR) / "readable-text-findings";
        fs::create_directories(pictures);
        std::string file = what + "-" + std::to_string(i) + ".png";
        std::replace(file.begin(), file.end(), ' ', '_');
        std::replace(file.begin(), file.end(), ',', '_');
        (void)test_support::write_png_file(pictures / file, frame.data(), renderer.width, renderer.height, 4);
    }
}

TEST(ReadableText, TextsAddedItemByItemReadInEveryShape) {
    std::vector<std::string> failures;
    for (const Recipe& recipe : recipes()) {
        for (const model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square})
            check(recipe.name + " " + shape_word(shape), build(recipe, shape), failures);
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// The writer's own line breaks stay where a long text is wrapped, and a text
// that reads well as given is left as it was.
TEST(ReadableText, WrappingKeepsTheWritersBreaksAndShortTexts) {
    for (const model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square}) {
        const fs::path dir = test_support::scratch_dir(std::string("readable-breaks-") + shape_word(shape));
        McpSession session = new_mcp_session((dir / "talk.strovel").string());
        ASSERT_TRUE(call_tool(session, "set_scene", json{{"shape", shape_word(shape)}}).has_value());
        const std::string first = "Keep a list";
        const std::string second = "of what you buy for one week and read it on a quiet Sunday evening with tea.";
        ASSERT_TRUE(call_tool(session, "add_text", json{{"text", first + "\n" + second}}).has_value());
        ASSERT_TRUE(call_tool(session, "add_text", json{{"text", "Save first"}}).has_value());
        const std::string wrapped = std::get<model::TextKind>(session.project.elements[0].kind).text;
        EXPECT_TRUE(wrapped.starts_with(first + "\n")) << shape_word(shape) << ": " << wrapped;
        EXPECT_GT(std::count(wrapped.begin(), wrapped.end(), '\n'), 1) << shape_word(shape) << ": " << wrapped;
        std::string words = wrapped;
        std::replace(words.begin(), words.end(), '\n', ' ');
        EXPECT_EQ(words, first + " " + second) << shape_word(shape);
        EXPECT_EQ(std::get<model::TextKind>(session.project.elements[1].kind).text, "Save first");

        // A new text given through update_element is fitted the same way.
        ASSERT_TRUE(call_tool(session, "update_element", json{{"index", 1}, {"text", second}}).has_value());
        const std::string updated = std::get<model::TextKind>(session.project.elements[1].kind).text;
        EXPECT_NE(updated.find('\n'), std::string::npos) << shape_word(shape) << ": " << updated;
    }
}

// A text no wrap of which reads in one frame (one line of some hundred
// thousand words) is added as it was given: wrapping it would cost many
// passes over the whole text for a picture no one can read.
TEST(ReadableText, ATextTooLongToReadInAnyFrameIsLeftAsGiven) {
    const fs::path dir = test_support::scratch_dir("readable-too-long");
    McpSession session = new_mcp_session((dir / "talk.strovel").string());
    std::string line;
    while (line.size() < 300 * 1024) line += "a line of words that never ends ";
    ASSERT_TRUE(call_tool(session, "add_text", json{{"text", line}}).has_value());
    EXPECT_EQ(std::get<model::TextKind>(session.project.elements[0].kind).text, line);
}

}  // namespace
}  // namespace ovrane::mcp::testing
