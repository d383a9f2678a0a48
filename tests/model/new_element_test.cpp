/*
 * Checks what new_element gives a freshly made item: its id, its ink colour and the starting
 * values that depend on its kind. Each test starts from default_project, changes the counter, the
 * held elements or the background, and then looks at the returned Element. new_element moves
 * next_id forward but leaves p.elements alone, so the caller inserts the item itself. The defaults
 * test takes its expected ink from ink_color_for_background, so the ink rule itself is pinned only
 * by the colour table in the ink test.
 */
#include "model/new_element.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace ovrane::model;

TEST(NewElement, TakesConsecutiveIds) {
    Project p = default_project();
    p.next_id = 41;
    Element a = new_element(p, DrawingKind{"Star"}, {10.0f, -20.0f});
    Element b = new_element(p, TextKind{"Hi", 60.0f, "Clean"}, {0.0f, 0.0f});
    EXPECT_EQ(a.id, 41u);
    EXPECT_EQ(b.id, 42u);
    // The counter moves on with each call although nothing was inserted: 41 and 42 are handed out
    // and 43 is next.
    EXPECT_EQ(p.next_id, 43u);
    EXPECT_TRUE(p.elements.empty());  // the caller inserts it
    EXPECT_EQ(a.pos, (Pair{10.0f, -20.0f}));
}

// A file may have been written by hand or by another program: its counter
// is a hint, and a new item's id is never one the project holds.
TEST(NewElement, IdsAreAboveEveryIdWhateverTheCounterSays) {
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::uint64_t next_id;
        std::vector<std::uint64_t> held;
        std::vector<std::uint64_t> expected;  // three new items in a row
    };
    // With kTop, 1 and 4 held and the counter at 3, nothing fits above the largest id, so free ids
    // are taken upward from the counter: 3, then 5 and 6, because 4 is held. A counter of kTop
    // over ids 1 and 2 is given up instead, and numbering goes on from 3.
    const std::vector<Case> cases = {
        {"the counter above every id", 41, {3, 40}, {41, 42, 43}},
        {"a stale counter", 1, {1, 2}, {3, 4, 5}},
        {"a counter behind a large id", 5, {1, 1000}, {1001, 1002, 1003}},
        // No id stands above the largest: free ones, never 0 or a held one.
        {"the largest id held", 3, {kTop, 1, 4}, {3, 5, 6}},
        {"the largest id held, the counter past the rest", 9, {kTop, 1, 2}, {9, 10, 11}},
        {"the counter at the top", kTop, {1, 2}, {3, 4, 5}},
        {"one below the top held", 1, {kTop - 1, 2}, {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = default_project();
        p.next_id = c.next_id;
        for (std::uint64_t id : c.held) {
            Element held;
            held.id = id;
            p.elements.push_back(held);
        }
        std::vector<std::uint64_t> given;
        // Taken before any of them is added, as a layout of several items does.
        for (int i = 0; i < 3; ++i) given.push_back(new_element(p, DrawingKind{"Star"}, {0.0f, 0.0f}).id);
        EXPECT_EQ(given, c.expected);
        // A counter left at or below the last id would offer a number that is already given out.
        EXPECT_GT(p.next_id, given.back());
    }
}

TEST(NewElement, InkForBoardColour) {
    // Greys 128 and 129 take opposite inks, which fixes where the switch lies. Pure red and pure
    // green have the same channel sum and still differ, so the channels do not weigh the same.
    const std::vector<std::pair<Rgb, Rgb>> cases = {
        {{255, 255, 255}, {34, 34, 40}},   {{0, 0, 0}, {245, 245, 240}},
        {{128, 128, 128}, {245, 245, 240}}, {{129, 129, 129}, {34, 34, 40}},
        {{255, 0, 0}, {245, 245, 240}},     {{0, 255, 0}, {34, 34, 40}},
        {{250, 246, 238}, {34, 34, 40}},    {{24, 28, 34}, {245, 245, 240}},
    };
    for (const auto& [board, ink] : cases) {
        Project p = default_project();
        p.background = board;
        EXPECT_EQ(ink_color_for_background(p), ink) << int(board.r) << "," << int(board.g) << "," << int(board.b);
        EXPECT_EQ(ink_color_for_background(board), ink);
        EXPECT_EQ(new_element(p, DrawingKind{"Star"}, {0, 0}).color, ink);
    }
}

TEST(NewElement, DefaultsPerKindAndBoard) {
    struct Case {
        std::string label;
        Kind kind;
        Reveal reveal;
        float draw_secs;
        bool board_ink;  // else the fixed picture colour
        std::optional<Rgb> fill;
    };
    // Both cards carry the same frame count of -1, so only the animate flag can account for their
    // different reveal and drawing time.
    auto web = [](bool animate) {
        Card card;
        card.template_key = "stat";
        card.animate = animate;
        return WebKind{card, 900.0f, 495.0f, -1.0f, 25.0f};
    };
    // Each emoji is four bytes in UTF-8. Counted as characters, 20 of them give 0.09 * 20 = 1.8
    // seconds; counted as bytes, 80 would give 7.2.
    std::string emoji20;
    for (int i = 0; i < 20; ++i) emoji20 += "\U0001F600";
    // Text takes 0.09 seconds a character, held between 1 and 6: 5 characters give 0.45 and so 1,
    // 30 give 2.7, 200 give 18 and so 6. Vectors take frames / fps, held between 4 and 6: 120 / 24
    // is 5, 24 / 24 is raised to 4, 600 / 24 is cut to 6. An fps of 0 gives 4.
    const std::vector<Case> cases = {
        {"drawing", DrawingKind{"Light bulb"}, Reveal::Draw, 2.5f, true, Rgb{255, 196, 61}},
        {"text of 5", TextKind{"Hello", 60, ""}, Reveal::Draw, 1.0f, true, std::nullopt},
        {"text of 30", TextKind{std::string(30, 'a'), 60, ""}, Reveal::Draw, 0.09f * 30, true, std::nullopt},
        {"text of 200", TextKind{std::string(200, 'a'), 60, ""}, Reveal::Draw, 6.0f, true, std::nullopt},
        {"one emoji", TextKind{"\U0001F600", 60, ""}, Reveal::Draw, 1.0f, true, std::nullopt},
        {"20 emoji", TextKind{emoji20, 60, ""}, Reveal::Draw, 0.09f * 20, true, std::nullopt},
        {"image", ImageKind{"a.png", 640, 480}, Reveal::Stages, 4.0f, false, std::nullopt},
        {"vector 120@24", VectorKind{"a.json", 100, 100, 120, 24}, Reveal::Stages, 5.0f, false, std::nullopt},
        {"vector 24@24", VectorKind{"a.json", 100, 100, 24, 24}, Reveal::Stages, 4.0f, false, std::nullopt},
        {"vector fps 0", VectorKind{"a.json", 100, 100, 120, 0}, Reveal::Stages, 4.0f, false, std::nullopt},
        {"vector 600@24", VectorKind{"a.json", 100, 100, 600, 24}, Reveal::Stages, 6.0f, false, std::nullopt},
        {"vector still", VectorKind{"a.svg", 100, 100, 0, 0}, Reveal::Stages, 4.0f, false, std::nullopt},
        {"animated card", web(true), Reveal::Instant, 3.0f, true, std::nullopt},
        {"still card", web(false), Reveal::Wipe, 2.0f, true, std::nullopt},
    };
    // A light and a dark board have different inks, so a colour that follows the board can be told
    // from one that is fixed.
    for (Rgb board : {Rgb{255, 255, 255}, Rgb{20, 20, 24}}) {
        Project p = default_project();
        p.background = board;
        const Rgb ink = ink_color_for_background(board);
        for (const Case& c : cases) {
            const Element e = new_element(p, c.kind, {3.0f, 4.0f});
            EXPECT_EQ(e.kind, c.kind) << c.label;
            EXPECT_EQ(e.reveal, c.reveal) << c.label;
            EXPECT_FLOAT_EQ(e.draw_secs, c.draw_secs) << c.label;
            EXPECT_EQ(e.color, (c.board_ink ? ink : Rgb{70, 110, 190})) << c.label;
            EXPECT_EQ(e.fill, c.fill) << c.label;
            // The same for every kind.
            EXPECT_EQ(e.pos, (Pair{3.0f, 4.0f}));
            EXPECT_EQ(e.scale, 1.0f);
            EXPECT_EQ(e.pause_secs, 0.6f);
            EXPECT_EQ(e.move_secs, 1.0f);
            EXPECT_EQ(e.camera, std::nullopt);
            EXPECT_EQ(e.emphasis, Emphasis::None);
            EXPECT_EQ(e.exit, Exit::Stay);
            EXPECT_EQ(e.narration, std::nullopt);
            EXPECT_EQ(e.rotation, 0.0f);
            EXPECT_EQ(e.exit_angle, 45.0f);
            EXPECT_EQ(e.anchor, (Pair{0.5f, 0.5f}));
        }
    }
}
