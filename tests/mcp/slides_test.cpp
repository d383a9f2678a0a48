// Slides appended beyond the board's content, and the automatic layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "foundation/unicode.hpp"
#include "mcp/description.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/slides.hpp"
#include "model/camera.hpp"
#include "model/new_element.hpp"

namespace ovrane::mcp::testing {
namespace {

// Exercises slide building and layout in two ways: through the add_slide and auto_layout tools on
// a session, and by calling arrange_items on a bare project. The session tests read the tool's
// JSON answer, then look up the items it created by index in the session's project, and several
// finally compare the project file with the session. Expected positions are worked out from
// measured item sizes, because an item's position is its centre. Indexes carry over between calls
// within one test, so a second slide starts after the first one's items.
class SlidesTest : public SessionTest {
protected:
    // The bounds-checked at() turns a wrong index into an exception that fails the test, instead
    // of a read past the end.
    const model::Element& item(std::size_t index) const { return session.project.elements.at(index); }
    // The position is the item's centre, so half the measured width is taken off. An item centred
    // at 100 and 60 wide has its left edge at 70.
    float left_edge(std::size_t index) const { return item(index).pos[0] - measure_item(item(index))[0] / 2.0f; }
    // std::get throws when the item is not a text, so asking for a drawing's text also fails the
    // test.
    std::string text_of(std::size_t index) const { return std::get<model::TextKind>(item(index).kind).text; }
};

TEST_F(SlidesTest, TitleOnlyOnAnEmptyWideBoard) {
    const json answer = ok(call_tool(session, "add_slide", args(R"({"title": "Why tea?"})")));
    EXPECT_EQ(answer, (json{{"camera", {{"x", 0.0}, {"y", 0.0}, {"zoom", 1.0}}},
                            {"notes", json::array()},
                            {"slide_items", {0}}}));
    ASSERT_EQ(session.project.elements.size(), 1u);
    // The left edge is what stays fixed whatever the title's length; the centre shifts with the
    // measured width, hence the small tolerance.
    EXPECT_NEAR(left_edge(0), -380.0f, 1e-3f);
    EXPECT_EQ(item(0).pos[1], -330.0f);
    EXPECT_EQ(item(0).reveal, model::Reveal::Typewriter);
    EXPECT_EQ(item(0).emphasis, model::Emphasis::Underline);
    EXPECT_EQ(item(0).camera, (model::Camera{{0.0f, 0.0f}, 1.0f}));
    EXPECT_EQ(item(0).color, (model::Rgb{34, 34, 40}));
    EXPECT_EQ(std::get<model::TextKind>(item(0).kind), (model::TextKind{"Why tea?", 84.0f, "Clean"}));
    expect_file_holds_session();
}

TEST_F(SlidesTest, BulletsDrawingAndPlacementBeyondTheContent) {
    // An item whose right edge is at 900.
    model::Element wide_text = model::new_element(session.project, model::TextKind{"Existing", 40.0f, "Clean"}, {0, 0});
    // Placed by its centre, the item needs half its own width taken off 900 for its right edge to
    // land there.
    wide_text.pos[0] = 900.0f - measure_item(wide_text)[0] / 2.0f;
    session.project.elements.push_back(wide_text);
    session.project.background = {20, 20, 20};

    // The 5 among the bullets is deliberately not a text, and the drawing's name is in capitals;
    // the checks below show what becomes of each.
    const json answer = ok(call_tool(
        session, "add_slide",
        args(R"({"title": "Plan", "bullets": ["One", 5, "Two words here now"], "drawing": "ROCKET"})")));
    // The slide is centred at 2060, measured from the right edge of the existing item, not from
    // that item's centre.
    const float slide_x = 900.0f + 960.0f + 200.0f;
    // Index 0 is the item placed beforehand. The title is 1, the two text bullets are 2 and 3, and
    // the drawing is 4; the number 5 gets no item.
    EXPECT_EQ(answer["slide_items"], json::parse("[1, 2, 3, 4]"));
    EXPECT_NEAR(answer["camera"]["x"].get<double>(), slide_x, 1e-3);
    EXPECT_EQ(text_of(2), "•  One");
    // The step counts every entry (520 / 3, held to 120); only texts become
    // bullets, so the second text sits one step below the first.
    EXPECT_EQ(item(2).pos[1], -170.0f);
    EXPECT_EQ(item(3).pos[1], -50.0f);
    EXPECT_EQ(item(2).reveal, model::Reveal::WordByWord);
    EXPECT_EQ(item(2).move_secs, 0.0f);
    EXPECT_EQ(item(3).draw_secs, 1.0f);  // four words; the bullet sign is no word
    // With a drawing the text column moves 300 to the left.
    for (std::size_t i : {1, 2, 3}) EXPECT_NEAR(left_edge(i), slide_x - 300.0f - 380.0f, 1e-2f) << i;
    // The name was given as ROCKET, so the lookup ignores case and the item keeps the drawing's
    // own spelling.
    EXPECT_EQ(std::get<model::DrawingKind>(item(4).kind).name, "Rocket");
    EXPECT_EQ(item(4).pos, (model::Pair{slide_x + 560.0f, 60.0f}));
    EXPECT_EQ(item(4).scale, 2.0f);
    for (std::size_t i : {1, 2, 3, 4}) EXPECT_EQ(item(i).camera, (model::Camera{{slide_x, 0.0f}, 1.0f})) << i;
    // Light ink on a dark board.
    EXPECT_EQ(item(1).color, (model::Rgb{245, 245, 240}));
    expect_file_holds_session();
}

TEST_F(SlidesTest, BulletStepsAndDrawTimes) {
    ok(call_tool(session, "add_slide", args(R"({"title": "A", "bullets": ["a", "b", "c"]})")));
    EXPECT_EQ(item(1).pos[1], -170.0f);
    EXPECT_EQ(item(2).pos[1], -50.0f);
    EXPECT_EQ(item(3).pos[1], 70.0f);
    ok(call_tool(session, "add_slide", args(R"({"title": "B", "bullets": ["a", "b", "c", "d", "e", "f"]})")));
    // The first slide took indexes 0 to 3 and this title is 4, so 5 and 6 are the first two of six
    // bullets. Here 520 / 6 is about 86.7, below the limit of 120, so the step shrinks to fit.
    EXPECT_NEAR(item(6).pos[1] - item(5).pos[1], 520.0 / 6.0, 1e-3);

    struct Case {
        const char* text;
        float secs;
    };
    // These fit a quarter second per word, held between 0.8 and 4: one word would give 0.25 and is
    // raised to 0.8, eight give 2, and twenty would give 5 and are cut to 4. The last case has
    // four words only if the tab and the ideographic space both separate words.
    const Case cases[] = {{"one", 0.8f},
                          {"one two three four five six seven eight", 2.0f},
                          {"a b c d e f g h i j k l m n o p q r s t", 4.0f},
                          {"tab\tand\u3000ideographic space", 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(bullet_draw_secs(c.text), c.secs) << c.text;
}

TEST_F(SlidesTest, FailuresAndNotes) {
    // A number is not converted to text: a title of the wrong type fails like an absent one,
    // before an item is added.
    EXPECT_EQ(failure(call_tool(session, "add_slide", args(R"({"title": 3})"))), "title is required");
    EXPECT_TRUE(session.project.elements.empty());
    // The drawing is looked up only after the title and bullet have been added, so this failure
    // comes with the slide half made.
    EXPECT_EQ(failure(call_tool(session, "add_slide", args(R"({"title": "T", "bullets": ["x"], "drawing": "Unicorn"})"))),
              "No drawing called 'Unicorn'.");
    // The title and bullets stay in memory, unsaved.
    EXPECT_EQ(session.project.elements.size(), 2u);
    EXPECT_FALSE(fs::exists(file));

    // Speech that fails leaves a note; the slide is made and saved.
    const json answer = ok(call_tool(session, "add_slide", args(R"({"title": "Next", "narration": "   "})")));
    EXPECT_EQ(answer["notes"], json::array({"Narration skipped: There are no words to speak."}));
    expect_file_holds_session();
    const json spoken = ok(call_tool(session, "add_slide", args(R"({"title": "Last", "narration": "Hello."})")));
    ASSERT_EQ(spoken["notes"].size(), 1u);
    // Only the fixed beginning, 28 characters long, is compared; what follows the bracket is left
    // open.
    EXPECT_EQ(spoken["notes"][0].get<std::string>().substr(0, 28), "Narration made with system (");
    // The index is taken from the answer because earlier slides and the items of the failed call
    // come first. The narration sits on the slide's first item, its title.
    EXPECT_TRUE(session.project.elements.at(spoken["slide_items"][0].get<std::size_t>()).narration);
}

TEST_F(SlidesTest, TallSlidesAreWrappedStackedAndFramed) {
    session.project.shape = model::VideoShape::Tall;
    const json answer = ok(call_tool(
        session, "add_slide",
        args(R"({"title": "A title of exactly forty characters long", "bullets": ["First point to make here", "Second"]})")));
    const std::string title = text_of(0);
    std::size_t longest = 0;
    std::size_t start = 0;
    // The last line has no newline after it, so its end is set to the title's length; start then
    // moves one past the length, which ends the loop. Lengths are in bytes, which equal characters
    // for this ASCII title.
    while (start <= title.size()) {
        std::size_t end = title.find('\n', start);
        if (end == std::string::npos) end = title.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    EXPECT_LE(longest, 16u);
    EXPECT_NE(title.find('\n'), std::string::npos);
    // Stacked with 56 units between them, as one column centred on the slide.
    for (std::size_t i = 0; i + 1 < 3; ++i) {
        const float bottom = item(i).pos[1] + measure_item(item(i))[1] / 2.0f;
        const float top = item(i + 1).pos[1] - measure_item(item(i + 1))[1] / 2.0f;
        EXPECT_NEAR(top - bottom, 56.0f, 1e-2f) << i;
    }
    EXPECT_NEAR(left_edge(0), left_edge(1), 1e-2f);
    ASSERT_TRUE(item(0).camera);
    for (std::size_t i : {1, 2}) EXPECT_EQ(item(i).camera, item(0).camera);
    EXPECT_EQ(answer["camera"]["zoom"], float_json(item(0).camera->zoom));
}

TEST_F(SlidesTest, LongTextsAreWrappedInsideTheSafeArea) {
    // Sixty characters of title and a bullet longer still: neither fits a
    // frame's width on one line at its size.
    const std::string title = "Why the quiet habits of great teams matter more than talents";
    ASSERT_EQ(title.size(), 60u);
    const std::string bullet = "Small rituals, repeated every single week, compound into a shared way of working";
    struct Case {
        model::VideoShape shape;
        bool captions;
        bool drawing;
    };
    const Case cases[] = {{model::VideoShape::Wide, false, false},  {model::VideoShape::Tall, false, false},
                          {model::VideoShape::Square, false, false}, {model::VideoShape::Wide, false, true},
                          {model::VideoShape::Tall, true, true},     {model::VideoShape::Square, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << model::stored_name(c.shape) << (c.captions ? " captions" : "")
                                          << (c.drawing ? " drawing" : ""));
        // Each case starts from an empty board, so the title is item 0, the bullets 1 and 2, and
        // the drawing, if there is one, 3.
        session.project.elements.clear();
        session.project.shape = c.shape;
        session.project.captions = c.captions;
        json arguments{{"title", title}, {"bullets", {bullet, "Short"}}};
        if (c.drawing) arguments["drawing"] = "Rocket";
        const json answer = ok(call_tool(session, "add_slide", arguments));
        ASSERT_EQ(answer["slide_items"].size(), c.drawing ? 4u : 3u);

        const model::ShapeFraming& framing = model::shape_framing(c.shape);
        const model::SafeArea& safe = model::safe_area(c.shape, c.captions);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(text_of(i));
            ASSERT_TRUE(item(i).camera);
            const model::Camera& camera = *item(i).camera;
            // The camera shows the frame's size divided by its zoom: at zoom 2 it covers half as
            // many board units across.
            const float w = framing.frame_w / camera.zoom;
            const float h = framing.frame_h / camera.zoom;
            const model::Pair size = measure_item(item(i));
            // The safe area is given in fractions of the frame, with 0.5 at the camera's centre. A
            // left limit of 0.1 in a view 1000 wide would lie 400 left of the centre. The extra
            // half unit allows for rounding.
            EXPECT_GE(item(i).pos[0] - size[0] / 2.0f, camera.center[0] + (safe.x0 - 0.5f) * w - 0.5f);
            EXPECT_LE(item(i).pos[0] + size[0] / 2.0f, camera.center[0] + (safe.x1 - 0.5f) * w + 0.5f);
            EXPECT_GE(item(i).pos[1] - size[1] / 2.0f, camera.center[1] + (safe.y0 - 0.5f) * h - 0.5f);
            EXPECT_LE(item(i).pos[1] + size[1] / 2.0f, camera.center[1] + (safe.y1 - 0.5f) * h + 0.5f);
            if (c.drawing && c.shape == model::VideoShape::Wide) {
                // On a wide frame the drawing stands to the right of the text, so each text must
                // end before the drawing's left edge.
                EXPECT_LE(item(i).pos[0] + size[0] / 2.0f, item(3).pos[0] - measure_item(item(3))[0] / 2.0f);
            }
        }
        // One below the other, apart.
        for (std::size_t i = 0; i + 1 < 3; ++i) {
            const float bottom = item(i).pos[1] + measure_item(item(i))[1] / 2.0f;
            const float top = item(i + 1).pos[1] - measure_item(item(i + 1))[1] / 2.0f;
            EXPECT_GE(top - bottom, 20.0f) << i;
        }
        // Wrapped, not cut: every word is still there, in order.
        for (std::size_t i : {0, 1}) {
            const std::string text = text_of(i);
            std::string words;
            // Splitting at white space and joining with single spaces undoes the line breaks, and
            // also the double space after the bullet sign, so the result can be compared with the
            // text as sent.
            for (const std::string_view word : foundation::split_white_space(text)) {
                if (!words.empty()) words += ' ';
                words += word;
            }
            EXPECT_EQ(words, i == 0 ? title : "• " + bullet);
            EXPECT_NE(text.find('\n'), std::string::npos);
        }
    }
}

TEST(Arrange, GridRowColumnZigzag) {
    model::Project project;
    for (int i = 0; i < 5; ++i) {
        model::Element e = model::new_element(project, model::DrawingKind{"Rocket"}, {0, 0});
        // A camera is set on each item beforehand so that the check in positions shows the layout
        // clears it.
        e.camera = model::Camera{{1, 1}, 2};
        project.elements.push_back(e);
    }
    const model::Pair size = measure_item(project.elements[0]);
    const float cw = size[0] + 120.0f;
    const float ch = size[1] + 120.0f;
    // Every call lays out the same items again, so each style is also shown not to depend on where
    // the previous one left them.
    auto positions = [&](std::string_view style) {
        arrange_items(project.elements, style, 120.0f);
        std::vector<model::Pair> out;
        for (const auto& e : project.elements) {
            EXPECT_FALSE(e.camera);
            out.push_back(e.pos);
        }
        return out;
    };
    // Five items make three columns and two rows. The short second row fills from the left, so
    // items 3 and 4 take the first and middle columns and the row is not centred.
    const auto grid = positions("grid");
    EXPECT_EQ(grid[0], (model::Pair{-cw, -ch / 2}));
    EXPECT_EQ(grid[2], (model::Pair{cw, -ch / 2}));
    EXPECT_EQ(grid[3], (model::Pair{-cw, ch / 2}));
    EXPECT_EQ(grid[4], (model::Pair{0, ch / 2}));
    // An unknown style falls back to the grid instead of failing, and the capital letter makes
    // this one unknown.
    EXPECT_EQ(positions("Row"), grid);  // styles compare exactly
    // The second row runs from right to left: item 3 sits under item 2 at the right, and item 4
    // comes next in the middle.
    const auto zigzag = positions("zigzag");
    EXPECT_EQ(zigzag[3], (model::Pair{cw, ch / 2}));
    EXPECT_EQ(zigzag[4], (model::Pair{0, ch / 2}));
    const auto row = positions("row");
    // The line is centred on the origin: five items span from -2 to 2 cells, with item 2 at zero.
    EXPECT_EQ(row[0], (model::Pair{-2 * cw, 0}));
    EXPECT_EQ(row[2], (model::Pair{0, 0}));
    const auto column = positions("column");
    EXPECT_EQ(column[4], (model::Pair{0, 2 * ch}));

    model::Project empty;
    arrange_items(empty.elements, "grid", 120.0f);
    EXPECT_TRUE(empty.elements.empty());
}

// Cards take the height the card sizer answers before the cells are sized;
// other items are not asked about.
TEST(Arrange, CardsAreSpacedByTheirRenderedHeight) {
    model::Project project;
    model::WebKind web;
    web.card.template_key = "stat";
    web.w = 900.0f;
    web.h = 495.0f;  // the estimate of a card never rendered
    project.elements.push_back(model::new_element(project, web, {0, 0}));
    project.elements.push_back(model::new_element(project, model::DrawingKind{"Rocket"}, {0, 0}));
    std::size_t asked = 0;
    // The sizer counts its calls and checks the kind it is given, so being asked about the drawing
    // would fail the test twice over.
    arrange_items(project.elements, "column", 100.0f, [&](const model::Element& e) -> std::optional<float> {
        ++asked;
        EXPECT_TRUE(std::holds_alternative<model::WebKind>(e.kind));
        return 700.0f;
    });
    EXPECT_EQ(asked, 1u);
    // The answered height is stored in the card itself, replacing the 495 it started with.
    EXPECT_FLOAT_EQ(std::get<model::WebKind>(project.elements[0].kind).h, 700.0f);
    // Two cells as tall as the card plus the spacing.
    EXPECT_FLOAT_EQ(project.elements[1].pos[1] - project.elements[0].pos[1], 700.0f + 100.0f);
}

TEST_F(SlidesTest, AutoLayoutAnswersTheDescriptionAndSaves) {
    for (int i = 0; i < 4; ++i) {
        model::Element e = model::new_element(session.project, model::DrawingKind{"Rocket"}, {0, 0});
        e.camera = model::Camera{{5, 5}, 1.5f};
        session.project.elements.push_back(e);
    }
    const json answer = ok(call_tool(session, "auto_layout", args(R"({"style": "column", "spacing": 10})")));
    EXPECT_EQ(answer, summarize_project(session));
    const float h = measure_item(item(0))[1];
    // Four items centred on the origin stand at -1.5, -0.5, 0.5 and 1.5 steps, each step being the
    // item's height plus the spacing of 10 passed in the call.
    EXPECT_FLOAT_EQ(item(0).pos[1], -1.5f * (h + 10.0f));
    for (const auto& e : session.project.elements) EXPECT_FALSE(e.camera);
    expect_file_holds_session();
}

}  // namespace
}  // namespace ovrane::mcp::testing
