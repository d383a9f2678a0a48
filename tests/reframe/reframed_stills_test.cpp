// The shipped example painted in every shape, reframed where it is not its
// own, and measured as a viewer sees it: at the settled moment of every item
// (its drawing done, before the next one starts), each label's ink and the
// ink of the drawing it names stand apart, and no item's ink reaches the
// frame's edge (a thing shown is shown whole, or not at all). On the board,
// every settled frame shows each item whole and clear of the edge or out of
// view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "model/project_file.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "render/element_size.hpp"
#include "support/png_writer.hpp"
#include "support/settled_views.hpp"
#include "support/test_files.hpp"

namespace ovrane::reframe {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kQuality = 720;
constexpr int kInkDifference = 40;

// The example's drawings and the labels under them, as play-order indices.
constexpr std::pair<std::size_t, std::size_t> kLabelled[] = {{1, 2}, {4, 5}};

model::Project example() {
    const fs::path path = fs::path(OVRANE_FIXTURES).parent_path().parent_path() / "examples" / "explainer.strovel";
    auto project = model::parse_project_json(test_support::slurp(path));
    if (!project) {
        ADD_FAILURE() << path << ": " << project.error().display();
        return {};
    }
    return *project;
}

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
};

// Where the two frames differ: the ink of what one has and the other lacks.
PixelBox ink_box(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t w,
                 std::uint32_t h) {
    PixelBox box{static_cast<int>(w), static_cast<int>(h), -1, -1};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
            bool ink = false;
            for (int c = 0; c < 3; ++c) ink = ink || std::abs(int(a[at + c]) - int(b[at + c])) > kInkDifference;
            if (!ink) continue;
            box.x0 = std::min(box.x0, int(x));
            box.y0 = std::min(box.y0, int(y));
            box.x1 = std::max(box.x1, int(x));
            box.y1 = std::max(box.y1, int(y));
        }
    }
    if (box.x1 < 0) return PixelBox{};
    return box;
}

bool boxes_meet(const PixelBox& a, const PixelBox& b) {
    return !a.empty() && !b.empty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

std::string describe(const PixelBox& b) {
    return "(" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) + ", " +
           std::to_string(b.y1) + ")";
}

const char* shape_name(model::VideoShape shape) {
    return shape == model::VideoShape::Wide ? "wide" : shape == model::VideoShape::Tall ? "tall" : "square";
}

// The project without the hand, so that only the items ink the frame.
model::Project handless(const model::Project& laid) {
    model::Project p = model::clone_project(laid);
    p.hand = model::Pen::None;
    return p;
}

void keep_picture(const std::string& name, const std::vector<std::uint8_t>& frame, std::uint32_t w, std::uint32_t h) {
    const fs::path pictures = fs::path(OVRANE_BINARY_DIR) / "reframed-stills-findings";
    fs::create_directories(pictures);
    (void)test_support::write_png_file(pictures / (name + ".png"), frame.data(), w, h, 4);
}

struct Shot {
    offscreen::FrameRenderer renderer;
    model::Project laid;
    model::ElementSizeFn size;
    std::vector<model::ElementSlot> slots;
};

Shot painted(model::VideoShape shape) {
    Shot s{offscreen::new_frame_renderer(example(), kQuality, shape), {}, {}, {}};
    s.laid = s.renderer.project;
    s.size = [ctx = s.renderer.context](const model::Element& e) { return render::element_bounding_size(*ctx, e); };
    s.slots = model::element_slots(s.laid.elements);
    return s;
}

// The settled moment of item i: its drawing done, the pause after it half over.
float settled_moment(const Shot& s, std::size_t i) { return (s.slots[i].draw_end + s.slots[i].end) / 2.0f; }

std::vector<std::uint8_t> paint(Shot& s, const model::Project& p, float t) {
    s.renderer.project = p;
    return offscreen::run_offscreen_frame(s.renderer, t);
}

constexpr model::VideoShape kShapes[] = {model::VideoShape::Wide, model::VideoShape::Tall, model::VideoShape::Square};

TEST(ReframedStills, LabelsStandApartFromTheirDrawingsInEveryShape) {
    for (const model::VideoShape shape : kShapes) {
        Shot s = painted(shape);
        ASSERT_EQ(s.laid.elements.size(), 7u);
        for (std::size_t i = 0; i < s.laid.elements.size(); ++i) {
            const float t = settled_moment(s, i);
            const model::TimelineState state = model::evaluate_timeline(s.laid, s.size, t);
            // The view held still at t; marks round an item are left out, as
            // they ring the label with its picture.
            model::Project held = handless(s.laid);
            for (model::Element& e : held.elements) {
                e.camera = state.camera;
                e.emphasis = model::Emphasis::None;
            }
            held.camera_drift = false;
            held.punch_in = false;
            held.zoom_out_at_end = false;
            held.vignette = false;
            const std::vector<std::uint8_t> frame = paint(s, held, t);
            const auto without = [&](std::size_t k) {
                model::Project p = model::clone_project(held);
                p.elements[k].scale *= 1e-4f;
                return ink_box(frame, paint(s, p, t), s.renderer.width, s.renderer.height);
            };
            for (const auto& [drawing, label] : kLabelled) {
                if (drawing > i || label > i) continue;
                const PixelBox d = without(drawing);
                const PixelBox l = without(label);
                // Both in view, or neither: a label never shows without its drawing.
                EXPECT_EQ(d.empty(), l.empty()) << shape_name(shape) << " at " << t << " s: item " << drawing
                                                << " ink " << describe(d) << ", item " << label << " ink "
                                                << describe(l);
                if (!boxes_meet(d, l)) continue;
                ADD_FAILURE() << shape_name(shape) << " at " << t << " s: label " << label << " " << describe(l)
                              << " meets drawing " << drawing << " " << describe(d);
                keep_picture(std::string("apart-") + shape_name(shape) + "-" + std::to_string(i), frame,
                             s.renderer.width, s.renderer.height);
            }
        }
    }
}

TEST(ReframedStills, EveryItemIsWholeOrOutAtEverySettledMoment) {
    for (const model::VideoShape shape : kShapes) {
        Shot s = painted(shape);
        ASSERT_FALSE(s.laid.elements.empty());
        std::vector<std::string> failures;
        test_support::check_settled_views(shape_name(shape), s.laid, s.size, failures);
        for (const std::string& failure : failures) ADD_FAILURE() << failure;

        // The frames as the video has them (drift and punch-in included),
        // against the same frame with every item too small to ink it: what
        // differs on the frame's outermost pixels is an item cut by the edge.
        const model::Project shown = handless(s.laid);
        model::Project bare = model::clone_project(shown);
        for (model::Element& e : bare.elements) e.scale *= 1e-4f;
        const std::uint32_t w = s.renderer.width;
        const std::uint32_t h = s.renderer.height;
        for (std::size_t i = 0; i < shown.elements.size(); ++i) {
            const float t = settled_moment(s, i);
            const std::vector<std::uint8_t> frame = paint(s, shown, t);
            const std::vector<std::uint8_t> empty = paint(s, bare, t);
            const PixelBox ink = ink_box(frame, empty, w, h);
            ASSERT_FALSE(ink.empty()) << shape_name(shape) << " at " << t << " s shows nothing";
            const bool at_edge = ink.x0 <= 0 || ink.y0 <= 0 || ink.x1 >= int(w) - 1 || ink.y1 >= int(h) - 1;
            if (!at_edge) continue;
            ADD_FAILURE() << shape_name(shape) << " at " << t << " s (item " << i << " settled): ink "
                          << describe(ink) << " reaches the edge of the " << w << "x" << h << " frame";
            keep_picture(std::string("edge-") + shape_name(shape) + "-" + std::to_string(i), frame, w, h);
        }
    }
}

}  // namespace
}  // namespace ovrane::reframe
