#include "model/settled_view.hpp"

#include "model/board_measure.hpp"
#include "model/box_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ovrane::model;
namespace board = ovrane::model::testing;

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

// A row of neighbours overlapping one another, 10 units apart, above the
// item: few of them fit the view whole; a long run fits no view and has to
// be left out; one crossing the view's edge is moved whole into it or out.
// Given in a shuffled order, as a board's items come.
TEST(ClearView, ARowOfOverlappingNeighboursIsShownWholeOrLeftOut) {
    const BoardRect item{-110.0f, -110.0f, 110.0f, 110.0f};
    const float zoom = 1.2f;  // 1600 x 900 board units
    const Camera framed = fit_camera_to_rect(false, VideoShape::Wide, item, zoom);
    struct Case {
        const char* name;
        int count;
        float first_x;
        Expect expect;
    };
    const Case cases[] = {
        {"four, in view whole: the view stays", 4, -150.0f, Expect::Unchanged},
        {"eight, in view whole: the view stays", 8, -150.0f, Expect::Unchanged},
        {"two hundred, wider than any view: left out", 200, -1200.0f, Expect::Out},
        {"forty across the right edge", 40, 300.0f, Expect::Whole},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::vector<BoardRect> row;
        for (int k = 0; k < c.count; ++k) {
            const float x = c.first_x + 10.0f * static_cast<float>(k);
            row.push_back({x, -250.0f, x + 300.0f, -200.0f});
        }
        std::shuffle(row.begin(), row.end(), rng);
        const Camera got =
            clear_view(false, VideoShape::Wide, framed, item, row, zoom * kWidestClearing, zoom * kClosestClearing);
        if (c.expect == Expect::Unchanged) {
            EXPECT_EQ(got, framed) << c.name;
            continue;
        }
        EXPECT_NE(got, framed) << c.name;
        std::size_t out = 0;
        for (const BoardRect& n : row) {
            EXPECT_TRUE(whole_and_clear(got, n) || out_of_view(got, n))
                << c.name << ": camera (" << got.center[0] << ", " << got.center[1] << ") zoom " << got.zoom;
            out += out_of_view(got, n);
        }
        if (c.expect == Expect::Out) {
            EXPECT_EQ(out, row.size()) << c.name;
        }
        const BoardRect safe = safe_rect(false, VideoShape::Wide, got);
        EXPECT_TRUE(item.min_x >= safe.min_x - 0.5f && item.max_x <= safe.max_x + 0.5f &&
                    item.min_y >= safe.min_y - 0.5f && item.max_y <= safe.max_y + 0.5f)
            << c.name;
    }
}

// The grid's answers against a look at every box: boxes on a cell's edge,
// larger than the board, with sides that are not numbers or the wrong way
// round, among a few hundred scattered ones.
TEST(BoxGrid, FindsEveryBoxNotApartFromTheAreaInOrder) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<BoardRect> boxes = {
        {0.0f, 0.0f, 100.0f, 100.0f},        {-50000.0f, -50000.0f, 50000.0f, 50000.0f},
        {nan, 0.0f, 10.0f, 10.0f},           {300.0f, 300.0f, 200.0f, 200.0f},
        {-inf, 10.0f, 20.0f, 30.0f},         {500.0f, 500.0f, 500.0f, 500.0f},
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> place(-5000.0f, 5000.0f);
    std::uniform_real_distribution<float> extent(0.0f, 900.0f);
    for (int k = 0; k < 400; ++k) {
        const float x = place(rng), y = place(rng);
        boxes.push_back({x, y, x + extent(rng), y + extent(rng)});
    }
    const BoxGrid grid = make_box_grid(boxes);
    const auto apart = [](const BoardRect& b, const BoardRect& a) {
        return b.max_x < a.min_x || b.min_x > a.max_x || b.max_y < a.min_y || b.min_y > a.max_y;
    };
    std::vector<BoardRect> areas = {
        {100.0f, 100.0f, 100.0f, 100.0f},  // a corner shared with a box
        {400.0f, 400.0f, 600.0f, 600.0f},  {-9000.0f, -9000.0f, -8000.0f, -8000.0f},
        {-inf, -inf, inf, inf},            {10.0f, 10.0f, -10.0f, -10.0f},
    };
    for (int k = 0; k < 200; ++k) {
        const float x = place(rng), y = place(rng);
        areas.push_back({x, y, x + 3.0f * extent(rng), y + 3.0f * extent(rng)});
    }
    std::vector<std::size_t> got;
    for (const BoardRect& area : areas) {
        for (const std::size_t below : {boxes.size(), std::size_t{150}, std::size_t{3}}) {
            grid.near(area, below, got);
            const bool everything =
                !std::isfinite(area.min_x + area.max_x + area.min_y + area.max_y) || area.min_x > area.max_x;
            std::vector<std::size_t> want;
            for (std::size_t i = 0; i < below; ++i)
                if (everything || !apart(boxes[i], area)) want.push_back(i);
            EXPECT_EQ(got, want) << area.min_x << ", " << area.min_y << " below " << below;
        }
    }
}

// Asked for at most so many, the grid gives that many of the boxes near
// (all when there are fewer), each once: on a scattered board and on a
// stack of boxes in one place.
TEST(BoxGrid, SomeNearGivesAtMostSoManyOfTheNearOnes) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> place(-3000.0f, 3000.0f);
    std::uniform_real_distribution<float> extent(1.0f, 600.0f);
    std::vector<BoardRect> scattered, stacked;
    for (int k = 0; k < 500; ++k) {
        const float x = place(rng), y = place(rng);
        scattered.push_back({x, y, x + extent(rng), y + extent(rng)});
        const float w = extent(rng) / 2.0f, h = extent(rng) / 2.0f;
        stacked.push_back({-w, -h, w, h});
    }
    for (const std::vector<BoardRect>* boxes : {&scattered, &stacked}) {
        const BoxGrid grid = make_box_grid(*boxes);
        std::vector<std::size_t> all, some;
        for (int k = 0; k < 100; ++k) {
            const float x = place(rng) / 2.0f, y = place(rng) / 2.0f;
            const BoardRect area{x, y, x + 2.0f * extent(rng), y + 2.0f * extent(rng)};
            for (const std::size_t below : {boxes->size(), std::size_t{120}})
                for (const std::size_t most : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{100000}}) {
                    grid.near(area, below, all);
                    grid.some_near(area, below, most, some);
                    EXPECT_EQ(some.size(), std::min(most, all.size()));
                    std::vector<std::size_t> sorted = some;
                    std::ranges::sort(sorted);
                    EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end());
                    EXPECT_TRUE(std::ranges::includes(all, sorted));
                }
        }
    }
}

// The cameras of a project's elements, measured as the board measures them.
std::vector<Camera> cameras(const Project& q, KeptCameras& kept) {
    std::vector<Pair> sizes;
    std::vector<BoardRect> inks;
    for (const Element& e : q.elements) {
        sizes.push_back(board::rotated_size(e));
        inks.push_back(element_ink_rect(e, sizes.back()));
    }
    const std::vector<ElementSlot> slots = element_slots(q.elements);
    return element_cameras(q, sizes, inks, slots, make_box_grid(inks), kept);
}

// The cameras made again after a change, keeping those whose inputs did not
// change, are the ones made from nothing; and each free camera shows every
// earlier item on the board whole and clear of the edge, or not at all.
TEST(ElementCameras, KeptCamerasMatchCamerasMadeAfresh) {
    Project p = default_project();
    p.shape = VideoShape::Tall;
    for (int i = 0; i < 40; ++i) {
        Element e = i % 3 == 0 ? board::text_element("point " + std::to_string(i), {0.0f, 0.0f})
                               : board::drawing_element("rocket", {0.0f, 0.0f});
        e.pos = {static_cast<float>((i % 5) * 380 - 760), static_cast<float>((i / 5) * 450)};
        e.id = static_cast<std::uint64_t>(i + 1);
        if (i % 7 == 3) e.camera = Camera{e.pos, 1.2f};
        if (i % 6 == 4) e.exit = Exit::FadeOut;
        p.elements.push_back(e);
    }
    KeptCameras kept;
    (void)cameras(p, kept);
    struct Change {
        const char* name;
        void (*apply)(Project&);
    };
    const Change changes[] = {
        {"an item moved", [](Project& q) { q.elements[17].pos[0] += 150.0f; }},
        {"an item gone sooner", [](Project& q) { q.elements[12].exit = Exit::FadeOut; }},
        {"an item drawn longer", [](Project& q) { q.elements[25].draw_secs += 2.0f; }},
        {"an item taken out", [](Project& q) { q.elements.erase(q.elements.begin() + 8); }},
        {"an item put in", [](Project& q) { q.elements.insert(q.elements.begin() + 5, q.elements[20]); }},
        {"captions on", [](Project& q) { q.captions = true; }},
        {"nothing", [](Project&) {}},
    };
    for (const Change& change : changes) {
        change.apply(p);
        const std::vector<Camera> warm = cameras(p, kept);
        KeptCameras none;
        const std::vector<Camera> cold = cameras(p, none);
        ASSERT_EQ(warm.size(), cold.size()) << change.name;
        EXPECT_EQ(std::memcmp(warm.data(), cold.data(), warm.size() * sizeof(Camera)), 0) << change.name;

        const std::vector<ElementSlot> slots = element_slots(p.elements);
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
            if (p.elements[i].camera) continue;
            // Where no view in reach serves, the item keeps the view fitted
            // to it alone.
            Project alone = p;
            alone.elements = {p.elements[i]};
            if (warm[i] == camera_for_element(alone, 0, board::board_measure())) continue;
            for (std::size_t j = 0; j < i; ++j) {
                if (!on_board_during(p, slots, j, slots[i].draw_start, slots[i].end)) continue;
                const Element& n = p.elements[j];
                EXPECT_TRUE(shown_whole_or_not(p.shape, warm[i], element_ink_rect(n, board::rotated_size(n))))
                    << change.name << ": " << i << " shows " << j;
            }
        }
    }
}

// A stack of items in one place, as an agent adding items without positions
// makes: what is kept of the cameras grows with the items, not with their
// square, and still tells every change apart, one among the first few
// neighbours of an item or one far past them.
TEST(ElementCameras, AStackKeepsLittleAndSeesEveryChange) {
    Project p = default_project();
    constexpr std::size_t kItems = 200;
    for (std::size_t i = 0; i < kItems; ++i) {
        Element e = board::drawing_element("rocket", {0.0f, 0.0f});
        e.id = i + 1;
        p.elements.push_back(e);
    }
    KeptCameras kept;
    const std::vector<Camera> before = cameras(p, kept);
    // An element's inputs: a few dozen numbers whatever its neighbours.
    EXPECT_LE(kept.inputs.size(), kItems * 100);

    struct Change {
        const char* name;
        std::size_t moved;
    };
    // Moved beside the stack, in reach of every later item's view, which
    // then has to show it whole or leave it out.
    for (const Change& change : {Change{"among the first neighbours", 3}, Change{"far past them", 150}}) {
        Project q = p;
        q.elements[change.moved].pos = {560.0f, 0.0f};
        KeptCameras warm_kept = kept;
        const std::vector<Camera> warm = cameras(q, warm_kept);
        KeptCameras none;
        const std::vector<Camera> cold = cameras(q, none);
        ASSERT_EQ(warm.size(), cold.size()) << change.name;
        EXPECT_EQ(std::memcmp(warm.data(), cold.data(), warm.size() * sizeof(Camera)), 0) << change.name;
        // The change reaches the cameras after it: the comparison means something.
        EXPECT_NE(cold.back(), before.back()) << change.name;
        EXPECT_EQ(cold[change.moved - 1], before[change.moved - 1]) << change.name;
    }
}

// Crowded boards: the plan of every camera at once gets, for each item, the
// view made for that item alone from all the items before it; and each such
// view shows every earlier item on the board whole and clear of the edge or
// not at all, unless no view in reach could and the item keeps its own.
TEST(ElementCameras, CrowdsGetTheViewsEachItemAloneWouldGet) {
    struct Layout {
        const char* name;
        VideoShape shape;
        bool captions;
        Project (*make)();
    };
    const auto texts_in_rows = [](float step, float row_gap, int per_row, int count) {
        Project p = default_project();
        for (int i = 0; i < count; ++i) {
            Element e = board::text_element("Idea number " + std::to_string(i),
                                            {static_cast<float>(i % per_row) * step,
                                             static_cast<float>(i / per_row) * row_gap},
                                            44.0f);
            e.id = static_cast<std::uint64_t>(i + 1);
            p.elements.push_back(e);
        }
        return p;
    };
    static const auto rows = texts_in_rows;
    const Layout layouts[] = {
        {"texts overlapping in rows", VideoShape::Wide, false, [] { return rows(10.0f, 300.0f, 90, 230); }},
        {"texts overlapping in rows, tall, captions", VideoShape::Tall, true,
         [] { return rows(10.0f, 200.0f, 70, 160); }},
        {"texts overlapping in one long row, square", VideoShape::Square, false,
         [] { return rows(10.0f, 300.0f, 200, 200); }},
        {"a stack of drawings and texts, some turned", VideoShape::Wide, false,
         [] {
             Project p = default_project();
             for (int i = 0; i < 160; ++i) {
                 Element e = i % 2 ? board::text_element("note " + std::to_string(i), {0.0f, 0.0f}, 44.0f)
                                   : board::drawing_element("rocket", {0.0f, 0.0f});
                 e.id = static_cast<std::uint64_t>(i + 1);
                 if (i % 7 == 3) e.rotation = 12.0f;
                 if (i % 5 == 1) e.emphasis = Emphasis::Circle;
                 p.elements.push_back(e);
             }
             return p;
         }},
        {"a stack with exits, own cameras and one item set apart", VideoShape::Wide, true,
         [] {
             Project p = default_project();
             for (int i = 0; i < 120; ++i) {
                 Element e = board::drawing_element("rocket", {0.0f, 0.0f});
                 e.id = static_cast<std::uint64_t>(i + 1);
                 if (i % 6 == 2) e.exit = Exit::FadeOut;
                 if (i % 11 == 5) e.camera = Camera{{40.0f, 0.0f}, 1.1f};
                 if (i == 60) e.pos = {520.0f, 60.0f};
                 p.elements.push_back(e);
             }
             return p;
         }},
        {"a stack larger than any view", VideoShape::Wide, false,
         [] {
             Project p = default_project();
             for (int i = 0; i < 80; ++i) {
                 Element e = board::text_element(std::string(10 + i % 9, 'w'), {0.0f, 0.0f}, 400.0f);
                 e.id = static_cast<std::uint64_t>(i + 1);
                 p.elements.push_back(e);
             }
             return p;
         }},
    };
    for (const Layout& layout : layouts) {
        Project p = layout.make();
        p.shape = layout.shape;
        p.captions = layout.captions;
        p.next_id = p.elements.size() + 1;
        KeptCameras kept;
        const std::vector<Camera> plan = cameras(p, kept);
        const std::vector<ElementSlot> slots = element_slots(p.elements);
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
            const Camera alone = camera_for_element(p, i, board::board_measure());
            ASSERT_EQ(std::memcmp(&plan[i], &alone, sizeof(Camera)), 0)
                << layout.name << ": item " << i << " (" << plan[i].center[0] << ", " << plan[i].center[1] << ") zoom "
                << plan[i].zoom << " against (" << alone.center[0] << ", " << alone.center[1] << ") zoom "
                << alone.zoom;
            if (p.elements[i].camera) continue;
            Project by_itself = p;
            by_itself.elements = {p.elements[i]};
            if (plan[i] == camera_for_element(by_itself, 0, board::board_measure())) continue;
            for (std::size_t j = 0; j < i; ++j) {
                if (!on_board_during(p, slots, j, slots[i].draw_start, slots[i].end)) continue;
                const Element& n = p.elements[j];
                EXPECT_TRUE(shown_whole_or_not(p.shape, plan[i], element_ink_rect(n, board::rotated_size(n))))
                    << layout.name << ": " << i << " shows " << j;
            }
        }
    }
}

}  // namespace
