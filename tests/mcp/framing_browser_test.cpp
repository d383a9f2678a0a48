// Everything a viewer is meant to read stays inside the frame's safe area at
// the moment it is read. Every video template, every snippet and a slide with
// a long title are built through the agent tools in each shape (and built wide,
// then reframed to tall and square as the export does), their cards rendered
// by the browser; then each text and card is painted in the middle of its
// pause, with the drift and punch-in the video has there, once as it is and
// once shrunk to nothing with the camera held, and the pixels that differ
// (that item's own ink, its marks included) must lie inside the safe area.
// The hand is on, as in a new project: it may leave the frame, items may not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "export/prepare.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/tool_recipes.hpp"
#include "model/camera.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "render/element_size.hpp"
#include "snippets/snippet_table.hpp"
#include "snippets/templates.hpp"
#include "support/png_writer.hpp"

namespace ovrane::mcp::testing {
namespace {

constexpr std::uint32_t kQuality = 360;
// A pixel counts as the item's when a channel differs by more than this.
constexpr int kInkDifference = 24;
// Rounding of the frame's edges to whole pixels.
constexpr float kTolerancePixels = 1.0f;

struct Built {
    std::string name;
    model::Project project;
};

// A project made the way an agent makes one: a fresh session in `shape`,
// then one tool call.
Built build(const std::string& name, model::VideoShape shape, const char* tool, const json& arguments) {
    const fs::path dir = test_support::scratch_dir("framing-" + name + "-" + shape_word(shape));
    McpSession session = new_mcp_session((dir / "talk.strovel").string());
    const auto shaped = call_tool(session, "set_scene", json{{"shape", shape_word(shape)}});
    EXPECT_TRUE(shaped.has_value()) << name << ": " << (shaped ? "" : shaped.error());
    const auto made = call_tool(session, tool, arguments);
    EXPECT_TRUE(made.has_value()) << name << ": " << (made ? "" : made.error());
    return Built{name, std::move(session.project)};
}

struct Tally {
    int checked = 0;
    int outside = 0;
};

// The box of pixels where two frames differ, or none.
struct PixelBox {
    int min_x = 1 << 30;
    int min_y = 1 << 30;
    int max_x = -1;
    int max_y = -1;
    bool empty() const { return max_x < 0; }
};

PixelBox difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t w,
                    std::uint32_t h) {
    PixelBox box;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
            bool differs = false;
            for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(a[at + c]) - int(b[at + c])) > kInkDifference;
            if (!differs) continue;
            box.min_x = std::min(box.min_x, int(x));
            box.min_y = std::min(box.min_y, int(y));
            box.max_x = std::max(box.max_x, int(x));
            box.max_y = std::max(box.max_y, int(y));
        }
    }
    return box;
}

// Checks every text and card of `built` shown in `shape`; findings go to
// `failures`, and a frame of each finding is saved for a person to look at.
void check_items(const Built& built, model::VideoShape shape, Tally& tally, std::vector<std::string>& failures) {
    model::Project still = model::clone_project(built.project);
    // Cards are shown still: their last frame is what is read, and capturing
    // every frame of every animated card would take the browser minutes.
    for (model::Element& e : still.elements)
        if (auto* web = std::get_if<model::WebKind>(&e.kind)) web->card.animate = false;
    ASSERT_NE(still.hand, model::Pen::None);
    auto carded = exporting::render_project_cards(still);
    ASSERT_TRUE(carded.has_value()) << built.name << ": " << carded.error();

    offscreen::FrameRenderer renderer = offscreen::new_frame_renderer(*carded, kQuality, shape);
    const model::Project laid = renderer.project;  // reframed for `shape` when built in another
    const model::ElementSizeFn size = [&](const model::Element& e) {
        return render::element_bounding_size(*renderer.context, e);
    };
    const std::vector<model::ElementSlot> slots = model::element_slots(laid.elements);
    const model::SafeArea& safe = model::safe_area(shape, laid.captions);
    const float w = static_cast<float>(renderer.width);
    const float h = static_cast<float>(renderer.height);

    for (std::size_t i = 0; i < laid.elements.size(); ++i) {
        const model::Element& item = laid.elements[i];
        if (!std::holds_alternative<model::TextKind>(item.kind) && !std::holds_alternative<model::WebKind>(item.kind))
            continue;
        const float t = slots[i].draw_end + item.pause_secs / 2.0f;
        const model::TimelineState state = model::evaluate_timeline(laid, size, t);

        // The frame as the video shows it, with the camera it has at t held
        // on every item so that shrinking one cannot move it.
        model::Project held = model::clone_project(laid);
        for (model::Element& e : held.elements) e.camera = state.camera;
        held.camera_drift = false;
        held.punch_in = false;
        held.zoom_out_at_end = false;
        renderer.project = held;
        const std::vector<std::uint8_t> with = offscreen::run_offscreen_frame(renderer, t);
        held.elements[i].scale *= 1e-4f;
        renderer.project = held;
        const std::vector<std::uint8_t> without = offscreen::run_offscreen_frame(renderer, t);

        const PixelBox ink = difference(with, without, renderer.width, renderer.height);
        ++tally.checked;
        const bool inside = !ink.empty() && float(ink.min_x) >= safe.x0 * w - kTolerancePixels &&
                            float(ink.max_x + 1) <= safe.x1 * w + kTolerancePixels &&
                            float(ink.min_y) >= safe.y0 * h - kTolerancePixels &&
                            float(ink.max_y + 1) <= safe.y1 * h + kTolerancePixels;
        if (inside) continue;
        ++tally.outside;
        const std::string what = built.name + " in " + shape_word(shape) + ", item " + std::to_string(i) + " at " +
                                 std::to_string(t) + " s";
        failures.push_back(ink.empty() ? what + ": not seen at all"
                                       : what + ": ink at x " + std::to_string(ink.min_x) + ".." +
                                             std::to_string(ink.max_x) + ", y " + std::to_string(ink.min_y) + ".." +
                                             std::to_string(ink.max_y) + " of " + std::to_string(renderer.width) +
                                             "x" + std::to_string(renderer.height));
        const fs::path pictures = fs::path(OVRANE_BINARY_DIR) / "framing-findings";
        fs::create_directories(pictures);
        std::string file = built.name + "-" + shape_word(shape) + "-" + std::to_string(i) + ".png";
        std::replace(file.begin(), file.end(), ' ', '_');
        (void)test_support::write_png_file(pictures / file, with.data(), renderer.width, renderer.height, 4);
    }
}

// Builds with `make` in every shape and checks each build in its own shape;
// the wide one is also reframed to tall and square.
template <class Make>
void check_in_every_shape(const std::string& name, Make make, std::map<std::string, Tally>& tallies,
                          std::vector<std::string>& failures) {
    for (const model::VideoShape shape : {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square}) {
        const Built built = make(shape);
        check_items(built, shape, tallies[std::string("made ") + shape_word(shape)], failures);
        if (shape != model::VideoShape::Wide) continue;
        for (const model::VideoShape target : {model::VideoShape::Tall, model::VideoShape::Square}) {
            check_items(built, target, tallies[std::string("wide reframed to ") + shape_word(target)], failures);
        }
    }
    (void)name;
}

void report(const std::map<std::string, Tally>& tallies, const std::vector<std::string>& failures) {
    for (const auto& [what, tally] : tallies)
        std::printf("%s: %d items checked, %d outside the safe area\n", what.c_str(), tally.checked, tally.outside);
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

TEST(Framing, EveryTemplateKeepsItsTextsAndCardsInsideTheSafeArea) {
    std::map<std::string, Tally> tallies;
    std::vector<std::string> failures;
    for (const snippets::TemplateDef& def : snippets::TEMPLATES) {
        const std::string id(def.id);
        check_in_every_shape(
            id,
            [&](model::VideoShape shape) {
                return build(id, shape, "create_from_template", json{{"template", id}});
            },
            tallies, failures);
    }
    report(tallies, failures);
}

TEST(Framing, EverySnippetAndALongSlideKeepTheirItemsInsideTheSafeArea) {
    std::map<std::string, Tally> tallies;
    std::vector<std::string> failures;
    for (const snippets::SnippetDef& def : snippets::SNIPPETS) {
        const std::string id(def.id);
        check_in_every_shape(
            id, [&](model::VideoShape shape) { return build(id, shape, "add_snippet", json{{"snippet", id}}); },
            tallies, failures);
    }
    // Sixty characters of title, as people write them.
    const std::string title = "Why every small business needs a simple budget before growth";
    ASSERT_EQ(title.size(), 60u);
    check_in_every_shape(
        "slide",
        [&](model::VideoShape shape) {
            return build("slide", shape, "add_slide",
                         json{{"title", title},
                              {"bullets", {"Know where each dollar goes every month", "Plan for the slow season",
                                           "Grow only what pays for itself"}}});
        },
        tallies, failures);
    report(tallies, failures);
}

}  // namespace
}  // namespace ovrane::mcp::testing
