// The cameras keep a label with the picture it names and bring a card close
// enough to read; automatic placement puts a label beside its picture.
#include "model/camera.hpp"
#include "model/card_reading.hpp"
#include "model/label_pairs.hpp"
#include "model/new_element.hpp"
#include "model/placement.hpp"
#include "model/timeline.hpp"
#include "model/timing.hpp"

#include "model/board_measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ovrane::model;
namespace board = ovrane::model::testing;

namespace {

Project& maker() {
    static Project p = default_project();
    return p;
}

Element drawing(const char* name, float x, float y) { return new_element(maker(), DrawingKind{name}, {x, y}); }

Element text(const char* words, float x, float y, float size = 56.0f) {
    return new_element(maker(), TextKind{words, size, "Clean"}, {x, y});
}

BoardRect rect_of(const Element& e) { return element_rect(e, board::board_measure()); }

bool whole_in_frame(VideoShape shape, const Camera& c, const BoardRect& r) {
    const ShapeFraming& f = shape_framing(shape);
    const float hw = f.frame_w / c.zoom / 2.0f, hh = f.frame_h / c.zoom / 2.0f;
    return r.min_x >= c.center[0] - hw - 0.5f && r.max_x <= c.center[0] + hw + 0.5f &&
           r.min_y >= c.center[1] - hh - 0.5f && r.max_y <= c.center[1] + hh + 0.5f;
}

TEST(LabelPairs, TheGeometrySaysWhichTextLabelsWhichPicture) {
    const Element sun = drawing("Sun", 0.0f, 0.0f);  // 220 square
    struct Case {
        const char* name;
        Element other;
        bool together;
    };
    const Case cases[] = {
        {"centred just below", text("Morning sun", 0.0f, 170.0f), true},
        {"centred just above", text("Morning sun", 0.0f, -170.0f), true},
        {"below, off to one side", text("Morning sun", 300.0f, 170.0f), false},
        {"below, as far again as its height", text("Morning sun", 0.0f, 320.0f), false},
        {"an arrow names nothing", drawing("Arrow", 0.0f, 250.0f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_together(c.other, rect_of(c.other), sun, rect_of(sun)), c.together) << c.name;
        EXPECT_EQ(read_together(sun, rect_of(sun), c.other, rect_of(c.other)), c.together) << c.name << " (turned)";
    }
    const Element arrow_over_label = drawing("Arrow", 0.0f, 0.0f);
    const Element label = text("Next", 0.0f, 170.0f);
    EXPECT_FALSE(read_together(label, rect_of(label), arrow_over_label, rect_of(arrow_over_label)));
}

// A row of drawings with labels 170 below, in any order of the calls: at
// every moment of each label's entrance and pause, the camera shows it with
// the drawing it names, in every shape.
TEST(LabelCameras, ALabelIsShownWithItsDrawingWhateverTheOrder) {
    for (const VideoShape shape : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square}) {
        for (const bool drawings_first : {false, true}) {
            Project p = default_project();
            p.shape = shape;
            p.elements.push_back(text("How a parcel travels", 0.0f, -300.0f, 72.0f));
            const char* names[] = {"Rocket", "Airplane", "Sun", "Laptop", "Gear", "Light bulb"};
            for (int k = 0; k < 6; ++k) {
                const float x = -1050.0f + 420.0f * static_cast<float>(k);
                p.elements.push_back(drawing(names[k], x, 0.0f));
                if (!drawings_first) p.elements.push_back(text(names[k], x, 170.0f));
            }
            if (drawings_first)
                for (int k = 0; k < 6; ++k) p.elements.push_back(text(names[k], -1050.0f + 420.0f * k, 170.0f));
            const std::vector<ElementSlot> slots = element_slots(p.elements);
            int labels = 0;
            for (std::size_t i = 0; i < p.elements.size(); ++i) {
                if (!std::holds_alternative<TextKind>(p.elements[i].kind) || i == 0) continue;
                ++labels;
                const BoardRect own = rect_of(p.elements[i]);
                // Its drawing: the one straight above it.
                BoardRect named{};
                for (const Element& e : p.elements)
                    if (std::holds_alternative<DrawingKind>(e.kind) && e.pos[0] == p.elements[i].pos[0]) named = rect_of(e);
                for (float t = slots[i].draw_start; t < slots[i].end; t += 0.1f) {
                    const Camera c = evaluate_timeline(p, board::board_measure(), t).camera;
                    ASSERT_TRUE(whole_in_frame(shape, c, own) && whole_in_frame(shape, c, named))
                        << agent_word(shape) << (drawings_first ? ", drawings first" : "") << ": label " << i
                        << " at " << t << " s";
                }
            }
            EXPECT_EQ(labels, 6);
        }
    }
}

TEST(CardCameras, ACardIsSeenCloseEnoughToReadAndWhole) {
    for (const VideoShape shape : {VideoShape::Wide, VideoShape::Tall, VideoShape::Square}) {
        Project p = default_project();
        p.shape = shape;
        // A row of drawings, then a card below it as wide as a new card in
        // this shape is made.
        for (int k = 0; k < 4; ++k) p.elements.push_back(drawing("Gear", -630.0f + 420.0f * k, 0.0f));
        WebKind web;
        web.w = readable_card_width(shape, false, 1300.0f);
        web.h = 0.55f * web.w;
        p.elements.push_back(new_element(p, web, {0.0f, 420.0f}));
        const std::vector<ElementSlot> slots = element_slots(p.elements);
        const std::size_t i = p.elements.size() - 1;
        const Element& card = p.elements[i];
        const float t = (slots[i].draw_end + slots[i].end) / 2.0f;
        const Camera c = evaluate_timeline(p, board::board_measure(), t).camera;
        const float share = *card_text_height(card, board::rotated_size(card)) * c.zoom / shape_framing(shape).frame_h;
        EXPECT_GE(share, READABLE_TEXT) << agent_word(shape);
        EXPECT_TRUE(whole_in_frame(shape, c, rect_of(card))) << agent_word(shape);
    }
}

// A label names the nearest picture it reads with: a card just below a row of
// labelled drawings, farther from the labels than their drawings are, is not
// theirs. It is framed on its own and reads, the row left out of view.
TEST(CardCameras, ACardJustBelowTheLabelsOfARowIsNotTheirPicture) {
    for (const VideoShape shape : {VideoShape::Wide, VideoShape::Square}) {
        Project p = default_project();
        p.shape = shape;
        float labels_bottom = 0.0f;
        for (int k = 0; k < 5; ++k) {
            const float x = -1200.0f + 600.0f * static_cast<float>(k);
            p.elements.push_back(drawing("Gear", x, 0.0f));
            p.elements.push_back(text("Form a team", x, 170.0f));
            labels_bottom = rect_of(p.elements.back()).max_y;
        }
        WebKind web;
        web.w = readable_card_width(shape, false, 1300.0f);
        web.h = 300.0f;
        // Within a label's height of the labels: close enough to read as
        // theirs, were their drawings not nearer.
        p.elements.push_back(new_element(p, web, {0.0f, labels_bottom + 70.0f + web.h / 2.0f}));
        const std::vector<ElementSlot> slots = element_slots(p.elements);
        const std::size_t i = p.elements.size() - 1;
        const Element& card = p.elements[i];
        const Element& middle_label = p.elements[5];
        ASSERT_TRUE(read_together(middle_label, rect_of(middle_label), card, rect_of(card)));
        const float t = (slots[i].draw_end + slots[i].end) / 2.0f;
        const Camera c = evaluate_timeline(p, board::board_measure(), t).camera;
        const float share = *card_text_height(card, board::rotated_size(card)) * c.zoom / shape_framing(shape).frame_h;
        EXPECT_GE(share, READABLE_TEXT) << agent_word(shape);
        EXPECT_TRUE(whole_in_frame(shape, c, rect_of(card))) << agent_word(shape);
    }
}

TEST(AutoPlace, AShortTextAfterAPictureGoesJustBelowItAndTheNextItemBesideBoth) {
    std::vector<Element> items{drawing("Sun", 0.0f, 0.0f), text("Morning sun", 0.0f, 0.0f)};
    place_automatically(items, 0, board::board_measure());
    place_automatically(items, 1, board::board_measure());
    const BoardRect sun = rect_of(items[0]);
    const BoardRect label = rect_of(items[1]);
    EXPECT_FLOAT_EQ(items[1].pos[0], items[0].pos[0]);
    EXPECT_FLOAT_EQ(label.min_y - sun.max_y, LABEL_GAP);
    EXPECT_TRUE(read_together(items[1], label, items[0], sun));
    // The next picture: in the sun's row, right of the two, 160 clear.
    items.push_back(drawing("Gear", 0.0f, 0.0f));
    place_automatically(items, 2, board::board_measure());
    EXPECT_FLOAT_EQ(items[2].pos[1], items[0].pos[1]);
    EXPECT_FLOAT_EQ(rect_of(items[2]).min_x, std::fmax(sun.max_x, label.max_x) + 2.0f * PLACEMENT_CLEARANCE);
    // A long paragraph after a picture is no label: it goes beside as before.
    items.push_back(text("A much longer line of words that runs on\nand on\nover three lines", 0.0f, 0.0f));
    place_automatically(items, 3, board::board_measure());
    EXPECT_FLOAT_EQ(items[3].pos[1], items[2].pos[1]);
}

}  // namespace
