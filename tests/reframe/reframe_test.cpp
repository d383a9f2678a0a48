// Laying projects out again for another video shape, measured with the
// renderer's element sizes and a real font context.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/timing.hpp"
#include "reframe/reframe.hpp"
#include "reframe/shape_table.hpp"
#include "reframe_support.hpp"

namespace ovrane::reframe {
namespace {

using model::Camera;
using model::Element;
using model::Project;
using model::Reveal;
using model::VideoShape;
using namespace testing;

const std::string& text_of(const Element& e) { return std::get<model::TextKind>(e.kind).text; }

Project reframed(const Project& p, VideoShape shape) { return reframe_project(p, shape, measure()); }

// The words of a text, whatever its line breaks.
std::string words_of(const std::string& t) {
    std::string out;
    bool gap = false;
    for (char c : t) {
        if (c == ' ' || c == '\n') {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

Element framing_removed(Element e) {
    e.camera.reset();
    e.move_secs = 0;
    e.pause_secs = 0;
    return e;
}

constexpr const char* kFox = "The quick brown fox jumps over the lazy dog";  // 900 wide at size 40

TEST(ReframeProject, ItsOwnShapeGivesAnEqualCopy) {
    for (VideoShape shape : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square}) {
        SCOPED_TRACE(static_cast<int>(shape));
        Project p = project_of(shape, {with_camera(text(kFox, {0, -200}), {0, 0}, 1.0f),
                                       with_camera(drawing("House", {-400, 100}, 2), {0, 0}, 1.0f),
                                       with_camera(drawing("Tree", {400, 100}, 2), {0, 0}, 1.0f),
                                       drawing("Sun", {3000, 0})});
        p.captions = true;
        EXPECT_EQ(reframed(p, shape), p);
    }
}

TEST(ReframeProject, ToAWiderShapeOnlyCamerasChange) {
    struct Case {
        VideoShape from;
        VideoShape to;
    };
    for (const Case c : {Case{VideoShape::Tall, VideoShape::Wide}, Case{VideoShape::Square, VideoShape::Wide},
                         Case{VideoShape::Tall, VideoShape::Square}}) {
        SCOPED_TRACE(static_cast<int>(c.from) * 3 + static_cast<int>(c.to));
        Element arrow = with_camera(drawing("Arrow", {0, 100}), {0, 0}, 0.5f);
        arrow.reveal = Reveal::FromRight;
        const Project p = project_of(c.from, {with_camera(text(kFox, {0, -200}), {0, 0}, 0.5f),
                                              with_camera(drawing("House", {-500, 100}, 2), {0, 0}, 0.5f), arrow,
                                              with_camera(drawing("Tree", {500, 100}, 2), {0, 0}, 0.5f),
                                              text(kFox, {0, 900})});
        const Project out = reframed(p, c.to);
        EXPECT_EQ(out.shape, c.to);
        ASSERT_EQ(out.elements.size(), p.elements.size());
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(framing_removed(out.elements[i]), framing_removed(p.elements[i]));
        }
        // The shot is framed anew: one camera showing all of it.
        ASSERT_TRUE(out.elements[0].camera);
        EXPECT_NE(*out.elements[0].camera, *p.elements[0].camera);
        for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(out.elements[i].camera, out.elements[0].camera);
        EXPECT_FALSE(out.elements[4].camera);
    }
}

TEST(ReframeProject, TextTooWideForATallFrameIsRewrapped) {
    // The width limit is 864 / Z with Z = min(max(own zoom, 46 / size), 1.45) × 1.2.
    struct Case {
        const char* what;
        std::string words;
        float size;
        std::optional<float> own_zoom;
        float limit;
        bool rewrapped;
    };
    const Case cases[] = {
        {"size 40 under 626", "Growth of renewable energy", 40, std::nullopt, 864.0f / 1.38f, false},
        {"size 40 over 626", "Growth of renewable energy today", 40, std::nullopt, 864.0f / 1.38f, true},
        {"size 80 under 720", "Why bees matter", 80, std::nullopt, 720.0f, false},
        {"size 40 seen at its own zoom 1.3", "Growth of renewable energy", 40, 1.3f, 864.0f / 1.56f, true},
        {"size 20 seen at most 1.45 times closer", kFox, 20, std::nullopt, 864.0f / 1.74f, false},
        {"size 20 over the limit", "The quick brown fox jumps over the lazy dog again", 20, std::nullopt,
         864.0f / 1.74f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Element item = text(c.words, {0, 0}, c.size);
        if (c.own_zoom) item = with_camera(item, {0, 0}, *c.own_zoom);
        const float w = box_width(box_of(item));
        ASSERT_EQ(w > c.limit, c.rewrapped) << "width " << w << " limit " << c.limit;

        const Project out = reframed(project_of(VideoShape::Wide, {item}), VideoShape::Tall);
        const Element& got = out.elements[0];
        if (!c.rewrapped) {
            EXPECT_EQ(text_of(got), c.words);
            EXPECT_EQ(got.pos, item.pos);
            continue;
        }
        EXPECT_NE(text_of(got), c.words);
        EXPECT_EQ(words_of(text_of(got)), c.words);
        const Box before = box_of(item);
        const Box after = box_of(got);
        EXPECT_LE(box_width(after), c.limit);
        // It grows downwards from its top, about its centre line.
        EXPECT_NEAR(after.min_y, before.min_y, 0.01f);
        EXPECT_FLOAT_EQ(got.pos[0], item.pos[0]);
    }
}

// A title that would wrap one word a line is made somewhat smaller, within
// 0.6 of its size, for fewer, fuller lines; Thai and Japanese, which have no
// spaces, wrap between their words and characters.
TEST(ReframeProject, ReframedTitlesHoldNoWordAlone) {
    const auto lines_of = [](const std::string& t) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = t.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(t.substr(start, end - start));
        lines.push_back(t.substr(start));
        return lines;
    };
    struct Case {
        const char* what;
        std::string words;
        float own_zoom;
        std::size_t lines;
        bool spaced;  // the script spaces its words
    };
    const Case cases[] = {
        {"question", "Why are leaves green?", 1.24f, 2, true},
        {"takeaway", "Small, automatic, every week.", 1.1f, 2, true},
        {"three words", "Pay yourself first.", 1.41f, 1, true},
        {"rule", "Rent while you're moving, buy when you're staying.", 1.03f, 3, true},
        {"thai", "ใบไม้เป็นสีเขียวเพราะสะท้อนแสงสีเขียวกลับมา", 1.2f, 3, false},
        {"japanese", "葉っぱは緑の光を跳ね返すので緑に見えます。", 1.2f, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Element item = with_camera(text(c.words, {0, 0}, 84.0f), {0, 0}, c.own_zoom);
        const float limit = 864.0f / (std::min(c.own_zoom, 1.45f) * 1.2f);
        ASSERT_GT(box_width(box_of(item)), limit);
        const Element got = reframed(project_of(VideoShape::Wide, {item}), VideoShape::Tall).elements[0];
        const std::vector<std::string> lines = lines_of(text_of(got));
        EXPECT_GE(lines.size(), c.lines) << text_of(got);
        EXPECT_LE(box_width(box_of(got)), limit + 0.5f);
        EXPECT_GE(got.scale, 0.6f);
        if (c.spaced) {
            EXPECT_EQ(words_of(text_of(got)), c.words);
            for (const std::string& line : lines)
                EXPECT_NE(line.find(' '), std::string::npos) << "\"" << line << "\" stands alone";
        } else {
            std::string joined;
            for (const std::string& line : lines) joined += line;
            EXPECT_EQ(joined, c.words) << "lines join without spaces";
            EXPECT_FLOAT_EQ(got.scale, 1.0f);
        }
    }
}

TEST(ReframeProject, OnlyUnrotatedTextIsRewrapped) {
    for (const float rotation : {5.0f, -3.0f, 1.5f, 0.5f, -1.0f, 0.0f}) {
        SCOPED_TRACE(rotation);
        Element item = text(kFox, {0, 0});
        item.rotation = rotation;
        const Project out = reframed(project_of(VideoShape::Wide, {item}), VideoShape::Square);
        EXPECT_EQ(text_of(out.elements[0]) != kFox, std::fabs(rotation) <= 1.0f);
        EXPECT_EQ(out.elements[0].rotation, rotation);
    }
}

// A title across the top, a drawing under it, a picture beside it and a
// drawing above it, authored Wide.
struct TitleScene {
    Element title = text(kFox, {0, -300});  // 900 × 47 around y = -300
    Element below = drawing("House", {0, 0});
    Element beside = image(200, 200, {800, 0});
    Element above = drawing("Sun", {0, -600});
    std::vector<Element> extra;

    Project project() const {
        std::vector<Element> all{title, below, beside, above};
        all.insert(all.end(), extra.begin(), extra.end());
        return project_of(VideoShape::Wide, all);
    }
};

TEST(ReframeProject, AGrowingTitlePushesWhatIsBelowItDown) {
    const TitleScene scene;
    const Project out = reframed(scene.project(), VideoShape::Tall);
    const Box old_title = box_of(scene.title);
    const Box new_title = box_of(out.elements[0]);
    const float d = box_height(new_title) - box_height(old_title);
    ASSERT_GT(d, 40.0f);  // at least one more line

    EXPECT_NEAR(new_title.min_y, old_title.min_y, 0.01f);
    EXPECT_FLOAT_EQ(out.elements[0].pos[0], 0.0f);  // nothing lines up with its left edge: centred
    EXPECT_FLOAT_EQ(out.elements[1].pos[1], scene.below.pos[1] + d);
    EXPECT_EQ(out.elements[1].pos[0], scene.below.pos[0]);
    EXPECT_EQ(out.elements[2].pos, scene.beside.pos);  // not under the title
    EXPECT_EQ(out.elements[3].pos, scene.above.pos);
}

TEST(ReframeProject, ATitleKeepsItsTextWhenGrowingWouldCollide) {
    // A drawing under the title's right end, and a picture beside the title
    // just below that drawing: pushed down by a line, the drawing would land
    // on the picture, which stays where it is.
    const Box title = box_of(TitleScene{}.title);
    struct Case {
        const char* what;
        bool blocker;
    };
    for (const Case c : {Case{"with the picture", true}, Case{"without it", false}}) {
        SCOPED_TRACE(c.what);
        TitleScene scene;
        scene.below = drawing("House", {title.max_x - 50, -130});  // bottom at -20
        scene.beside = image(200, 300, {title.max_x + 105, 160});   // top at 10, left of it past the title
        if (!c.blocker) scene.beside.pos = {title.max_x + 105, 400};
        const Project p = scene.project();
        const Project out = reframed(p, VideoShape::Tall);
        if (c.blocker) {
            EXPECT_EQ(out.elements, p.elements);
        } else {
            EXPECT_NE(text_of(out.elements[0]), kFox);
            EXPECT_GT(out.elements[1].pos[1], scene.below.pos[1] + 30);
        }
    }
}

TEST(ReframeProject, ATextLinedUpWithAnotherItemKeepsItsLeftEdge) {
    const Box title = box_of(TitleScene{}.title);
    struct Case {
        float offset;  // of the other item's left edge from the title's
        bool left_kept;
    };
    for (const Case c : {Case{5.0f, true}, Case{-5.5f, true}, Case{0.0f, true}, Case{7.0f, false},
                         Case{-6.0f, false}}) {
        SCOPED_TRACE(c.offset);
        TitleScene scene;
        scene.extra.push_back(image(100, 50, {title.min_x + c.offset + 50, -500}));
        const Project out = reframed(scene.project(), VideoShape::Tall);
        const Box got = box_of(out.elements[0]);
        ASSERT_LT(box_width(got), box_width(title));
        if (c.left_kept) {
            EXPECT_NEAR(got.min_x, title.min_x, 0.01f);
        } else {
            EXPECT_FLOAT_EQ(out.elements[0].pos[0], scene.title.pos[0]);
        }
    }
}

// Two drawings 440 units square side by side, one camera, authored Wide.
std::vector<Element> side_by_side(bool right_first = false) {
    std::vector<Element> items{with_camera(drawing("House", {-400, 0}, 2), {0, 0}, 1.0f),
                               with_camera(drawing("Tree", {400, 0}, 2), {0, 0}, 1.0f)};
    if (right_first) std::swap(items[0], items[1]);
    return items;
}

TEST(ReframeProject, ItemsSideBySideAreStackedForATallFrame) {
    // 1240 wide they fit a tall frame only at 0.65; stacked (440 wide, 950
    // high) at 1.16. The left column goes on top whatever the play order.
    for (const bool right_first : {false, true}) {
        SCOPED_TRACE(right_first);
        const Project out = reframed(project_of(VideoShape::Wide, side_by_side(right_first)), VideoShape::Tall);
        const Element& left = out.elements[right_first ? 1 : 0];
        const Element& right = out.elements[right_first ? 0 : 1];
        EXPECT_FLOAT_EQ(left.pos[0], 0.0f);
        EXPECT_FLOAT_EQ(left.pos[1], -255.0f);
        EXPECT_FLOAT_EQ(right.pos[0], 0.0f);
        EXPECT_FLOAT_EQ(right.pos[1], 255.0f);
        EXPECT_FLOAT_EQ(box_of(right).min_y - box_of(left).max_y, 70.0f);
        ASSERT_TRUE(left.camera);
        EXPECT_EQ(left.camera, right.camera);
        EXPECT_NEAR(left.camera->zoom, 1190.4f / (950.0f * 1.08f), 0.001f);
        EXPECT_TRUE(box_inside(box_union(box_of(left), box_of(right)),
                               safe_rect(shape_frame(VideoShape::Tall, false), *left.camera), 0.01f));
    }
}

TEST(ReframeProject, AnArrowBetweenStackedItemsTurnsDown) {
    struct Case {
        const char* name;
        Reveal reveal;
        float rotation;
        Reveal expected_reveal;
        float expected_rotation;
    };
    const Case cases[] = {
        {"Arrow", Reveal::FromRight, 0, Reveal::Draw, 90},
        {"Arrow", Reveal::FromLeft, 0, Reveal::Draw, 90},
        {"Double arrow", Reveal::Draw, 180, Reveal::Draw, 270},
        {"Arrow", Reveal::FromRight, 90, Reveal::FromRight, 90},  // already points down
        {"Tree", Reveal::FromRight, 0, Reveal::FromRight, 0},     // not an arrow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.rotation));
        Element middle = with_camera(drawing(c.name, {0, 0}), {0, 0}, 1.0f);
        middle.reveal = c.reveal;
        middle.rotation = c.rotation;
        const Project p = project_of(VideoShape::Wide, {with_camera(drawing("House", {-500, 0}), {0, 0}, 1.0f), middle,
                                                        with_camera(drawing("Sun", {500, 0}), {0, 0}, 1.0f)});
        const Project out = reframed(p, VideoShape::Tall);
        // Three groups of 220 stacked 70 apart, centred on the old centre.
        const float ys[] = {-290, 0, 290};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(out.elements[i].pos[0], 0.0f);
            EXPECT_NEAR(out.elements[i].pos[1], ys[i], 0.001f);
        }
        EXPECT_EQ(out.elements[1].reveal, c.expected_reveal);
        EXPECT_FLOAT_EQ(out.elements[1].rotation, c.expected_rotation);
        EXPECT_EQ(out.elements[0].rotation, 0.0f);
        EXPECT_EQ(out.elements[2].rotation, 0.0f);
    }
}

TEST(ReframeProject, LabelsStayWithTheirPicturesAndArrowsBetweenThem) {
    // Before and after, as the wide shot shows them: a heading over a face
    // over a line, twice, an arrow between. Headed columns are no title row.
    const auto at = [](Element e) { return with_camera(std::move(e), {0, 0}, 1.0f); };
    Element arrow = at(drawing("Arrow", {0, 0}, 0.8f));
    arrow.reveal = Reveal::FromLeft;
    const Project p = project_of(
        VideoShape::Wide,
        {at(text("Before", {-520, -170}, 42)), at(drawing("Sad face", {-520, 0})), at(text("Broke by the 20th", {-520, 170}, 56)),
         arrow, at(text("After", {520, -170}, 42)), at(drawing("Happy face", {520, 0})),
         at(text("Three months saved", {520, 170}, 56))});
    for (const VideoShape shape : {VideoShape::Tall, VideoShape::Square}) {
        SCOPED_TRACE(static_cast<int>(shape));
        const Project out = reframed(p, shape);
        ASSERT_EQ(out.elements.size(), p.elements.size());
        std::vector<Box> boxes;
        for (const Element& e : out.elements) boxes.push_back(box_of(e));
        // Each column keeps its heading above its face above its line.
        for (const std::size_t first : {std::size_t{0}, std::size_t{4}}) {
            EXPECT_LE(boxes[first].max_y, boxes[first + 1].min_y);
            EXPECT_LE(boxes[first + 1].max_y, boxes[first + 2].min_y);
            EXPECT_NEAR(out.elements[first].pos[0], out.elements[first + 1].pos[0], 0.01f);
        }
        // Nothing drawn across anything else.
        for (std::size_t a = 0; a < boxes.size(); ++a)
            for (std::size_t b = a + 1; b < boxes.size(); ++b)
                EXPECT_FALSE(boxes_overlap(boxes[a], boxes[b])) << a << " and " << b;
        if (shape == VideoShape::Tall) {
            // Stacked in reading order: before, the arrow pointing down, after.
            EXPECT_LE(boxes[2].max_y, boxes[3].min_y);
            EXPECT_LE(boxes[3].max_y, boxes[4].min_y);
            EXPECT_FLOAT_EQ(out.elements[3].rotation, 90.0f);
            EXPECT_EQ(out.elements[3].reveal, Reveal::Draw);
        }
    }
}

TEST(ReframeProject, ATitleRowStaysOnTopOfTheStack) {
    const Element title = with_camera(text("Why bees matter", {0, -300}), {0, 0}, 1.0f);
    const Project p = project_of(VideoShape::Wide, {title, with_camera(drawing("House", {-400, 100}), {0, 0}, 1.0f),
                                                    with_camera(drawing("Tree", {400, 100}), {0, 0}, 1.0f)});
    const Project out = reframed(p, VideoShape::Tall);
    EXPECT_EQ(text_of(out.elements[0]), "Why bees matter");
    const Box t = box_of(out.elements[0]);
    const Box a = box_of(out.elements[1]);
    const Box b = box_of(out.elements[2]);
    EXPECT_NEAR(a.min_y - t.max_y, 70.0f, 0.01f);
    EXPECT_NEAR(b.min_y - a.max_y, 70.0f, 0.01f);
    for (const Element& e : out.elements) EXPECT_NEAR(e.pos[0], 0.0f, 0.01f);
    // Centred on the old centre: the middle of -323.3 (title top) and 210.
    const Box before = box_union(box_of(title), box_of(p.elements[2]));
    EXPECT_NEAR((t.min_y + b.max_y) / 2, (before.min_y + before.max_y) / 2, 0.01f);
}

TEST(ReframeProject, NoRestackWhenItWouldNotHelpOrWouldCollide) {
    struct Case {
        const char* what;
        std::vector<Element> before_shot;
        std::vector<Element> shot;
        VideoShape target;
    };
    const Case cases[] = {
        {"the shot's view also shows another shot's item",
         {with_camera(drawing("Sun", {0, -400}), {0, -400}, 1.0f)},
         side_by_side(),
         VideoShape::Tall},
        {"the stack would land on an item outside the view", {drawing("Sun", {0, 560})}, side_by_side(),
         VideoShape::Tall},
        // 1200 by 1000 fits a square frame at 0.75; stacked, 550 by 2070 fits
        // at 0.52 even counting height as 1.2 times cheaper.
        {"tall columns gain nothing stacked",
         {},
         {with_camera(image(550, 1000, {-325, 0}), {0, 0}, 1.0f), with_camera(image(550, 1000, {325, 0}), {0, 0}, 1.0f)},
         VideoShape::Square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Element> all = c.before_shot;
        all.insert(all.end(), c.shot.begin(), c.shot.end());
        const Project out = reframed(project_of(VideoShape::Wide, all), c.target);
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(out.elements[i].pos, all[i].pos);
        }
        EXPECT_TRUE(out.elements.back().camera);
        EXPECT_NE(out.elements.back().camera, all.back().camera);
    }
}

TEST(ReframeProject, AShotAlsoFramesWhatItsViewShowsAtThatTime) {
    // A Tall shot of one drawing at zoom 1 (its view ±540 by ±960), reframed
    // Wide: alone it is framed at 1.45 around x = 0; with another item at
    // x = 400 on screen in its view, around the middle of both (x = 200).
    const Element shot = with_camera(drawing("Sun", {0, 0}), {0, 96}, 1.0f);
    Element fading = drawing("House", {400, 0});
    fading.exit = model::Exit::FadeOut;
    const Element far_away = drawing("Tree", {5000, 0});
    constexpr float kLeftOut = 1e9f;
    struct Case {
        const char* what;
        std::vector<Element> elements;
        float expected_x;
    };
    const Case cases[] = {
        {"alone", {shot}, 0},
        {"an earlier item that stays", {drawing("House", {400, 0}), shot}, 200},
        {"an earlier item still fading out", {fading, shot}, 200},
        {"an earlier item gone before the shot", {fading, far_away, shot}, 0},
        {"a later item", {shot, drawing("House", {400, 0})}, 0},
        // Not framed in: the view keeps to the shot, moved just far enough
        // that the house is wholly out of it rather than sliced at its edge.
        {"an item whose centre is outside the view", {drawing("House", {700, 0}), shot}, kLeftOut},
        // Only the part inside the view counts: 390..540.
        {"an item partly outside the view", {drawing("House", {500, 0}), shot}, 215},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Project out = reframed(project_of(VideoShape::Tall, c.elements), VideoShape::Wide);
        const Element* framed = nullptr;
        for (const Element& e : out.elements) {
            if (e.camera) framed = &e;
        }
        ASSERT_TRUE(framed);
        if (c.expected_x == kLeftOut) {
            const model::BoardRect house = box_of(out.elements.front());
            const float view_right = framed->camera->center[0] + 1920.0f / framed->camera->zoom / 2.0f;
            EXPECT_LE(view_right, house.min_x + 0.01f);
            EXPECT_GT(view_right, house.min_x - 40.0f);  // no further than needed
        } else {
            EXPECT_NEAR(framed->camera->center[0], c.expected_x, 0.01f);
        }
        EXPECT_NEAR(framed->camera->center[1], 0.0f, 0.01f);
        EXPECT_FLOAT_EQ(framed->camera->zoom, 1.45f);
    }
}

TEST(ReframeProject, TheClosingZoomOutGoesWhenItWouldShowTheBoardTooSmall) {
    // Two drawings x apart; in a tall frame the overview's zoom is
    // 864 / (1.15 × (2x + 220)).
    struct Case {
        float x;
        bool zoom_out;
        float overview_zoom;
        bool expected_zoom_out;
        float expected_hold;
    };
    const Case cases[] = {
        {1392.6f, true, 0.25f, false, 3.5f},
        {963.3f, true, 0.35f, true, 2.0f},
        {1392.6f, false, 0.25f, false, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Project p = project_of(VideoShape::Wide, {drawing("House", {-c.x, 0}), drawing("Tree", {c.x, 0})});
        p.zoom_out_at_end = c.zoom_out;
        p.end_hold_secs = 2.0f;
        const Project out = reframed(p, VideoShape::Tall);
        EXPECT_NEAR(model::overview_camera(out, measure()).zoom, c.overview_zoom, 0.001f);
        EXPECT_EQ(out.zoom_out_at_end, c.expected_zoom_out);
        EXPECT_FLOAT_EQ(out.end_hold_secs, c.expected_hold);
        EXPECT_FLOAT_EQ(model::timeline_duration(out), model::timeline_duration(p));
    }
}

TEST(ReframeProject, TheGivenProjectIsLeftAlone) {
    const Project p = project_of(VideoShape::Wide, side_by_side());
    const Project copy = p;
    const Project out = reframed(p, VideoShape::Square);
    EXPECT_EQ(p, copy);
    EXPECT_NE(out.elements, p.elements);
    EXPECT_EQ(out.shape, VideoShape::Square);
}

}  // namespace
}  // namespace ovrane::reframe
