// Points of the built-in drawings at the places where their shapes are pinned
// down: curve ends, joins, computed rays and arrowheads, bumpy outlines.
#include "library/drawing.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ovrane::library {
namespace {

// Point `index` (negative counts from the end) of stroke S<number> or fill
// shape F<number> of an entry.
struct At {
    // The key handed to find_drawing; if the lookup gives null, the test ends at that row.
    std::string_view name;
    // Only 'S' is compared, so a row with any other letter reads the fills.
    char kind;  // 'S' or 'F'
    // Counts from 1, so S1 is strokes[0] and F2 is fills[1], the index form used in the later
    // tests. Keep it at 1 or above, because the lookup subtracts one before indexing.
    int number;
    // Counts from 0 at the front or from -1 at the back: in a shape of 7 points, 6 and -1 are both
    // the last point, and 0 and -7 are both the first.
    int index;
    // Expected coordinates, with y growing downwards: the head circles tested below have their
    // centre at y 40 and their top at y 22. Negative values are allowed, as in the Thinking person
    // rows at y -10.
    float x;
    float y;
};

// Equal coordinates at index 0 and -1 state that an outline closes on its first point. Equal
// neighbours, such as Rocket 1 and 2 at (84, 72), state that the point at a join is stored twice.
// Large indices such as 2217 also depend on how many points a curve is made of, so a change there
// moves them. Ray ends follow from centre, radius and angle: Sun S3 starts at 100 + 52 cos 30 =
// 145.033 and 100 + 52 sin 30 = 126, and ends at radius 80 in the same direction.
const At POINTS[] = {
    {"Light bulb", 'S', 1, 0, 78, 140},
    {"Light bulb", 'S', 1, 1, 71.321f, 122.958f},
    {"Light bulb", 'S', 1, 2217, 128.679f, 122.958f},
    {"Light bulb", 'S', 1, 2218, 122, 140},
    {"Light bulb", 'S', 1, -1, 78, 140},
    {"Light bulb", 'S', 7, 0, 41.739f, 60.795f},
    {"Light bulb", 'S', 7, 1, 22.945f, 53.954f},
    {"Light bulb", 'S', 8, 0, 64.438f, 31.213f},
    {"Light bulb", 'S', 8, 1, 52.967f, 14.83f},
    {"Light bulb", 'S', 9, 0, 100, 20},
    {"Light bulb", 'S', 9, 1, 100, 0},
    {"Light bulb", 'S', 10, 0, 135.562f, 31.213f},
    {"Light bulb", 'S', 10, 1, 147.033f, 14.83f},
    {"Light bulb", 'S', 11, 0, 158.261f, 60.795f},
    {"Light bulb", 'S', 11, 1, 177.055f, 53.954f},
    {"House", 'S', 3, -1, 142, 78},
    {"Tree", 'S', 4, 0, 100, 23.5f},
    {"Tree", 'S', 4, -1, 100, 23.5f},
    {"Person", 'S', 1, 0, 100, 22},
    {"Person", 'S', 5, 0, 109.397f, 46.394f},
    {"Person", 'S', 5, -1, 90.603f, 46.394f},
    {"Cloud", 'S', 1, 0, 100, 61},
    {"Cloud", 'S', 1, -1, 100, 61},
    {"Sun", 'S', 2, 0, 152, 100},
    {"Sun", 'S', 2, 1, 180, 100},
    {"Sun", 'S', 3, 0, 145.033f, 126},
    {"Sun", 'S', 3, 1, 169.282f, 140},
    {"Sun", 'S', 5, 0, 100, 152},
    {"Sun", 'S', 5, 1, 100, 180},
    {"Sun", 'S', 13, 0, 145.033f, 74},
    {"Sun", 'S', 13, 1, 169.282f, 60},
    {"Star", 'S', 1, 0, 100, 24},
    {"Star", 'S', 1, 1, 121.16f, 78.875f},
    {"Star", 'S', 1, 4, 149.374f, 175.957f},
    {"Star", 'S', 1, 8, 20.111f, 82.043f},
    {"Star", 'S', 1, -1, 100, 24},
    {"Heart", 'S', 1, 0, 100, 71},
    {"Heart", 'S', 1, 36, 100, 181},
    {"Heart", 'S', 1, -1, 100, 71},
    {"Arrow", 'F', 1, 1, 130, 86},
    {"Speech bubble", 'S', 1, 0, 156, 30},
    {"Speech bubble", 'S', 1, -1, 156, 30},
    {"Clock", 'S', 2, 0, 158, 100},
    {"Clock", 'S', 2, 1, 170, 100},
    {"Clock", 'S', 3, 0, 155.426f, 132},
    {"Clock", 'S', 3, 1, 160.622f, 135},
    {"Clock", 'S', 5, 0, 100, 158},
    {"Clock", 'S', 5, 1, 100, 170},
    {"Gear", 'S', 1, 0, 100, 38},
    {"Gear", 'S', 1, 1, 107.717f, 18.364f},
    {"Gear", 'S', 1, -1, 100, 38},
    {"Rocket", 'S', 1, 1, 84, 72},
    {"Rocket", 'S', 1, 2, 84, 72},
    {"Rocket", 'S', 1, 438, 101.304f, 30.066f},
    {"Rocket", 'S', 1, 439, 98.696f, 30.066f},
    {"Rocket", 'S', 1, 875, 116, 72},
    {"Rocket", 'S', 1, -1, 84, 150},
    {"Magnifier", 'S', 2, 0, 50.171f, 71.687f},
    {"Magnifier", 'S', 2, -1, 77.749f, 48.547f},
    {"Trophy", 'S', 1, 2, 138, 80},
    {"Trophy", 'S', 1, 3, 138, 80},
    {"Trophy", 'S', 1, 1379, 62, 80},
    {"Trophy", 'S', 1, -1, 58, 34},
    {"Trophy", 'S', 2, 0, 58, 84},
    {"Trophy", 'S', 2, -1, 58, 40},
    {"Trophy", 'S', 3, 0, 142, 40},
    {"Trophy", 'S', 3, -1, 142, 84},
    {"Coin", 'S', 3, 0, 100, 68},
    {"Coin", 'S', 3, 10, 78, 84},
    {"Coin", 'S', 3, 30, 122, 116},
    {"Coin", 'S', 3, -1, 100, 132},
    {"Waving person", 'S', 6, 0, 153, 9.876f},
    {"Waving person", 'S', 6, -1, 159.156f, 26.788f},
    {"Thinking person", 'S', 8, 0, 180, -10},
    {"Thinking person", 'S', 8, -1, 180, -10},
    {"Celebrating person", 'S', 6, 1, 48.939f, 17.955f},
    {"Celebrating person", 'S', 6, 2, 57.413f, 18.292f},
    {"Celebrating person", 'S', 6, 3, 50.755f, 23.545f},
    {"Celebrating person", 'S', 6, 4, 53.053f, 31.708f},
    {"Celebrating person", 'S', 6, 5, 46, 27},
    {"Celebrating person", 'S', 6, 9, 43.061f, 17.955f},
    {"Celebrating person", 'S', 6, 10, 46, 10},
    {"Celebrating person", 'S', 7, 1, 160.351f, 16.764f},
    {"Celebrating person", 'S', 7, 2, 167.511f, 16.91f},
    {"Celebrating person", 'S', 7, 4, 163.878f, 28.09f},
    {"Celebrating person", 'S', 7, 7, 154.196f, 21.236f},
    {"Celebrating person", 'S', 7, 9, 155.649f, 16.764f},
    {"Team", 'S', 1, 0, 50, 34.8f},
    {"Team", 'S', 2, 0, 50, 57.2f},
    {"Team", 'S', 2, 1, 50, 105.2f},
    {"Team", 'S', 3, 0, 34, 89.2f},
    {"Team", 'S', 3, 1, 50, 69.2f},
    {"Team", 'S', 3, 2, 66, 89.2f},
    {"Team", 'S', 4, 0, 37.2f, 180},
    {"Team", 'S', 4, 2, 62.8f, 180},
    {"Team", 'S', 5, 0, 100, 26},
    {"Team", 'S', 6, 0, 100, 54},
    {"Team", 'S', 6, 1, 100, 114},
    {"Team", 'S', 7, 0, 80, 94},
    {"Team", 'S', 7, 1, 100, 69},
    {"Team", 'S', 8, 0, 84, 180},
    {"Team", 'S', 8, 1, 100, 114},
    {"Team", 'S', 9, 0, 150, 34.8f},
    {"Team", 'S', 11, 2, 166, 89.2f},
    {"Team", 'S', 12, 0, 137.2f, 180},
    {"Team", 'S', 12, 1, 150, 105.2f},
    {"Happy face", 'S', 4, 0, 139.467f, 116.629f},
    {"Happy face", 'S', 4, -1, 60.533f, 116.629f},
    {"Sad face", 'S', 4, 0, 67.373f, 148.167f},
    {"Sad face", 'S', 4, -1, 132.627f, 148.167f},
    {"Surprised face", 'S', 4, 0, 100, 121},
    {"Thumbs up", 'S', 1, 0, 84, 28},
    {"Thumbs up", 'S', 2, 0, 122, 92},
    {"Pie chart", 'F', 1, 0, 100, 100},
    {"Pie chart", 'F', 1, 1, 100, 24},
    {"Pie chart", 'F', 1, 918, 165.818f, 138},
    {"Pie chart", 'F', 1, -1, 100, 100},
    {"Line graph", 'S', 8, 0, 170.622f, 65.416f},
    {"Line graph", 'S', 8, 1, 176, 50},
    {"Line graph", 'S', 8, 2, 159.867f, 52.51f},
    {"Money bag", 'S', 1, 0, 100, 76},
    {"Money bag", 'S', 1, -1, 100, 76},
    {"Money bag", 'S', 4, 0, 116, 112},
    {"Money bag", 'S', 6, -1, 84, 144},
    {"Megaphone", 'S', 3, 0, 132, 46},
    {"Megaphone", 'S', 3, -1, 132, 154},
    {"Cloud upload", 'S', 1, 0, 100, 68},
    {"Cloud upload", 'S', 1, -1, 100, 68},
    {"Cloud upload", 'S', 3, 0, 110.8f, 100},
    {"Cloud upload", 'S', 3, 2, 89.2f, 100},
    {"Wi-Fi", 'S', 1, 0, 36.36f, 86.36f},
    {"Wi-Fi", 'S', 1, -1, 163.64f, 86.36f},
    {"Wi-Fi", 'S', 2, 0, 56.159f, 106.159f},
    {"Wi-Fi", 'S', 2, -1, 143.841f, 106.159f},
    {"Wi-Fi", 'S', 3, 0, 75.958f, 125.958f},
    {"Wi-Fi", 'S', 3, -1, 124.042f, 125.958f},
    {"Padlock", 'S', 1, 0, 64, 92},
    {"Padlock", 'S', 1, 688, 100, 48},
    {"Padlock", 'S', 1, -1, 136, 92},
    {"Globe", 'S', 2, 0, 130, 100},
    {"Globe", 'S', 2, -1, 130, 100},
    {"Globe", 'S', 4, 0, 159.816f, 42.679f},
    {"Globe", 'S', 4, -1, 40.184f, 42.679f},
    {"Globe", 'S', 5, 0, 40.184f, 157.321f},
    {"Globe", 'S', 5, -1, 159.816f, 157.321f},
    {"Flower", 'S', 1, 0, 130, 54},
    {"Flower", 'S', 2, 0, 115, 79.981f},
    {"Flower", 'S', 3, 0, 85, 79.981f},
    {"Flower", 'S', 4, 0, 70, 54},
    {"Flower", 'S', 5, 0, 85, 28.019f},
    {"Flower", 'S', 6, 0, 115, 28.019f},
    {"Flower", 'S', 7, 0, 100, 57},
    {"Flower", 'S', 10, -1, 100, 160},
    {"Leaf", 'S', 1, 0, 100, 22},
    {"Leaf", 'S', 1, 20, 140, 100},
    {"Leaf", 'S', 1, 40, 100, 178},
    {"Leaf", 'S', 1, 60, 60, 100},
    {"Leaf", 'S', 1, -1, 100, 22},
    {"Raindrop", 'S', 1, 0, 100, 22},
    {"Raindrop", 'S', 1, 1, 143.301f, 103},
    {"Raindrop", 'S', 1, 1835, 56.699f, 103},
    {"Raindrop", 'S', 1, -1, 100, 22},
    {"Moon", 'S', 1, 0, 136, 162.354f},
    {"Moon", 'S', 1, -1, 136, 37.646f},
    {"Moon", 'S', 2, 0, 119.022f, 166.757f},
    {"Moon", 'S', 2, -1, 119.022f, 33.243f},
    {"Moon", 'S', 3, 0, 150, 50},
    {"Moon", 'S', 3, 1, 152.828f, 57.172f},
    {"Moon", 'S', 3, 3, 152.828f, 62.828f},
    {"Moon", 'S', 3, 5, 147.172f, 62.828f},
    {"Moon", 'S', 3, 6, 140, 60},
    {"Moon", 'S', 3, 7, 147.172f, 57.172f},
    {"Moon", 'S', 3, 8, 150, 50},
    {"Snowflake", 'S', 1, 0, 24, 100},
    {"Snowflake", 'S', 1, 1, 176, 100},
    {"Snowflake", 'S', 2, 0, 62, 34.182f},
    {"Snowflake", 'S', 2, 1, 138, 165.818f},
    {"Snowflake", 'S', 3, 0, 138, 34.182f},
    {"Snowflake", 'S', 3, 1, 62, 165.818f},
    {"Snowflake", 'S', 4, 0, 152, 100},
    {"Snowflake", 'S', 4, 1, 166.856f, 89.836f},
    {"Snowflake", 'S', 5, 0, 152, 100},
    {"Snowflake", 'S', 5, 1, 166.856f, 110.164f},
    {"Snowflake", 'S', 6, 0, 126, 145.033f},
    {"Snowflake", 'S', 6, 1, 142.23f, 152.817f},
    {"Snowflake", 'S', 7, 0, 126, 145.033f},
    {"Snowflake", 'S', 7, 1, 124.626f, 162.981f},
    {"Snowflake", 'S', 15, 0, 126, 54.967f},
    {"Snowflake", 'S', 15, 1, 142.23f, 47.183f},
    {"Planet", 'S', 2, 0, 181.791f, 73.425f},
    {"Planet", 'S', 2, -1, 181.791f, 73.425f},
    {"Airplane", 'S', 1, 0, 186, 100},
    {"Location pin", 'S', 1, 0, 60.166f, 109.425f},
    {"Location pin", 'S', 1, 1987, 139.834f, 109.425f},
    {"Location pin", 'S', 1, 1988, 100, 186},
    {"Location pin", 'S', 1, -1, 60.166f, 109.425f},
    {"Suitcase", 'S', 2, 0, 148, 40},
    {"Suitcase", 'S', 2, -1, 148, 40},
    {"Graduation cap", 'S', 3, 0, 148, 132},
    {"Graduation cap", 'S', 3, 688, 100, 154},
    {"Graduation cap", 'S', 3, -1, 52, 132},
    {"Atom", 'S', 1, 0, 180, 100},
    {"Atom", 'S', 2, 0, 140, 169.282f},
    {"Atom", 'S', 2, -1, 140, 169.282f},
    {"Atom", 'S', 3, 0, 140, 30.718f},
    {"Brain", 'S', 1, 0, 100, 37.1f},
    {"Brain", 'S', 1, -1, 100, 37.1f},
    {"Shield", 'S', 1, 2, 164, 104},
    {"Shield", 'S', 1, 3, 164, 104},
    {"Shield", 'S', 1, 27, 100, 184},
    {"Shield", 'S', 1, 28, 100, 184},
    {"Shield", 'S', 1, 52, 36, 104},
    {"Shield", 'S', 1, 53, 32, 44},
    {"Shield", 'S', 1, -1, 100, 20},
    {"Bell", 'S', 1, 0, 40, 150},
    {"Bell", 'S', 1, 1, 40, 150},
    {"Bell", 'S', 1, 25, 60, 90},
    {"Bell", 'S', 1, 26, 60, 90},
    {"Bell", 'S', 1, 714, 100, 40},
    {"Bell", 'S', 1, 1402, 140, 90},
    {"Bell", 'S', 1, 1403, 140, 90},
    {"Bell", 'S', 1, 1427, 160, 150},
    {"Bell", 'S', 1, -1, 40, 150},
    {"Sparkle", 'S', 1, 1, 118.385f, 81.615f},
    {"Sparkle", 'S', 1, 2, 170, 100},
    {"Sparkle", 'S', 1, 3, 118.385f, 118.385f},
    {"Sparkle", 'S', 1, 5, 81.615f, 118.385f},
    {"Sparkle", 'S', 1, 7, 81.615f, 81.615f},
    {"Sparkle", 'S', 1, 8, 100, 30},
    {"Sparkle", 'S', 2, 0, 160, 22},
    {"Sparkle", 'S', 2, 1, 164.243f, 35.757f},
    {"Sparkle", 'S', 2, 3, 164.243f, 44.243f},
    {"Sparkle", 'S', 2, 5, 155.757f, 44.243f},
    {"Sparkle", 'S', 2, 6, 142, 40},
    {"Sparkle", 'S', 3, 0, 40, 146},
    {"Sparkle", 'S', 3, 1, 43.536f, 156.464f},
    {"Sparkle", 'S', 3, 2, 54, 160},
    {"Sparkle", 'S', 3, 5, 36.464f, 163.536f},
    {"Sparkle", 'S', 3, 7, 36.464f, 156.464f},
    {"Diamond gem", 'F', 1, 0, 100, 24},
    {"Curved arrow", 'S', 1, -1, 170, 60},
    {"Curved arrow", 'S', 2, 0, 148.646f, 65.924f},
    {"Curved arrow", 'S', 2, 1, 174, 62},
    {"Curved arrow", 'S', 2, 2, 158.606f, 41.475f},
    {"Double arrow", 'S', 2, 0, 156, 114.4f},
    {"Double arrow", 'S', 2, 2, 156, 85.6f},
    {"Double arrow", 'S', 3, 0, 44, 85.6f},
    {"Double arrow", 'S', 3, 1, 20, 100},
    {"Double arrow", 'S', 3, 2, 44, 114.4f},
    {"Cycle arrows", 'S', 1, 0, 37.98f, 77.427f},
    {"Cycle arrows", 'S', 1, -1, 162.02f, 77.427f},
    {"Cycle arrows", 'S', 2, 0, 145.669f, 64.262f},
    {"Cycle arrows", 'S', 2, 1, 162.02f, 77.427f},
    {"Cycle arrows", 'S', 2, 2, 165.941f, 56.805f},
    {"Cycle arrows", 'S', 3, 0, 162.02f, 122.573f},
    {"Cycle arrows", 'S', 3, -1, 37.98f, 122.573f},
    {"Cycle arrows", 'S', 4, 0, 54.331f, 135.738f},
    {"Cycle arrows", 'S', 4, 1, 37.98f, 122.573f},
    {"Cycle arrows", 'S', 4, 2, 34.059f, 143.195f},
    {"Zigzag arrow", 'S', 2, 0, 170.669f, 64.957f},
    {"Zigzag arrow", 'S', 2, 1, 172, 37},
    {"Zigzag arrow", 'S', 2, 2, 146.706f, 48.982f},
    {"Four-way arrows", 'S', 5, 0, 110.8f, 38},
    {"Four-way arrows", 'S', 5, 2, 89.2f, 38},
    {"Four-way arrows", 'S', 6, 0, 89.2f, 162},
    {"Four-way arrows", 'S', 6, 2, 110.8f, 162},
    {"Four-way arrows", 'S', 7, 0, 38, 89.2f},
    {"Four-way arrows", 'S', 7, 2, 38, 110.8f},
    {"Four-way arrows", 'S', 8, 0, 162, 110.8f},
    {"Four-way arrows", 'S', 8, 2, 162, 89.2f},
    {"Bent arrow", 'S', 2, 0, 144, 163.2f},
    {"Bent arrow", 'S', 2, 1, 166, 150},
    {"Bent arrow", 'S', 2, 2, 144, 136.8f},
    {"Rounded box", 'S', 1, 0, 148, 46},
    {"Rounded box", 'S', 1, -1, 148, 46},
    {"Hexagon", 'S', 1, 0, 180, 100},
    {"Hexagon", 'S', 1, 1, 140, 169.282f},
    {"Hexagon", 'S', 1, 2, 60, 169.282f},
    {"Hexagon", 'S', 1, 3, 20, 100},
    {"Hexagon", 'S', 1, 4, 60, 30.718f},
    {"Hexagon", 'S', 1, 5, 140, 30.718f},
    {"Hexagon", 'S', 1, 6, 180, 100},
    {"Thought bubble", 'S', 1, 0, 100, 25.76f},
    {"Thought bubble", 'S', 1, -1, 100, 25.76f},
    {"Starburst", 'S', 1, 0, 100, 14},
    {"Starburst", 'S', 1, 7, 162, 100},
    {"Starburst", 'S', 1, 14, 100, 186},
    {"Starburst", 'S', 1, 21, 38, 100},
    {"Starburst", 'S', 1, 28, 100, 14},
    {"Database", 'S', 1, 0, 166, 46},
    {"Database", 'S', 1, -1, 166, 46},
    {"Database", 'S', 4, 0, 166, 156},
    {"Database", 'S', 4, 688, 100, 176},
    {"Database", 'S', 4, -1, 34, 156},
    {"Database", 'S', 5, 0, 166, 100},
    {"Database", 'S', 5, 688, 100, 120},
    {"Database", 'S', 5, -1, 34, 100},
    {"Squiggle underline", 'S', 1, 0, 16, 110},
    {"Squiggle underline", 'S', 1, -1, 184, 102},
    {"Scribble circle", 'S', 1, 0, 166.628f, 69.612f},
    {"Scribble circle", 'S', 1, -1, 184.486f, 108.742f},
    {"Attention lines", 'S', 1, 0, 65.359f, 120},
    {"Attention lines", 'S', 1, 1, 27.254f, 98},
    {"Attention lines", 'S', 2, 0, 76, 98.431f},
    {"Attention lines", 'S', 2, 1, 63, 75.914f},
    {"Attention lines", 'S', 3, 0, 100, 100},
    {"Attention lines", 'S', 3, 1, 100, 56},
    {"Attention lines", 'S', 4, 0, 124, 98.431f},
    {"Attention lines", 'S', 4, 1, 137, 75.914f},
    {"Attention lines", 'S', 5, 0, 134.641f, 120},
    {"Attention lines", 'S', 5, 1, 172.746f, 98},
    {"Loop scribble", 'S', 1, 0, 44, 100},
    {"Loop scribble", 'S', 1, -1, 156, 100},
};

// A row is resolved from name to drawing, from kind to list, from number to shape and from index
// to point, with the name, number and index checked before they are used. Those checks are
// ASSERTs, which leave the test at once, so rows after a broken one are not looked at. The
// coordinate checks are EXPECTs, so a run goes on past a wrong point and reports the others too.
TEST(DrawingPoints, StatedPointsHold) {
    for (const At& at : POINTS) {
        // Every row fails at the same source lines, so the trace is what tells them apart, for
        // example "Light bulb S1[2217]".
        SCOPED_TRACE(testing::Message() << at.name << " " << at.kind << at.number << "[" << at.index << "]");
        const Drawing* drawing = find_drawing(at.name);
        ASSERT_NE(drawing, nullptr);
        // Both lists hold Stroke, so a fill outline is read by the same code as a pen stroke.
        // Binding a reference avoids copying lists whose shapes can run to thousands of points.
        const std::vector<Stroke>& shapes = at.kind == 'S' ? drawing->strokes : drawing->fills;
        // The number counts from 1, so one equal to the size is still valid: with 8 shapes, 8
        // reads shapes[7] and 9 stops here.
        ASSERT_LE(static_cast<std::size_t>(at.number), shapes.size());
        const Stroke& shape = shapes[static_cast<std::size_t>(at.number - 1)];
        // Signed, because the sum below may drop under zero. With an unsigned size it would wrap
        // to a huge value and the test for index >= 0 could not fail.
        const auto size = static_cast<int>(shape.size());
        const int index = at.index < 0 ? size + at.index : at.index;
        // Covers both directions: in a shape of 7 points, index 7 is too large, and -8 has become
        // -1 by now. The vector's operator[] does no range check of its own, so this must come
        // before the reads.
        ASSERT_TRUE(index >= 0 && index < size);
        // Stated values are rounded to three places.
        EXPECT_NEAR(shape[static_cast<std::size_t>(index)].x, at.x, 0.0011f);
        // Rounding to three places moves a value by at most 0.0005; the rest of the 0.0011 leaves
        // room for float error in computed points. x and y are judged apart, so a row that is
        // wrong in both gives two failures.
        EXPECT_NEAR(shape[static_cast<std::size_t>(index)].y, at.y, 0.0011f);
    }
}

// The smallest upright box around the stored points of a stroke; the width of the pen plays no
// part in it.
struct Span {
    // The table below fills a Span by position, so this order is part of its meaning: {16, 184,
    // 97.662f, 114.338f} says x from 16 to 184 and y from 97.662 to 114.338. With the fields
    // reordered it would still compile but compare the wrong sides.
    float min_x, max_x, min_y, max_y;
};

// The box starts from the first point and not from zero, since a zero would beat the minimum of an
// outline that lies wholly at positive coordinates: Brain's min_x of 19.709 would come out as 0.
// Reading stroke[0] makes a non-empty stroke a precondition.
Span span_of(const Stroke& stroke) {
    Span span{stroke[0].x, stroke[0].x, stroke[0].y, stroke[0].y};
    for (Point p : stroke) {
        // The four updates are independent because one point can move several sides: after (5, 5),
        // the point (2, 9) lowers min_x to 2 and raises max_y to 9.
        span.min_x = std::min(span.min_x, p.x);
        span.max_x = std::max(span.max_x, p.x);
        span.min_y = std::min(span.min_y, p.y);
        span.max_y = std::max(span.max_y, p.y);
    }
    return span;
}

// Pins how far a wavy or bumpy stroke reaches without having to know which index holds the
// extreme. Loop scribble shows why its end points are not enough: they lie at x 44 and 156, yet
// the curve swings out to 34.528 and 165.472, which is 9.472 beyond each end.
TEST(DrawingPoints, OutlinesSpanTheirStatedExtent) {
    struct Case {
        std::string_view name;
        Span span;
    };
    // The sums help when a number has to change: min_x + max_x is 200 in all four rows, so each
    // box is centred on x 100. In y, Brain is centred on 100, Thought bubble on 84 and Squiggle
    // underline on 106, halfway between its ends at 110 and 102.
    const Case cases[] = {
        {"Brain", {19.709f, 180.291f, 37.1f, 162.9f}},
        {"Thought bubble", {12.64f, 187.36f, 25.76f, 142.24f}},
        {"Loop scribble", {34.528f, 165.472f, 70, 129.982f}},
        {"Squiggle underline", {16, 184, 97.662f, 114.338f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first stroke is measured, so details drawn as later strokes do not count. A
        // name added to the table must be one that find_drawing knows, and its first stroke must
        // hold at least one point.
        const Span got = span_of(find_drawing(c.name)->strokes[0]);
        // Each side has its own check, so the failures show what happened: an outline moved to the
        // right fails both x checks and passes both y checks, while a single failing side points
        // to one changed bump.
        EXPECT_NEAR(got.min_x, c.span.min_x, 0.0011f);
        EXPECT_NEAR(got.max_x, c.span.max_x, 0.0011f);
        EXPECT_NEAR(got.min_y, c.span.min_y, 0.0011f);
        EXPECT_NEAR(got.max_y, c.span.max_y, 0.0011f);
    }
}

// A head is stored as a closed run of points that begins and ends at its highest point, 40 - 18 =
// 22, and passes its lowest, 40 + 18 = 58, halfway through.
TEST(DrawingPoints, EveryCircleStartsAndEndsAtItsTop) {
    // The head of every standing figure: circle (100, 40) r 18.
    for (std::string_view name : {"Waving person", "Pointing person", "Thinking person", "Celebrating person"}) {
        // The head has to stay the first stroke of these entries; with another stroke put before
        // it, the test would measure that one.
        const Stroke& head = find_drawing(name)->strokes[0];
        // Fatal because head[1376] is read below and a shorter stroke would be indexed past its
        // end. If circles get a different number of points, this count and the index 1376 change
        // together, and the large indices in POINTS need a fresh look.
        ASSERT_EQ(head.size(), 2752u) << name;
        EXPECT_NEAR(head.front().y, 22.0f, 1e-4f) << name;
        EXPECT_NEAR(head.back().y, 22.0f, 1e-4f) << name;
        // 1376 is half of 2752, so the run has reached the far side of the circle. The tolerance
        // is ten times that of the ends, so this point may lie slightly off the exact bottom.
        EXPECT_NEAR(head[1376].y, 58.0f, 1e-3f) << name;
    }
}

// Whole outlines are compared here, so the number, order and values of the points must all match.
// No tolerance is needed because the coordinates are whole numbers, which a float of this size
// holds exactly. The triangles have three points, while the four-sided fills repeat their first
// point at the end, and both forms are pinned. Arrow F1 in the table above has a corner at (130,
// 86), 2 units past the base of the head at x 128: that is the overlap.
TEST(DrawingPoints, FillsThatAreNotStrokes) {
    // The arrow's shaft runs under the head; the gem fills a rhombus above its
    // outline; the lightning fills two pieces sharing an edge.
    EXPECT_EQ(find_drawing("Arrow")->fills[1], (Stroke{{128, 58}, {186, 100}, {128, 142}}));
    // The rhombus is centred on (100, 100) and reaches 68 to either side and 76 up and down.
    EXPECT_EQ(find_drawing("Diamond gem")->fills[0],
              (Stroke{{100, 24}, {168, 100}, {100, 176}, {32, 100}, {100, 24}}));
    // The head has the same three-point form and the same fills index as in Arrow: its base at y
    // 90 reaches 50 to either side of x 100, and its tip is at y 24.
    EXPECT_EQ(find_drawing("Up arrow")->fills[1], (Stroke{{50, 90}, {100, 24}, {150, 90}}));
    // The shape is 80 wide at its upper edge and 120 at its lower one, so each side slopes out by
    // 20 over a height of 40.
    EXPECT_EQ(find_drawing("Flask")->fills[0], (Stroke{{60, 130}, {140, 130}, {160, 170}, {40, 170}, {60, 130}}));
    // Not quite a rectangle: the left edge runs from y 82 to 128 and is 46 tall, the right one
    // from 76 to 124 and is 48 tall.
    EXPECT_EQ(find_drawing("Highlighter")->fills[0],
              (Stroke{{16, 82}, {184, 76}, {184, 124}, {16, 128}, {16, 82}}));
    const Drawing& bolt = *find_drawing("Lightning");
    // The shared edge is stated twice, in opposite directions: the first piece goes from (110, 82)
    // to (96, 108), the second from (96, 108) back to (110, 82). Moving a corner in one piece
    // alone would leave a gap or an overlap between them, so change both.
    EXPECT_EQ(bolt.fills[0][2], (Point{110, 82}));
    EXPECT_EQ(bolt.fills[0][3], (Point{96, 108}));
    EXPECT_EQ(bolt.fills[1][0], (Point{96, 108}));
    EXPECT_EQ(bolt.fills[1][1], (Point{110, 82}));
}

}  // namespace
}  // namespace ovrane::library
