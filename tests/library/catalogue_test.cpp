// The catalogue as a whole, checked against an independent table of every
// entry: position, name, category, the point count of every stroke, what each
// fill shape is, and the pacing totals of the entries without dense curves.
#include "library/drawing.hpp"
#include "support/child_time.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ovrane::library {
namespace {

// A fill shape is either a copy of stroke S<n> (written n) or a shape of its
// own with n points (written -n).
struct Entry {
    // Counts from 1, so the entry sits at index position - 1 of DRAWING_LIBRARY.
    int position;
    std::string_view name;
    std::string_view category;
    std::vector<std::size_t> stroke_points;
    // In the library's own order, which is compared too: {2, 1} for Thumbs up means that its first
    // fill is stroke 2 and its second is stroke 1. Empty means the drawing has no fill.
    std::vector<int> fills;
    // Pacing total to two decimals. Without one the test still compares the pacing with a fresh
    // pace_strokes result, but not with a fixed number.
    std::optional<float> total = std::nullopt;
};

// The round brackets matter: with braces, repeat(12, 2) would be the two values 12 and 2 instead
// of twelve strokes of 2 points.
std::vector<std::size_t> repeat(std::size_t count, std::size_t points) { return std::vector<std::size_t>(count, points); }

// Joins runs of strokes into one list. The clock's cat({{C}, repeat(12, 2), {3}}) gives 14 counts:
// the circle, twelve two-point strokes and the three-point one.
std::vector<std::size_t> cat(std::initializer_list<std::vector<std::size_t>> parts) {
    std::vector<std::size_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Other large counts, such as 1071 or 1377, are written out in their rows and don't follow a
// change to these two constants.
constexpr std::size_t C = 2752;  // any circle
constexpr std::size_t R = 2757;  // any rounded rectangle

// Built at the first call and kept for the whole run. The numbers are written out rather than
// taken from the library, since a table computed from it would agree with whatever it holds. Names
// can be views because they point at string literals.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> table = {
        {1, "Light bulb", "Business", {2220, 7, 5, 2, 2, 4, 2, 2, 2, 2, 2}, {1}},
        {2, "House", "Travel", {5, 4, 4, 5, 5, 2, 2, 5}, {1, 2}, 1438.5f},
        {3, "Tree", "Nature", {2, 2, 2, 97, 2}, {4}},
        {4, "Person", "People", {C, 2, 3, 3, 1071}, {1}},
        {5, "Cloud", "Nature", {121, 2, 2, 2}, {1}},
        {6, "Sun", "Nature", cat({{C}, repeat(12, 2)}), {1}},
        {7, "Star", "Symbols", {11}, {1}, 681.18f},
        {8, "Heart", "Symbols", {73}, {1}, 586.31f},
        {9, "Arrow", "Arrows", {8}, {-5, -3}, 515.22f},
        {10, "Speech bubble", "Shapes", {R, 3, 2, 2}, {1, 2}},
        {11, "Bar chart", "Business", {3, 5, 5, 5, 3, 3}, {2, 3, 4}},
        {12, "Clock", "Learning", cat({{C}, repeat(12, 2), {3}}), {1}},
        {13, "Gear", "Tech", {41, C}, {1}},
        {14, "Rocket", "Business", {878, C, 3, 3, 3}, {1, 3, 4}},
        {15, "Checkmark", "Symbols", {C, 3}, {1}},
        {16, "Target", "Business", {C, C, C, 2, 3, 2, 2}, {1}},
        {17, "Laptop", "Tech", {5, 5, 5, 2}, {2}},
        {18, "Magnifier", "Tech", {C, 460, 4}, {1}},
        {19, "Envelope", "Tech", {5, 3, 2, 2}, {1}},
        {20, "Trophy", "Business", {1381, 1377, 1377, 2, 2, 5}, {1}},
        {21, "Coin", "Business", {C, C, 41, 2}, {1}},
        {22, "Waving person", "People", {C, 2, 2, 3, 3, 613}, {1}},
        {23, "Pointing person", "People", {C, 2, 2, 3, 3, 3}, {1}},
        {24, "Thinking person", "People", {C, 2, 3, 2, 3, C, C, 31}, {1}},
        {25, "Celebrating person", "People", {C, 2, 2, 2, 3, 11, 11}, {1}},
        {26, "Team", "People", {C, 2, 3, 3, C, 2, 3, 3, C, 2, 3, 3}, {1, 5, 9}},
        {27, "Happy face", "People", {C, C, C, 1071}, {1}},
        {28, "Sad face", "People", {C, C, C, 995}, {1}},
        {29, "Surprised face", "People", {C, C, C, C}, {1}},
        {30, "Thumbs up", "People", {R, R, 2, 2, 5}, {2, 1}},
        {31, "Briefcase", "Business", {R, 4, 2, 5}, {1}},
        {32, "Pie chart", "Business", {C, 2, 2, 2}, {-920}},
        {33, "Line graph", "Business", cat({{3, 5}, repeat(5, C), {3}}), {}},
        {34, "Money bag", "Business", {61, 7, 2, 25, 25, 25, 2}, {1}},
        {35, "Calendar", "Business", cat({{5}, repeat(8, 2), {3}}), {-5}},
        {36, "Document", "Business", {6, 3, 2, 2, 2, 2}, {1}},
        {37, "Presentation", "Business", {5, 2, 2, 2, 5, 5, 5, 2, 2}, {1}},
        {38, "Megaphone", "Business", {5, 5, 1377, 4, 2, 2, 2}, {1}},
        {39, "Hourglass", "Business", {2, 2, 5, 5}, {-4, -4}},
        {40, "Shopping cart", "Business", {5, 5, C, C}, {2}},
        {41, "Price tag", "Business", {6, C, 2, 2}, {1}},
        {42, "Phone", "Tech", {R, 5, C, 2}, {2}},
        {43, "Monitor", "Tech", {5, 5, 2, 2, 2}, {2}},
        {44, "Cloud upload", "Tech", {121, 2, 3}, {1}},
        {45, "Wi-Fi", "Tech", {689, 689, 689, C}, {4}},
        {46, "Padlock", "Tech", {1377, R, C, 2}, {2}},
        {47, "Battery", "Tech", {R, 5, 5, 4}, {3}},
        {48, "Robot", "Tech", {2, C, R, C, C, 2, 5, 2, 2}, {3}},
        {49, "Chat", "Tech", {R, 3, R, 3, 2, 2}, {3}},
        {50, "Globe", "Tech", {C, 61, 2, 995, 995}, {1}},
        {51, "Flower", "Nature", cat({repeat(7, C), {2, 25, 25}}), {7}},
        {52, "Mountains", "Nature", {4, 4, 5}, {1, 2}, 896.81f},
        {53, "Leaf", "Nature", {81, 2, 2, 2, 2}, {1}, 764.41f},
        {54, "Raindrop", "Nature", {1837, 383}, {1}},
        {55, "Moon", "Nature", {1835, 1040, 9}, {}},
        {56, "Snowflake", "Nature", repeat(15, 2), {}, 1009.45f},
        {57, "Planet", "Nature", {C, 61}, {1}},
        {58, "Lightning", "Nature", {8}, {-6, -5}, 563.55f},
        {59, "Potted plant", "Nature", {5, 2, 25, 25, 25, 25}, {1}, 698.23f},
        {60, "Car", "Travel", {9, 5, 5, C, C}, {1}},
        {61, "Airplane", "Travel", {61, 4, 4, 4}, {1}, 929.64f},
        {62, "Sailboat", "Travel", {5, 2, 4, 3, 25, 25}, {1, 3}, 1111.52f},
        {63, "Location pin", "Travel", {1990, C}, {1}},
        {64, "Flag", "Travel", {2, 9}, {2}},
        {65, "Bicycle", "Travel", {C, C, 4, 3, 2, 2, 2, 2}, {}},
        {66, "Suitcase", "Travel", {4, R, 2, 2, C, C}, {2}},
        {67, "Shop", "Travel", {4, 5, 5, 5, 5}, {2, 1}, 1360.40f},
        {68, "Open book", "Learning", cat({{5, 5}, repeat(6, 2)}), {1, 2}, 1259.77f},
        {69, "Graduation cap", "Learning", {5, 2, 1377, 2, 3, C}, {1}},
        {70, "Pencil", "Learning", {6, 2, 2, 4}, {1}, 681.41f},
        {71, "Atom", "Learning", {61, 61, 61, C}, {4}},
        {72, "Flask", "Learning", {6, 2, 2, C, C}, {-5}},
        {73, "Brain", "Learning", {121, 25, 25, 25}, {1}, 1153.75f},
        {74, "Question mark", "Learning", {25, 25, 25, 2, C}, {5}},
        {75, "Warning sign", "Symbols", {4, 2, C}, {1}},
        {76, "Shield", "Symbols", {55, 3}, {1}, 646.80f},
        {77, "Bell", "Symbols", {1429, C, 2}, {1}},
        {78, "Key", "Symbols", {C, C, 2, 2, 2}, {1}},
        {79, "Gift", "Symbols", {5, 5, 2, 25, 25}, {1, 2}, 1196.55f},
        {80, "Sparkle", "Symbols", {9, 9, 9}, {1}, 926.99f},
        {81, "Diamond gem", "Symbols", {6, 2, 5}, {-5}, 993.72f},
        {82, "Badge", "Symbols", {C, 11, 5, 5}, {2}},
        {83, "Curved arrow", "Arrows", {25, 3}, {}, 292.32f},
        {84, "Double arrow", "Arrows", {2, 3, 3}, {}, 352.67f},
        {85, "Up arrow", "Arrows", {8}, {-5, -3}, 513.60f},
        {86, "Cycle arrows", "Arrows", {1071, 3, 1071, 3}, {}},
        {87, "Zigzag arrow", "Arrows", {4, 3}, {}, 383.42f},
        {88, "Four-way arrows", "Arrows", cat({repeat(4, 2), repeat(4, 3)}), {}, 792.62f},
        {89, "Bent arrow", "Arrows", {25, 3}, {}, 284.89f},
        {90, "Rectangle", "Shapes", {5}, {1}, 544.0f},
        {91, "Rounded box", "Shapes", {R}, {1}},
        {92, "Circle", "Shapes", {C}, {1}},
        {93, "Triangle", "Shapes", {4}, {1}, 521.71f},
        {94, "Diamond", "Shapes", {5}, {1}, 495.86f},
        {95, "Hexagon", "Shapes", {7}, {1}, 515.0f},
        {96, "Thought bubble", "Shapes", {121, C, C}, {1}},
        {97, "Ribbon banner", "Shapes", {5, 6, 6}, {1}, 830.34f},
        {98, "Starburst", "Shapes", {29}, {1}, 1114.98f},
        {99, "Database", "Shapes", {61, 2, 2, 1377, 1377}, {-5, 1}},
        {100, "Squiggle underline", "Marks", {41, 25}, {}},
        {101, "Scribble circle", "Marks", {81}, {}, 535.16f},
        {102, "Cross mark", "Marks", {25, 25}, {}, 398.89f},
        {103, "Tick", "Marks", {25, 25}, {}, 255.84f},
        {104, "Brackets", "Marks", {4, 4}, {}, 519.89f},
        {105, "Highlighter", "Marks", {2}, {-5}, 173.05f},
        {106, "Attention lines", "Marks", repeat(5, 2), {}, 270.93f},
        {107, "Hand arrow", "Marks", {25, 3}, {}, 301.37f},
        {108, "Loop scribble", "Marks", {91}, {}, 634.89f},
    };
    return table;
}

TEST(DrawingLibrary, EveryEntryMatchesTheTable) {
    // Either size stops the test at once when wrong, because the loop below uses position as an
    // index into the library.
    ASSERT_EQ(entries().size(), 108u);
    ASSERT_EQ(DRAWING_LIBRARY.size(), 108u);
    for (const Entry& want : entries()) {
        const Drawing& got = DRAWING_LIBRARY[static_cast<std::size_t>(want.position - 1)];
        SCOPED_TRACE(testing::Message() << want.position << " " << want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.category, want.category);

        ASSERT_EQ(got.strokes.size(), want.stroke_points.size());
        for (std::size_t s = 0; s < got.strokes.size(); ++s) {
            EXPECT_EQ(got.strokes[s].size(), want.stroke_points[s]) << "S" << s + 1;
        }

        ASSERT_EQ(got.fills.size(), want.fills.size());
        for (std::size_t f = 0; f < got.fills.size(); ++f) {
            if (want.fills[f] > 0) {
                EXPECT_EQ(got.fills[f], got.strokes[static_cast<std::size_t>(want.fills[f] - 1)])
                    << "F" << f + 1 << " should be S" << want.fills[f];
            } else {
                EXPECT_EQ(got.fills[f].size(), static_cast<std::size_t>(-want.fills[f])) << "F" << f + 1;
                // Size alone can't tell a shape of its own from a copy: Diamond gem's fill of 5
                // points sits beside a third stroke that also has 5. So it is compared with each
                // stroke.
                for (const Stroke& stroke : got.strokes) {
                    EXPECT_NE(got.fills[f], stroke) << "F" << f + 1 << " should be a shape of its own";
                }
            }
        }

        // The table is the pacing of the strokes, laid out one row per stroke.
        EXPECT_EQ(got.pacing, pace_strokes(got.strokes));
        ASSERT_EQ(got.pacing.cumulative.size(), got.strokes.size());
        for (std::size_t s = 0; s < got.strokes.size(); ++s) {
            EXPECT_EQ(got.pacing.cumulative[s].size(), got.strokes[s].size());
        }
        if (want.total) {
            // Rounding to two decimals can be off by 0.005; the rest of the tolerance is for float
            // error.
            EXPECT_NEAR(got.pacing.total, *want.total, 0.006f);
        }
    }
}

TEST(DrawingLibrary, NamesAreUniqueAndCategoriesCountAsListed) {
    std::set<std::string_view> names;
    std::map<std::string_view, int> per_category;
    for (const Drawing& drawing : DRAWING_LIBRARY) {
        // insert reports false for a name already present. Lookups go by name and return one
        // entry, so a second one with the same name would stay hidden.
        EXPECT_TRUE(names.insert(drawing.name).second) << drawing.name;
        EXPECT_NE(std::find(DRAWING_CATEGORIES.begin(), DRAWING_CATEGORIES.end(), drawing.category),
                  DRAWING_CATEGORIES.end())
            << drawing.name;
        ++per_category[drawing.category];
    }
    const std::map<std::string_view, int> expected = {
        {"Business", 17}, {"Tech", 13},   {"Nature", 12}, {"Symbols", 11}, {"Shapes", 11},
        {"People", 10},   {"Travel", 9},  {"Marks", 9},   {"Arrows", 8},   {"Learning", 8},
    };
    EXPECT_EQ(per_category, expected);
    EXPECT_EQ(DRAWING_CATEGORIES,
              (std::array<std::string_view, 10>{"People", "Business", "Tech", "Nature", "Travel", "Learning",
                                                "Symbols", "Arrows", "Shapes", "Marks"}));

    // The Marks are exactly the last nine entries; only the highlighter fills.
    for (std::size_t i = 0; i < DRAWING_LIBRARY.size(); ++i) {
        // Index 99 is position 100. Comparing the two conditions works both ways: a mark placed
        // earlier fails, and so does another category among the last nine.
        EXPECT_EQ(DRAWING_LIBRARY[i].category == "Marks", i >= 99) << DRAWING_LIBRARY[i].name;
    }
    // Eight of the nine marks, six of the eight arrows, and Line graph, Moon, Snowflake and
    // Bicycle make 18.
    EXPECT_EQ(std::count_if(DRAWING_LIBRARY.begin(), DRAWING_LIBRARY.end(),
                            [](const Drawing& d) { return d.fills.empty(); }),
              18);
}

TEST(DrawingLibrary, StrokeSizesAndOverallVolume) {
    std::size_t stroke_points = 0;
    std::size_t fill_points = 0;
    std::size_t shortest = SIZE_MAX;
    std::size_t longest = 0;
    for (const Drawing& drawing : DRAWING_LIBRARY) {
        for (const Stroke& stroke : drawing.strokes) {
            stroke_points += stroke.size();
            shortest = std::min(shortest, stroke.size());
            longest = std::max(longest, stroke.size());
        }
        for (const Stroke& fill : drawing.fills) {
            fill_points += fill.size();
        }
    }
    EXPECT_EQ(shortest, 2u);
    EXPECT_EQ(longest, 2757u);
    // Loose bounds on the size of the whole catalogue; the exact counts are held stroke by stroke
    // in the table test.
    EXPECT_NEAR(static_cast<double>(stroke_points), 276000.0, 3000.0);
    EXPECT_NEAR(static_cast<double>(fill_points), 106000.0, 3000.0);
}

TEST(DrawingLibrary, ArrowWorkedExample) {
    const Drawing& arrow = *find_drawing("Arrow");
    ASSERT_EQ(arrow.pacing.stroke_costs.size(), 1u);
    EXPECT_NEAR(arrow.pacing.stroke_costs[0], 515.22f, 0.006f);
    // One stroke still has one gap, of 0, so gaps are indexed like strokes and a single-stroke
    // drawing's total is its stroke cost.
    EXPECT_EQ(arrow.pacing.gaps, std::vector<float>{0.0f});
    EXPECT_NEAR(arrow.pacing.total, 515.22f, 0.006f);
    // 447.22 of travel and 63 of corners.
    const float corners = arrow.pacing.stroke_costs[0] - 5.0f - 447.22f;
    EXPECT_NEAR(corners, 63.0f, 0.01f);
}

TEST(DrawingLibrary, FiguresLiftThePenByTheSameGaps) {
    for (std::string_view name : {"Waving person", "Pointing person", "Thinking person", "Celebrating person"}) {
        SCOPED_TRACE(name);
        const Drawing& figure = *find_drawing(name);
        // Index 0 holds the first stroke's gap, so these are the pen lifts before the second and
        // third strokes. Moving an end of one of those strokes in a single figure would break the
        // match.
        EXPECT_NEAR(figure.pacing.gaps[1], 12.0f, 1e-3f);
        EXPECT_NEAR(figure.pacing.gaps[2], 15.0f, 1e-3f);
        // Legs right after the two arms.
        EXPECT_EQ(figure.strokes[4], (Stroke{{76, 185}, {100, 125}, {124, 185}}));
    }
}

TEST(DrawingLibrary, ReadingAnEntryStartsAtItsFirstPointAndEndsComplete) {
    for (const Drawing& drawing : DRAWING_LIBRARY) {
        SCOPED_TRACE(drawing.name);
        // A first point standing twice puts the pen on its second copy: the same place.
        const auto start = std::get<PenOnStroke>(pen_place(drawing.pacing, 0.0f));
        EXPECT_EQ(start.stroke, 0u);
        EXPECT_EQ(drawing.strokes[0][start.point], drawing.strokes[0][0]);
        EXPECT_EQ(start.fraction, 0.0f);
        // Progress 1 is a state of its own, not the last point of the last stroke, so callers of
        // pen_place must handle both alternatives.
        EXPECT_EQ(pen_place(drawing.pacing, 1.0f), (PenPlace{DrawingComplete{}}));
        // Just before the end the pen must still be on the last stroke. For House, with a total of
        // 1438.5, 0.9999 leaves about 0.14 of pacing, too little to reach back into an earlier
        // stroke.
        const PenPlace late = pen_place(drawing.pacing, 0.9999f);
        if (const auto* on = std::get_if<PenOnStroke>(&late)) {
            EXPECT_EQ(on->stroke, drawing.strokes.size() - 1);
        } else {
            ADD_FAILURE() << "pen should be on the last stroke just before the end";
        }
    }
}

TEST(FindDrawing, ExactNameOnly) {
    const Drawing* bulb = find_drawing("Light bulb");
    ASSERT_NE(bulb, nullptr);
    // The result points into the library itself, so identity can be checked by address.
    EXPECT_EQ(bulb, &DRAWING_LIBRARY[0]);
    // Wrong case, a trailing space and an empty name each miss with nullptr, so a caller must
    // check before using the result.
    EXPECT_EQ(find_drawing("light bulb"), nullptr);
    EXPECT_EQ(find_drawing("Light bulb "), nullptr);
    EXPECT_EQ(find_drawing(""), nullptr);
    // The last entry shows that the search covers the whole list.
    EXPECT_EQ(find_drawing("Loop scribble"), &DRAWING_LIBRARY[107]);
}

TEST(FindDrawing, AnyCaseFoldsAsciiLetters) {
    EXPECT_EQ(find_drawing_any_case("light bulb"), &DRAWING_LIBRARY[0]);
    EXPECT_EQ(find_drawing_any_case("LIGHT BULB"), &DRAWING_LIBRARY[0]);
    EXPECT_EQ(find_drawing_any_case("wI-fI"), find_drawing("Wi-Fi"));
    // Folding changes case, not length: one letter too few and one too many both miss.
    EXPECT_EQ(find_drawing_any_case("light bul"), nullptr);
    EXPECT_EQ(find_drawing_any_case("light bulbs"), nullptr);
    EXPECT_EQ(find_drawing_any_case("nothing like it"), nullptr);
}

TEST(CategoryByName, NamedIconsAndEverythingElse) {
    // The last three show the fallback: Sun and Circle have no rule and get Symbols, and so does
    // coin in small letters, as the rule for Coin goes by exact case.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Coin", "Business"},   {"Target", "Business"}, {"Trophy", "Business"},  {"Rocket", "Business"},
        {"Bar chart", "Business"}, {"Light bulb", "Business"}, {"Clock", "Learning"}, {"Gear", "Tech"},
        {"Laptop", "Tech"},     {"Envelope", "Tech"},   {"Magnifier", "Tech"},   {"Tree", "Nature"},
        {"Cloud", "Nature"},    {"House", "Travel"},    {"Person", "People"},    {"Arrow", "Arrows"},
        {"Speech bubble", "Shapes"}, {"Sun", "Symbols"}, {"Circle", "Symbols"},  {"coin", "Symbols"},
    };
    for (const auto& [name, category] : cases) {
        EXPECT_EQ(category_by_name(name), category) << name;
    }
    // Entries that state a category keep it over the name rule.
    EXPECT_EQ(find_drawing("Sun")->category, "Nature");
    EXPECT_EQ(find_drawing("Circle")->category, "Shapes");
    // Without a stated category make_drawing falls back on category_by_name, so a drawing made
    // this way lands in Symbols unless its name has a rule.
    EXPECT_EQ(make_drawing("Circle", {}, {}).category, "Symbols");
}

TEST(MakeDrawing, PacesItsStrokes) {
    // The path runs 10 out and 10 back, 20 of travel. The other 23 of the total fit the 5 set
    // apart in the Arrow example plus 18 for the full turn at (10, 0).
    const Drawing drawing = make_drawing("Arrow", {{{0, 0}, {10, 0}, {0, 0}}}, {{{1, 1}, {2, 2}, {3, 1}}});
    EXPECT_EQ(drawing.name, "Arrow");
    EXPECT_EQ(drawing.category, "Arrows");
    EXPECT_NEAR(drawing.pacing.total, 43.0f, 1e-4f);
    EXPECT_EQ(drawing.fills.size(), 1u);
}

// Ends a death-test child, which never returns to the test main: its private
// home folder is removed here instead.
[[noreturn]] void leave_child(int code) {
    // The folder is deleted whole, so HOME is checked for the test prefix first; an unset or
    // ordinary home is left as it is.
    if (const char* home = std::getenv("HOME"); home && std::string(home).find("ovrane-test-") != std::string::npos) {
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    // _Exit runs no destructors or atexit handlers, so the removal has to come before it.
    std::_Exit(code);
}

// First use from several threads at once must build one catalogue that all
// of them share. Run in a fresh process so this really is the first use.
TEST(DrawingLibraryDeathTest, ConcurrentFirstUseBuildsOneCatalogue) {
    // In this style the child runs the test binary anew instead of continuing from a fork, so its
    // statics are unbuilt. The child passes through the code above EXPECT_EXIT as well; a use of
    // DRAWING_LIBRARY there would spoil the first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The preprocessor splits macro arguments at commas unless they stand in round brackets, so a
    // declaration such as int a, b; in this block would break the call.
    EXPECT_EXIT(
        {
            ::ovrane::test_support::limit_child_time();
            constexpr int THREADS = 8;
            std::latch start(THREADS);
            std::vector<const std::vector<Drawing>*> seen(THREADS, nullptr);
            std::vector<std::thread> threads;
            for (int i = 0; i < THREADS; ++i) {
                // i is captured by value because the loop changes it while threads run. Each
                // thread writes its own slot of seen, so no lock is needed.
                threads.emplace_back([&, i] {
                    // The latch holds each thread until all eight have arrived, so that their
                    // first uses overlap; without it the first thread could be done before the
                    // last one starts.
                    start.arrive_and_wait();
                    seen[static_cast<std::size_t>(i)] = &DRAWING_LIBRARY.get();
                });
            }
            for (std::thread& thread : threads) {
                // Joining also makes each thread's write to seen visible here, so the check must
                // come after it.
                thread.join();
            }
            bool same = true;
            for (const auto* list : seen) {
                // Each thread must have got the same list, complete, and the later use from this
                // thread must give that list again.
                same = same && list == seen[0] && list->size() == 108 && list == &DRAWING_LIBRARY.get();
            }
            leave_child(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ovrane::library
