// Projects built item by item through the agent tools, the way an agent
// builds them (items placed by the tools, items placed by hand, every
// auto_layout style, auto_direct subtle and bold, slides), made wide, tall
// and square and made wide then reframed to tall and square: at every frame
// of every item's settled part, each item the camera shows is whole and at
// least 3 % in from each edge of the frame, or wholly out of view. Then the
// middle of each item's settled part is painted as the video shows it, and
// no item's ink may lie in the frame's outer 3 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mcp/dispatcher.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/tool_recipes.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "render/element_size.hpp"
#include "support/png_writer.hpp"
#include "support/settled_views.hpp"

namespace ovrane::mcp::testing {
namespace {

constexpr std::uint32_t kQuality = 360;
// A pixel is an item's ink when a channel differs from the empty board by more.
constexpr int kInkDifference = 24;

// Six items with no position, as the agent added them.
std::vector<Call> placed_by_tools() {
    return {{"add_text", {{"text", "Why saving matters"}, {"size", 72}}},
            {"add_drawing", {{"name", "Coin"}}},
            {"add_text", {{"text", "Start early"}}},
            {"add_drawing", {{"name", "Calendar"}}},
            {"add_text", {{"text", "Let it grow"}}},
            {"add_drawing", {{"name", "Line graph"}}}};
}

// A title above a coin, and a line beside a calendar below them.
std::vector<Call> placed_by_hand() {
    return {{"add_text", {{"text", "Pay yourself first"}, {"size", 80}, {"x", 0}, {"y", -300}}},
            {"add_drawing", {{"name", "Coin"}, {"x", 0}, {"y", 40}}},
            {"add_text", {{"text", "Start early"}, {"x", -520}, {"y", 380}}},
            {"add_drawing", {{"name", "Calendar"}, {"x", 80}, {"y", 380}}}};
}

std::vector<Recipe> recipes() {
    std::vector<Recipe> out{{"placed by the tools", placed_by_tools()}, {"placed by hand", placed_by_hand()}};
    for (const char* style : {"grid", "row", "column", "zigzag"})
        out.push_back({std::string("auto_layout ") + style,
                       then(placed_by_tools(), {"auto_layout", {{"style", style}}})});
    out.push_back({"auto_direct subtle", then(placed_by_hand(), {"auto_direct", {{"style", "subtle"}}})});
    out.push_back({"auto_direct bold", then(placed_by_hand(), {"auto_direct", {{"style", "bold"}}})});
    out.push_back({"auto_direct bold, placed by the tools", then(placed_by_tools(), {"auto_direct", {{"style", "bold"}}})});
    out.push_back({"three slides",
                   {{"add_slide", {{"title", "Why budgets work"}, {"bullets", {"Know your costs", "Plan ahead"}}}},
                    {"add_slide", {{"title", "Pay yourself first"}, {"drawing", "Coin"}}},
                    {"add_slide",
                     {{"title", "Let it grow"}, {"bullets", {"Small steps", "Every week"}}, {"drawing", "Line graph"}}}}});
    return out;
}

model::Project build(const Recipe& recipe, model::VideoShape shape) { return build_recipe(recipe, shape, "settled"); }

// Ink (pixels that differ from the empty board) in the frame's outer 3 %, as
// a count of pixels.
std::size_t ink_at_the_edge(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& empty,
                            std::uint32_t w, std::uint32_t h) {
    // Less a pixel of rounding on the inner side.
    const auto mx = static_cast<std::uint32_t>(test_support::kEdgeMargin * float(w)) - 1;
    const auto my = static_cast<std::uint32_t>(test_support::kEdgeMargin * float(h)) - 1;
    std::size_t count = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (x >= mx && x < w - mx && y >= my && y < h - my) continue;
            const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(frame[at + c]) - int(empty[at + c])) > kInkDifference) {
                    ++count;
                    break;
                }
        }
    }
    return count;
}

// The project as the video of `shape` shows it, checked on the board at every
// settled frame and painted at the middle of each item's settled part.
void check(const std::string& what, const model::Project& project, model::VideoShape shape,
           std::vector<std::string>& failures) {
    offscreen::FrameRenderer renderer = offscreen::new_frame_renderer(project, kQuality, shape);
    const model::Project laid = renderer.project;  // reframed when made in another shape
    const model::ElementSizeFn size = [&](const model::Element& e) {
        return render::element_bounding_size(*renderer.context, e);
    };
    const std::size_t before = failures.size();
    test_support::check_settled_views(what, laid, size, failures);
    if (failures.size() > before) return;  // the stills would show the same

    const std::vector<model::ElementSlot> slots = model::element_slots(laid.elements);
    for (std::size_t i = 0; i < laid.elements.size(); ++i) {
        const float t = (slots[i].draw_end + slots[i].end) / 2.0f;
        const model::TimelineState state = model::evaluate_timeline(laid, size, t);
        // The camera the video has at t, held on every item; the hand, which
        // may leave the frame, is away.
        model::Project held = model::clone_project(laid);
        for (model::Element& e : held.elements) e.camera = state.camera;
        held.camera_drift = false;
        held.punch_in = false;
        held.zoom_out_at_end = false;
        held.hand = model::Pen::None;
        renderer.project = held;
        const std::vector<std::uint8_t> frame = offscreen::run_offscreen_frame(renderer, t);
        for (model::Element& e : held.elements) e.scale *= 1e-4f;
        renderer.project = held;
        const std::vector<std::uint8_t> empty = offscreen::run_offscreen_frame(renderer, t);
        const std::size_t edge = ink_at_the_edge(frame, empty, renderer.width, renderer.height);
        if (edge == 0) continue;
        failures.push_back(what + ": " + std::to_string(edge) + " pixels of ink at the frame's edge at " +
                           std::to_string(t) + " s (middle of item " + std::to_string(i) + ")");
        const fs::path pictures = fs::path(OVRANE_BINARY_DIR) / "settled-view-findings";
        fs::create_directories(pictures);
        std::string file = what + "-" + std::to_string(i) + ".png";
        std::replace(file.begin(), file.end(), ' ', '_');
        std::replace(file.begin(), file.end(), ',', '_');
        (void)test_support::write_png_file(pictures / file, frame.data(), renderer.width, renderer.height, 4);
    }
}

TEST(SettledViews, ProjectsBuiltItemByItemShowEveryItemWholeOrNotAtAll) {
    std::vector<std::string> failures;
    for (const Recipe& recipe : recipes()) {
        for (const model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square}) {
            const model::Project made = build(recipe, shape);
            check(recipe.name + " made " + shape_word(shape), made, shape, failures);
            if (shape != model::VideoShape::Wide) continue;
            for (const model::VideoShape target : {model::VideoShape::Tall, model::VideoShape::Square})
                check(recipe.name + " made wide, shown " + shape_word(target), made, target, failures);
        }
    }
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace ovrane::mcp::testing
