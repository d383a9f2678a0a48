// Caption words, chunks, key words and timing: which words are on screen at t.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "model/project.hpp"
#include "render/caption_timing.hpp"
#include "render/captions.hpp"

namespace ovrane::render {
namespace {

using model::CaptionStyle;
using model::Element;
using model::Motion;
using model::Narration;
using model::VideoShape;

// Puts one space between words so a chunk can be compared as plain text. The separator depends on
// whether the result is still empty, so the first word gets none and an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// An element whose narration clip starts when the element is drawn, at draw_start.
Element narrated(std::string text, float secs, float draw_start = 1.0f, bool with_audio = true) {
    Element e;
    // The move comes before the drawing, so for the first element of a list its length is the
    // absolute draw start. Later elements add the full length of those before them.
    e.move_secs = draw_start;
    e.draw_secs = 1.0f;
    e.pause_secs = 1.0f;
    Narration n;
    n.text = std::move(text);
    n.secs = secs;
    // Without audio the text and the length stay set, so a test that passes false checks the
    // missing clip alone.
    if (with_audio) n.audio = "media/narration-1.wav";
    e.narration = n;
    return e;
}

TEST(CaptionWords, SplitAtRunsOfUnicodeWhiteSpace) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"  Hello\t\tworld \n", {"Hello", "world"}},
        {"no-break\u00A0space", {"no-break", "space"}},
        {"ideographic\u3000space and\u2003em", {"ideographic", "space", "and", "em"}},
        {"naïve café, (growth)!", {"naïve", "café,", "(growth)!"}},
    };
    for (const Case& c : cases) EXPECT_EQ(caption_words(c.line), c.words) << c.line;
}

// A word weighs its characters plus one. "naïve" has 5 characters in 6 UTF-8 bytes and weighs 6,
// the same as "Hello"; "日本" has 2 characters in 6 bytes and weighs 3. Counting bytes would give
// accented and non-Latin words too much of the clip's time.
TEST(CaptionWords, WeighCharactersNotBytes) {
    EXPECT_EQ(caption_word_weight("Hello"), 6u);
    EXPECT_EQ(caption_word_weight("naïve"), 6u);
    EXPECT_EQ(caption_word_weight("日本"), 3u);
    EXPECT_EQ(caption_word_weight("a"), 2u);
}

// Two rules close a chunk: the word limit, or a final punctuation mark from the third word on. In
// "Wait: what? Yes! ok; sure, fine. done" the marks on words one and two are ignored, "Yes!"
// closes the first chunk as its third word, and the count starts again at "ok;". What remains at
// the end forms a shorter last chunk.
TEST(CaptionChunks, CloseAtTheLimitOrAtPunctuationOnceThreeWordsAreIn) {
    struct Case {
        std::string line;
        std::size_t limit;
        std::vector<std::string> chunks;
    } cases[] = {
        // A comma after one word does not close the chunk.
        {"One, two three four five six seven eight nine", 7,
         {"One, two three four five six seven", "eight nine"}},
        // The period comes after the second word: too early.
        {"Hello there. How are you doing today?", 5, {"Hello there. How are you", "doing today?"}},
        {"one two three four five six seven", 3, {"one two three", "four five six", "seven"}},
        {"a b c. d e f", 7, {"a b c.", "d e f"}},
        {"Wait: what? Yes! ok; sure, fine. done", 7, {"Wait: what? Yes!", "ok; sure, fine.", "done"}},
        // Only the last character counts, and only the six marks.
        {"a b c… d e", 7, {"a b c… d e"}},
        {"a b .c d", 7, {"a b .c d"}},
        {"a b c) d", 7, {"a b c) d"}},
        // The word that closes a chunk is the chunk's last; nothing empty is left behind.
        {"one two three.", 7, {"one two three."}},
        {"one two three", 3, {"one two three"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& chunk : caption_chunks(caption_words(c.line), c.limit)) got.push_back(joined(chunk));
        EXPECT_EQ(got, c.chunks) << c.line << " / " << c.limit;
    }
    // No words must give no chunks at all, not one empty chunk.
    EXPECT_TRUE(caption_chunks({}, 7).empty());
}

// A score is the number of characters left after trimming, replaced by 100 when an ASCII digit is
// present and by 0 for certain common words in any letter case. "(growth)," trims to 6 characters,
// "--" trims to nothing, "$$" keeps both signs, and the inner hyphens of "a-b-c" count towards its
// 5.
TEST(CaptionKeywords, ScoreTrimmedWords) {
    struct Case {
        std::string word;
        std::size_t score;
    } cases[] = {
        {"We", 2},           {"sold", 4},         {"3", 100},         {"million", 7},
        {"units", 5},        {"(growth),", 6},    {"$5", 100},        {"20%", 100},
        {"x2", 100},         {"Their", 0},        {"BECAUSE", 0},     {"\"really!\"", 0},
        {"things.", 0},      {"thing", 0},        {"café", 4},        {"naïve!", 5},
        {"--", 0},           {"", 0},             {"$$", 2},          {"a-b-c", 5},
        // Digits of other scripts are numbers, but only ASCII digits score 100.
        {"\u0663\u0664", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(caption_keyword_score(c.word), c.score) << c.word;
}

// Each call resumes after the word it last returned and yields a score with the word's index in
// the list, so "3" comes back as 100 at index 2. "sold" with 4 is skipped and "units" with 5 is
// returned, which puts the lowest accepted score at 5.
TEST(CaptionKeywords, IteratorSkipsLowScoresAndEnds) {
    std::vector<std::string> words = caption_words("We sold 3 million units");
    CaptionKeywordIter it{words};
    EXPECT_EQ(next_caption_keyword(it), (CaptionKeyword{100, 2}));
    EXPECT_EQ(next_caption_keyword(it), (CaptionKeyword{7, 3}));
    EXPECT_EQ(next_caption_keyword(it), (CaptionKeyword{5, 4}));
    EXPECT_EQ(next_caption_keyword(it), std::nullopt);
    // Asking again after the end must still give nothing, so a caller may poll an exhausted
    // iterator.
    EXPECT_EQ(next_caption_keyword(it), std::nullopt);

    // Lengths 1 to 4 all fall below the threshold, so the first call already reports the end.
    std::vector<std::string> short_words = caption_words("a bb ccc dddd");
    CaptionKeywordIter none{short_words};
    EXPECT_EQ(next_caption_keyword(none), std::nullopt);
}

// Marks are word indices with the best first, not in reading order. "Clear plans create steady
// growth" scores 5, 5, 6, 6, 6: the three sixes tie, the later two win, and the result is 4 then
// 3. Fewer than two marks come back when too few words qualify.
TEST(CaptionKeywords, MarkTheTwoBestLaterWordsWinningTies) {
    struct Case {
        std::string chunk;
        std::vector<std::size_t> marks;
    } cases[] = {
        {"We sold 3 million units", {2, 3}},
        {"Clear plans create steady growth", {4, 3}},
        {"Their amazing results", {2, 1}},
        {"one sentence", {1}},
        {"a bb ccc", {}},
        {"Costs fell 20% while sales rose $5", {6, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(caption_keyword_marks(caption_words(c.chunk)), c.marks) << c.chunk;
}

TEST(CaptionMoment, SharesTheClipOverWordsByLengthRunningAheadOfTheVoice) {
    // "Hello you" over 1.2 s: weights 6 and 4, 0.12 s per unit; the clip starts at 1 s.
    std::vector<Element> elements = {narrated("Hello you", 1.2f)};
    // An empty `word` means no caption is expected, and `word_secs` is the time since the current
    // word began. At t = 1.65 the position in the clip is 1.65 + 0.08 - 1 = 0.73 s; "Hello" takes
    // 6 x 0.12 = 0.72 s, so "you" has run for 0.01 s.
    struct Case {
        float t;
        std::optional<std::size_t> word;
        float word_secs;
    } cases[] = {
        {0.915f, std::nullopt, 0.0f},  // more than 0.08 s before the clip
        {0.92f, 0, 0.0f},
        {1.30f, 0, 0.38f},
        {1.63f, 0, 0.71f},
        {1.65f, 1, 0.01f},
        {2.11f, 1, 0.47f},
        {2.125f, std::nullopt, 0.0f},  // the clip is over 0.08 s early
        {-5.0f, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        auto m = caption_moment(elements, 7, c.t);
        // Presence is asserted before either optional is read; the next line then skips the cases
        // where both are empty.
        ASSERT_EQ(m.has_value(), c.word.has_value()) << c.t;
        if (!m) continue;
        EXPECT_EQ(m->word, *c.word) << c.t;
        EXPECT_NEAR(m->word_secs, c.word_secs, 1e-4f) << c.t;
        EXPECT_EQ(joined(m->chunk), "Hello you");
        EXPECT_EQ(m->element_index, 0u);
    }
}

TEST(CaptionMoment, WalksThroughTheChunksOfALine) {
    // 46 weight units at 0.1 s each: the first chunk takes 35, the second 11.
    std::vector<Element> elements = {narrated("One, two three four five six seven eight nine", 4.6f, 0.0f)};
    // `word` counts from the start of the chunk, not of the line. At position 40.5 the second
    // chunk began at 35 and "eight" weighs 6, so word 0 has run for 5.5 units, or 0.55 s.
    struct Case {
        float position;  // weight units into the clip
        std::string chunk;
        std::size_t word;
        float word_secs;
    } cases[] = {
        {0.5f, "One, two three four five six seven", 0, 0.05f},
        {5.5f, "One, two three four five six seven", 1, 0.05f},
        {34.5f, "One, two three four five six seven", 6, 0.55f},
        {35.5f, "eight nine", 0, 0.05f},
        {40.5f, "eight nine", 0, 0.55f},
        {41.5f, "eight nine", 1, 0.05f},
        {45.9f, "eight nine", 1, 0.49f},
    };
    for (const Case& c : cases) {
        // The clip starts at 0 s here, so taking off the lead makes `position` the exact place in
        // the clip. The first case asks for t = 0.05 - 0.08 = -0.03 s, a negative time that must
        // still show a caption.
        auto m = caption_moment(elements, 7, c.position * 0.1f - CAPTION_LEAD_SECS);
        ASSERT_TRUE(m) << c.position;
        EXPECT_EQ(joined(m->chunk), c.chunk) << c.position;
        EXPECT_EQ(m->word, c.word) << c.position;
        EXPECT_NEAR(m->word_secs, c.word_secs, 1e-3f) << c.position;
    }
    // The same line in chunks of 3 words for Pop.
    auto pop = caption_moment(elements, 3, 35.5f * 0.1f - CAPTION_LEAD_SECS);
    // With a limit of 3 the chunks weigh 15, 14 and 17 units, so the last one starts at 29.
    // "seven" runs to 35, and position 35.5 falls in "eight", word 1 of that chunk.
    ASSERT_TRUE(pop);
    EXPECT_EQ(joined(pop->chunk), "seven eight nine");
    EXPECT_EQ(pop->word, 1u);
}

TEST(CaptionMoment, OnlyLinesWithAClipAndWordsAreShown) {
    // No clip, a length of 0, and a line of white space show nothing.
    EXPECT_FALSE(caption_moment(std::vector{narrated("Hello you", 1.2f, 1.0f, false)}, 7, 1.2f));
    // The time asked for is the clip's own start, so the zero length is what hides the caption.
    EXPECT_FALSE(caption_moment(std::vector{narrated("Hello you", 0.0f)}, 7, 1.0f));
    EXPECT_FALSE(caption_moment(std::vector{narrated(" \t ", 1.2f)}, 7, 1.2f));

    // Two clips with an element without narration between them: the first
    // plays from 1 s to 3 s, the second from its own draw start, 3 + 3 + 1 = 7 s.
    Element silent;
    silent.move_secs = 1.0f;
    silent.draw_secs = 1.0f;
    silent.pause_secs = 1.0f;
    std::vector<Element> elements = {narrated("first line here", 2.0f), silent, narrated("second one", 1.0f)};
    auto first = caption_moment(elements, 7, 2.0f);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->element_index, 0u);
    EXPECT_EQ(joined(first->chunk), "first line here");
    EXPECT_FALSE(caption_moment(elements, 7, 5.0f));  // between the clips
    // The lead brings 6.9 s to 6.98 s, still short of the second clip's start at 7 s.
    EXPECT_FALSE(caption_moment(elements, 7, 6.9f));
    auto second = caption_moment(elements, 7, 7.0f);
    ASSERT_TRUE(second);
    // The index counts every element, including the silent one, so it can be used directly on the
    // element list.
    EXPECT_EQ(second->element_index, 2u);
    EXPECT_EQ(joined(second->chunk), "second one");
    // The clip ends at 8 s, but its caption is gone 0.08 s before that because the lead applies at
    // the end too.
    EXPECT_FALSE(caption_moment(elements, 7, 8.0f));
}

TEST(CaptionStyleChoice, AutoFollowsTheShapeAndLimitsFollowTheStyle) {
    struct Case {
        CaptionStyle stored;
        VideoShape shape;
        CaptionStyle used;
        std::size_t limit;
    } cases[] = {
        {CaptionStyle::Auto, VideoShape::Wide, CaptionStyle::Karaoke, 7},
        {CaptionStyle::Auto, VideoShape::Tall, CaptionStyle::Pop, 3},
        {CaptionStyle::Auto, VideoShape::Square, CaptionStyle::Pop, 3},
        {CaptionStyle::Karaoke, VideoShape::Tall, CaptionStyle::Karaoke, 7},
        {CaptionStyle::Pop, VideoShape::Wide, CaptionStyle::Pop, 3},
        {CaptionStyle::Keywords, VideoShape::Square, CaptionStyle::Keywords, 5},
    };
    for (const Case& c : cases) {
        // Auto is resolved against the shape first, and the limit is then asked for the resolved
        // style. An explicit style passes through unchanged whatever the shape.
        CaptionStyle used = effective_caption_style(c.stored, c.shape);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(caption_chunk_limit(used), c.limit);
    }
}

// The expected numbers are shares of the board. Wide text is 0.042 of the smaller side, 0.042 x
// 1080 = 45.36, and the other shapes use 0.06. The anchor is centred across and sits 0.91, 0.7 or
// 0.89 of the way down for Wide, Tall and Square, then shifts with the board's origin: 50 + 0.91 x
// 1080 = 1032.8.
TEST(CaptionFrameOnBoard, SizeAnchorAndLineWidthPerShape) {
    struct Case {
        VideoShape shape;
        paint::Rect rect;
        float font_size;
        paint::Pos2 anchor;
        float line_width;
    } cases[] = {
        {VideoShape::Wide, paint::Rect::from_min_size({100, 50}, {1920, 1080}), 45.36f, {1060, 1032.8f}, 1824},
        {VideoShape::Tall, paint::Rect::from_min_size({10, 20}, {1080, 1920}), 64.8f, {550, 1364}, 820.8f},
        {VideoShape::Square, paint::Rect::from_min_size({0, 0}, {1080, 1080}), 64.8f, {540, 961.2f}, 923.4f},
        // A small board keeps a readable size of 10.
        {VideoShape::Wide, paint::Rect::from_min_size({0, 0}, {160, 90}), 10.0f, {80, 81.9f}, 152},
    };
    for (const Case& c : cases) {
        CaptionFrame f = caption_frame(c.shape, c.rect);
        EXPECT_NEAR(f.font_size, c.font_size, 1e-3f);
        EXPECT_NEAR(f.anchor.x, c.anchor.x, 1e-3f);
        EXPECT_NEAR(f.anchor.y, c.anchor.y, 1e-3f);
        EXPECT_NEAR(f.line_width, c.line_width, 1e-3f);
    }
    // The tall share sits just below 0.8, which a row exactly 0.76 w wide notices.
    EXPECT_LT(caption_frame(VideoShape::Tall, paint::Rect::from_min_size({0, 0}, {1080, 1920})).line_width,
              0.95f * (0.8f * 1080.0f));
    // A missing height leaves the width to size the text.
    paint::Rect nan_height{{0, 0}, {1000, std::numeric_limits<float>::quiet_NaN()}};
    // The size is 0.042 x 1000 = 42. Comparisons with NaN are false, so choosing the smaller side
    // must not let the NaN height through.
    EXPECT_NEAR(caption_frame(VideoShape::Wide, nan_height).font_size, 42.0f, 1e-3f);
}

TEST(CaptionPop, WordGrowsFromSixTenthsWithTheMotionsOvershoot) {
    for (Motion m : {Motion::Calm, Motion::Lively, Motion::Bouncy}) {
        EXPECT_FLOAT_EQ(pop_word_scale(0.0f, m), 0.6f);
        EXPECT_FLOAT_EQ(pop_word_scale(0.18f, m), 1.0f);
        // Long after the 0.18 s growth has ended the scale must hold at exactly full size, not
        // follow the curve further.
        EXPECT_FLOAT_EQ(pop_word_scale(2.0f, m), 1.0f);
    }
    // Samples the curve every millisecond up to 0.3 s, well past the end of the growth, and
    // returns the highest scale with the first time it is reached.
    auto peak = [](Motion m) {
        float best = 0.0f, at = 0.0f;
        for (int i = 0; i <= 300; ++i) {
            float u = float(i) * 0.001f;
            if (pop_word_scale(u, m) > best) best = pop_word_scale(u, m), at = u;
        }
        return std::pair{best, at};
    };
    // Calm rises without passing full size.
    EXPECT_FLOAT_EQ(peak(Motion::Calm).first, 1.0f);
    for (int i = 0; i <= 300; ++i) EXPECT_LE(pop_word_scale(float(i) * 0.001f, Motion::Calm), 1.0f);
    // Halfway through the growth the word must still be visibly smaller than full size; a scale
    // that jumped straight to 1 would pass the upper bound above.
    EXPECT_LT(pop_word_scale(0.09f, Motion::Calm), 0.99f);
    auto [bouncy, bouncy_at] = peak(Motion::Bouncy);
    // The overshoot acts on the growth from 0.6 to 1, not on the whole size: a peak of 1.044 is
    // 0.044 / 0.4, about 11% of that growth.
    EXPECT_NEAR(bouncy, 1.044f, 0.002f);
    EXPECT_NEAR(bouncy_at, 0.11f, 0.01f);
    auto lively = peak(Motion::Lively).first;
    EXPECT_GT(lively, 1.0f);
    EXPECT_LT(lively, bouncy);
}

}  // namespace
}  // namespace ovrane::render
