#include "model/timing.hpp"

#include "board_measure.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ovrane::model;
using ovrane::model::testing::drawing_element;
using ovrane::model::testing::text_element;
using ovrane::model::testing::timed;

namespace {

Element narrated(Element e, std::optional<std::string> audio, float secs, float offset) {
    Narration n;
    n.text = "line";
    n.audio = std::move(audio);
    n.secs = secs;
    n.offset = offset;
    e.narration = n;
    return e;
}

Project with_elements(std::vector<Element> elements) {
    Project p = default_project();
    p.elements = std::move(elements);
    return p;
}

}  // namespace

TEST(TimelineLength, EmptyProjectLastsTheEndHold) {
    Project p = default_project();
    ASSERT_TRUE(p.zoom_out_at_end);
    p.end_hold_secs = 2.5f;
    EXPECT_EQ(timeline_duration(p), 2.5f);
    EXPECT_EQ(video_length(p), 2.5f);
    EXPECT_TRUE(schedule_narration(p.elements).empty());
    EXPECT_TRUE(fonts_in_use(p.elements).empty());
    EXPECT_TRUE(element_slots(p.elements).empty());
}

TEST(TimelineLength, SlotsAndZoomOut) {
    struct Case {
        bool zoom_out;
        float end_hold;
        float expected;
    };
    for (const Case& c : {Case{true, 2.0f, 1.0f + 2.0f + 0.5f + 1.5f + 2.0f}, Case{false, 2.0f, 5.5f},
                          Case{true, 0.0f, 5.0f}}) {
        Project p = with_elements({timed(drawing_element("tree", {0, 0}), 1.0f, 2.0f, 0.5f)});
        p.zoom_out_at_end = c.zoom_out;
        p.end_hold_secs = c.end_hold;
        EXPECT_EQ(timeline_duration(p), c.expected) << c.zoom_out << " " << c.end_hold;
        EXPECT_EQ(video_length(p), c.expected);
    }
}

TEST(TimelineLength, SumsInPlayOrderIn32BitFloats) {
    // Each element's own sum is formed first, then added to the total; the
    // slots chain edge by edge. With these values the two orders differ in
    // the last bit, and both must be the ones the rest of the program sees.
    const std::vector<std::array<float, 3>> times = {
        {0.45f, 0.9f, 0.5f}, {0.9f, 1.7f, 0.8f}, {2.2f, 0.7f, 1.9f}, {2.2f, 0.9f, 2.2f}};
    Project p = default_project();
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.0f;
    for (const auto& t : times) p.elements.push_back(timed(drawing_element("x", {0, 0}), t[0], t[1], t[2]));

    float total = 0.0f;
    float edge = 0.0f;
    std::vector<ElementSlot> slots;
    for (const auto& t : times) {
        total = total + ((t[0] + t[1]) + t[2]);
        ElementSlot s;
        s.start = edge;
        s.draw_start = s.start + t[0];
        s.draw_end = s.draw_start + t[1];
        s.end = s.draw_end + t[2];
        edge = s.end;
        slots.push_back(s);
    }
    ASSERT_NE(total, edge);  // 15.35 against 15.349998: the fixture tells the orders apart
    EXPECT_EQ(timeline_duration(p), total);
    EXPECT_EQ(element_slots(p.elements), slots);
    // A narration clip without offset starts exactly at its element's draw start.
    p.elements[3] = narrated(p.elements[3], "a.wav", 1.0f, 0.0f);
    ASSERT_EQ(schedule_narration(p.elements).size(), 1u);
    EXPECT_EQ(schedule_narration(p.elements)[0].start, slots[3].draw_start);
}

TEST(NarrationSchedule, Cases) {
    // Slots: element 0 draws from 1 to 3 (end 3.5), element 1 from 4.5 to 6.5
    // (end 7), element 2 from 8 to 10.
    auto base = [] {
        return std::vector<Element>{timed(text_element("a", {0, 0}), 1.0f, 2.0f, 0.5f),
                                    timed(text_element("b", {0, 0}), 1.0f, 2.0f, 0.5f),
                                    timed(text_element("c", {0, 0}), 1.0f, 2.0f, 0.5f)};
    };
    struct Case {
        const char* name;
        std::vector<std::tuple<std::size_t, std::optional<std::string>, float, float>> narrations;
        std::vector<NarrationSlot> expected;
    };
    const std::vector<Case> cases = {
        {"at draw start plus offset", {{0, "a.wav", 1.0f, 0.5f}, {2, "c.wav", 1.0f, -0.5f}},
         {{0, 1.5f, 1.0f}, {2, 7.5f, 1.0f}}},
        {"large negative offset starts at 0", {{0, "a.wav", 2.0f, -30.0f}}, {{0, 0.0f, 2.0f}}},
        {"negative offset may start in the move phase", {{1, "b.wav", 1.0f, -0.75f}}, {{1, 3.75f, 1.0f}}},
        {"overlap waits 0.25 s after the previous clip", {{0, "a.wav", 4.0f, 0.0f}, {1, "b.wav", 1.0f, 0.0f}},
         {{0, 1.0f, 4.0f}, {1, 5.25f, 1.0f}}},
        {"missing audio neither plays nor delays",
         {{0, std::nullopt, 10.0f, 0.0f}, {1, "b.wav", 1.0f, 0.0f}},
         {{1, 4.5f, 1.0f}}},
        {"zero length neither plays nor delays", {{0, "a.wav", 0.0f, 0.0f}, {1, "b.wav", 1.0f, 0.0f}},
         {{1, 4.5f, 1.0f}}},
        {"negative length is skipped", {{0, "a.wav", -1.0f, 0.0f}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Element> elements = base();
        for (const auto& [i, audio, secs, offset] : c.narrations)
            elements[i] = narrated(elements[i], audio, secs, offset);
        EXPECT_EQ(schedule_narration(elements), c.expected) << c.name;
    }
    // A narration record without any clip at all.
    std::vector<Element> elements = base();
    elements[0].narration = Narration{};
    EXPECT_TRUE(schedule_narration(elements).empty());
}

TEST(VideoLength, LastClipPastTheTimeline) {
    Project p = with_elements({narrated(timed(text_element("a", {0, 0}), 0.0f, 1.0f, 0.0f), "a.wav", 5.0f, 0.0f)});
    p.end_hold_secs = 2.0f;
    EXPECT_EQ(timeline_duration(p), 4.5f);
    EXPECT_EQ(video_length(p), 5.0f + 0.8f);
    // A clip ending inside the timeline leaves the timeline's length.
    p.elements[0].narration->secs = 1.0f;
    EXPECT_EQ(video_length(p), 4.5f);
    // The latest clip counts even when an earlier clip is longer.
    p.elements.push_back(narrated(timed(text_element("b", {0, 0}), 1.0f, 1.0f, 0.0f), "b.wav", 6.0f, 0.0f));
    EXPECT_EQ(video_length(p), 2.0f + 6.0f + 0.8f);
}

TEST(FontsInUse, DistinctByteForByteInOrderOfFirstUse) {
    auto text_in = [](std::string font) {
        Element e = text_element("hi", {0, 0});
        std::get<TextKind>(e.kind).font = std::move(font);
        return e;
    };
    const std::vector<Element> elements = {text_in("Caveat"),        drawing_element("tree", {0, 0}),
                                           text_in(""),              text_in("caveat"),
                                           text_in("Caveat"),        text_in(""),
                                           text_in("Patrick Hand")};
    EXPECT_EQ(fonts_in_use(elements), (std::vector<std::string>{"Caveat", "", "caveat", "Patrick Hand"}));
}

namespace {

// Element 0 ends its slot at `first_end` (draw of first_end - pause, then the
// pause); element 1 starts drawing after its own `move`.
Project beat_project(float first_draw, float first_pause, float second_move) {
    Project p = default_project();
    p.elements = {timed(drawing_element("a", {0, 0}), 0.0f, first_draw, first_pause),
                  timed(drawing_element("b", {0, 0}), second_move, 1.0f, 0.5f)};
    p.music = "music.wav";
    p.music_bpm = 120.0f;
    p.beat_sync = true;
    return p;
}

// The signed distance from a draw start to the nearest beat, as the snapping sees it.
float beat_offset(float start, float beat) { return std::round(start / beat) * beat - start; }

}  // namespace

TEST(BeatSnapping, WindowAround120Bpm) {
    struct Case {
        const char* name;
        float first_draw, first_pause, second_move;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"2.08 s moves back to 2.0", 1.5f, 0.58f, 0.0f, true},
        {"2.125 s moves back to 2.0", 1.5f, 0.625f, 0.0f, true},
        {"1.85 s, 0.15 s early, moves to 2.0", 1.0f, 0.85f, 0.0f, true},
        {"1.92 s through the next move", 1.0f, 0.5f, 0.42f, true},
        {"2.005 s is close enough", 1.5f, 0.505f, 0.0f, false},
        {"2.2 s is too far", 1.5f, 0.7f, 0.0f, false},
        {"2.15 s lies a hair beyond 0.15 s in 32-bit floats", 1.5f, 0.65f, 0.0f, false},
        {"the pause may not drop below 0.15 s", 1.88f, 0.2f, 0.0f, false},
        {"already on the beat", 1.5f, 0.5f, 0.0f, false},
    };
    for (const Case& c : cases) {
        Project p = beat_project(c.first_draw, c.first_pause, c.second_move);
        const float start = element_slots(p.elements)[1].draw_start;
        const float offset = beat_offset(start, 0.5f);
        // The fixture really lies where its name says, in 32-bit floats.
        if (c.moves) {
            ASSERT_TRUE(std::fabs(offset) > 0.01f && std::fabs(offset) <= 0.15f) << c.name << " " << offset;
        }
        const Project before = p;
        EXPECT_EQ(snap_to_beats(p), c.moves ? 1u : 0u) << c.name;
        if (c.moves) {
            EXPECT_EQ(p.elements[0].pause_secs, before.elements[0].pause_secs + offset) << c.name;
            EXPECT_NEAR(element_slots(p.elements)[1].draw_start, 2.0f, 1e-6f) << c.name;
            p.elements[0].pause_secs = before.elements[0].pause_secs;
        }
        EXPECT_EQ(p, before) << c.name << ": only the previous pause may change";
    }
}

TEST(BeatSnapping, LaterStartsAreMeasuredFromTheAdjustedTimeline) {
    // Element 1 is pulled from 2.125 to 2.0. Element 2 then starts at
    // 2.0 + 1.0 + 0.5 + 0.125 = 3.625 and is pulled to 3.5; measured without
    // the first adjustment it would sit at 3.75, outside the window.
    Project p = default_project();
    p.music = "m.wav";
    p.music_bpm = 120.0f;
    p.elements = {timed(drawing_element("a", {0, 0}), 0.0f, 1.5f, 0.625f),
                  timed(drawing_element("b", {0, 0}), 0.0f, 1.0f, 0.5f),
                  timed(drawing_element("c", {0, 0}), 0.125f, 1.0f, 0.5f),
                  timed(drawing_element("d", {0, 0}), 0.0f, 1.0f, 0.5f)};
    EXPECT_EQ(snap_to_beats(p), 2u);
    EXPECT_EQ(p.elements[0].pause_secs, 0.5f);
    EXPECT_EQ(p.elements[1].pause_secs, 0.375f);
    EXPECT_EQ(p.elements[2].pause_secs, 0.5f);  // element 3 starts at 5.0, on a beat
    EXPECT_EQ(p.elements[3].pause_secs, 0.5f);   // the last pause is never touched
    const auto slots = element_slots(p.elements);
    EXPECT_EQ(slots[1].draw_start, 2.0f);
    EXPECT_EQ(slots[2].draw_start, 3.5f);
    // The first element is never moved, even off the beat.
    EXPECT_EQ(slots[0].draw_start, 0.0f);
}

TEST(BeatSnapping, DoesNothingUnlessAskedFor) {
    struct Case {
        const char* name;
        void (*change)(Project&);
    };
    const std::vector<Case> cases = {
        {"one element", [](Project& p) { p.elements.pop_back(); }},
        {"no music", [](Project& p) { p.music.reset(); }},
        {"beat sync off", [](Project& p) { p.beat_sync = false; }},
        {"no tempo", [](Project& p) { p.music_bpm.reset(); }},
        {"tempo 0", [](Project& p) { p.music_bpm = 0.0f; }},
        {"negative tempo", [](Project& p) { p.music_bpm = -120.0f; }},
        {"tempo not a number", [](Project& p) { p.music_bpm = std::nanf(""); }},
    };
    for (const Case& c : cases) {
        Project p = beat_project(1.5f, 0.58f, 0.0f);
        c.change(p);
        const Project before = p;
        EXPECT_EQ(snap_to_beats(p), 0u) << c.name;
        for (std::size_t i = 0; i < p.elements.size(); ++i)
            EXPECT_EQ(p.elements[i].pause_secs, before.elements[i].pause_secs) << c.name;
        EXPECT_EQ(p.elements[0].pause_secs, 0.58f) << c.name;
    }
}

TEST(BeatSnapping, SnappedCopyLeavesTheProjectAlone) {
    const Project p = beat_project(1.5f, 0.625f, 0.0f);
    const Project copy = beat_snapped_copy(p);
    EXPECT_EQ(p.elements[0].pause_secs, 0.625f);
    EXPECT_EQ(copy.elements[0].pause_secs, 0.5f);
    Project expected = p;
    expected.elements[0].pause_secs = 0.5f;
    EXPECT_TRUE(projects_equal(copy, expected));
    // Without beat sync the copy equals the original.
    Project off = p;
    off.beat_sync = false;
    EXPECT_TRUE(projects_equal(beat_snapped_copy(off), off));
}

TEST(SetMusic, ReplacesPathAndTempoThenSnaps) {
    Project p = beat_project(1.5f, 0.625f, 0.0f);
    p.music.reset();
    p.music_bpm.reset();
    set_music(p, "new.wav", 120.0f);
    EXPECT_EQ(p.music, "new.wav");
    EXPECT_EQ(p.music_bpm, 120.0f);
    EXPECT_EQ(p.elements[0].pause_secs, 0.5f);

    // Clearing the music keeps the timing as it is.
    p.elements[0].pause_secs = 0.625f;
    set_music(p, std::nullopt, std::nullopt);
    EXPECT_EQ(p.music, std::nullopt);
    EXPECT_EQ(p.music_bpm, std::nullopt);
    EXPECT_EQ(p.elements[0].pause_secs, 0.625f);

    // A path without a tempo replaces the old tempo too, and snaps nothing.
    p.music_bpm = 120.0f;
    set_music(p, "other.wav", std::nullopt);
    EXPECT_EQ(p.music, "other.wav");
    EXPECT_EQ(p.music_bpm, std::nullopt);
    EXPECT_EQ(p.elements[0].pause_secs, 0.625f);
}
