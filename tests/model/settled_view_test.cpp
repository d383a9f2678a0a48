#include "model/settled_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovrane::model;

namespace {

enum class Expect { Unchanged, Whole, Out };

// Independently of the framing code: the frame the camera shows, and
// whether a rectangle is wholly inside it at least 3 % in from each edge, or
// wholly outside it.
bool whole_and_clear(const Camera& c, const BoardRect& r) {
    const float w = 1920.0f / c.zoom, h = 1080.0f / c.zoom;
    const float l = c.center[0] - w / 2.0f, t = c.center[1] - h / 2.0f;
    return r.min_x >= l + 0.03f * w - 0.01f && r.max_x <= l + 0.97f * w + 0.01f && r.min_y >= t + 0.03f * h - 0.01f &&
           r.max_y <= t + 0.97f * h + 0.01f;
}
bool out_of_view(const Camera& c, const BoardRect& r) {
    const float w = 1920.0f / c.zoom, h = 1080.0f / c.zoom;
    const float l = c.center[0] - w / 2.0f, t = c.center[1] - h / 2.0f;
    return r.max_x <= l || r.min_x >= l + w || r.max_y <= t || r.min_y >= t + h;
}

TEST(ClearView, ShowsANeighbourWholeOrLeavesItOutAndKeepsItsItem) {
    // A drawing in the middle of the board, framed at zoom 1.2 on a wide
    // frame (1600 × 900 board units), and one neighbour.
    const BoardRect item{-110.0f, -110.0f, 110.0f, 110.0f};
    const float zoom = 1.2f;
    const Camera framed = fit_camera_to_rect(false, VideoShape::Wide, item, zoom);
    struct Case {
        const char* name;
        std::vector<BoardRect> neighbours;
        Expect expect;
    };
    const Case cases[] = {
        {"nowhere near: the view stays", {{3000.0f, 0.0f, 3400.0f, 80.0f}}, Expect::Unchanged},
        {"beside, 160 units off, cut by the view: moved to show it whole", {{270.0f, -40.0f, 870.0f, 40.0f}},
         Expect::Whole},
        {"one each side, too near to leave out: widened to show both",
         {{130.0f, -40.0f, 1000.0f, 40.0f}, {-1000.0f, -40.0f, -130.0f, 40.0f}}, Expect::Whole},
        {"wider than any view in reach: left out", {{300.0f, -2000.0f, 6000.0f, 2000.0f}}, Expect::Out},
        {"above and wider than any view in reach: left out", {{-4000.0f, -1400.0f, 4000.0f, -200.0f}}, Expect::Out},
        {"over the item and larger than any view: nothing serves, the view stays",
         {{-3000.0f, -50.0f, 3000.0f, 50.0f}}, Expect::Unchanged},
    };
    for (const Case& c : cases) {
        const Camera got = clear_view(false, VideoShape::Wide, framed, item, c.neighbours, zoom * kWidestClearing,
                                      zoom * kClosestClearing);
        if (c.expect == Expect::Unchanged) {
            EXPECT_EQ(got, framed) << c.name;
            continue;
        }
        for (const BoardRect& n : c.neighbours)
            EXPECT_TRUE(c.expect == Expect::Whole ? whole_and_clear(got, n) : out_of_view(got, n))
                << c.name << ": camera (" << got.center[0] << ", " << got.center[1] << ") zoom " << got.zoom;
        // The item stays the subject: inside the safe area, within the limits.
        const BoardRect safe = safe_rect(false, VideoShape::Wide, got);
        EXPECT_TRUE(item.min_x >= safe.min_x - 0.5f && item.max_x <= safe.max_x + 0.5f &&
                    item.min_y >= safe.min_y - 0.5f && item.max_y <= safe.max_y + 0.5f)
            << c.name;
        EXPECT_GE(got.zoom, zoom * kWidestClearing - 1e-4f) << c.name;
        EXPECT_LE(got.zoom, zoom * kClosestClearing + 1e-4f) << c.name;
    }
}

}  // namespace
