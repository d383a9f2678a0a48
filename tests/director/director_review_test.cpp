/*
 * Checks the production review: which findings it raises, the strengths it lists and the score it
 * gives. A test builds a board with the shared builders, changes one thing that matters, runs
 * review_project and picks the findings out by the start of their message. Limits are tested from
 * both sides, with one value on the limit and one just past it, and the times in the cases are
 * worked out from an item's move, draw and pause. The last tests run the same projects for an
 * agent and for the editor, where the wording may differ but the findings, their items and the
 * score may not.
 */
#include "director/reading.hpp"
#include "director/review.hpp"
#include "director/voice_hold.hpp"
#include "director/director_builders.hpp"
#include "model/timing.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ovrane::director;
using namespace ovrane::director::testing;

namespace {

// The findings whose message starts with `prefix`.
std::vector<ReviewFinding> findings(const ProductionReview& r, std::string_view prefix) {
    // Findings keep the order the review gave them, so callers can index the result when several
    // match. An empty prefix matches everything, which the silence test uses to search inside the
    // messages.
    std::vector<ReviewFinding> out;
    for (const ReviewFinding& f : r.issues)
        if (std::string_view(f.message).starts_with(prefix)) out.push_back(f);
    return out;
}

// Strengths are plain sentences and are compared whole, so the limit or the quoted line inside
// them has to match too.
bool has_strength(const ProductionReview& r, std::string_view text) {
    return std::find(r.strengths.begin(), r.strengths.end(), text) != r.strengths.end();
}

// Three drawings and a text, well timed, on a wide board: the review has
// little to say about it, so each test can change one thing.
Project calm_board() {
    // Four items with differing entrances and one circle keep the checks for repeated entrances
    // and missing emphasis quiet. It is not free of findings: it has no voice and no music, which
    // the voice, music and score tests rely on.
    Project p = board({text("Why do plants grow?"), drawing(), drawing(Reveal::Pop), drawing(Reveal::Fade)});
    p.elements[1].emphasis = Emphasis::Circle;
    return p;
}

}  // namespace

TEST(DirectorReview, EmptyBoardEndsTheReviewAtOnce) {
    const ProductionReview r = review_project(board({}));
    // The score is 0 outright rather than 100 less the weight of one finding, and no length or
    // strength is worked out for a board without items.
    EXPECT_EQ(r.score, 0u);
    EXPECT_EQ(r.length_secs, 0.0f);
    EXPECT_TRUE(r.strengths.empty());
    ASSERT_EQ(r.issues.size(), 1u);
    EXPECT_EQ(r.issues[0], (ReviewFinding{Severity::High, std::nullopt, "The board is empty.",
                                          "Add a title with add_text, then drawings or add_slide.", std::nullopt}));
}

TEST(DirectorReview, FastHookLimitDependsOnTheShape) {
    struct Case {
        VideoShape shape;
        float move;
        const char* strength;  // or null when the finding is expected
        const char* message;
    };
    // The limit belongs to the good side: 2.5 s on a wide board and 0.5 s on a phone still earn
    // the strength, and 0.1 s more turns it into a finding. Square counts as a phone shape, and
    // its message gains a sentence about phone feeds.
    const Case cases[] = {
        {VideoShape::Wide, 2.5f, "Fast hook: something appears within 2.5 s.", nullptr},
        {VideoShape::Wide, 2.6f, nullptr, "The first item only appears after 2.6 s."},
        {VideoShape::Tall, 0.5f, "Fast hook: something appears within 0.5 s.", nullptr},
        {VideoShape::Square, 0.6f, nullptr,
         "The first item only appears after 0.6 s. On a phone feed people decide in the first 3 seconds."},
    };
    for (const Case& c : cases) {
        Project p = calm_board();
        p.shape = c.shape;
        p.elements[0].move_secs = c.move;
        const ProductionReview r = review_project(p);
        const auto hook = findings(r, "The first item only appears");
        if (c.strength) {
            EXPECT_TRUE(has_strength(r, c.strength)) << c.move;
            EXPECT_TRUE(hook.empty()) << c.move;
        } else {
            ASSERT_EQ(hook.size(), 1u) << c.move;
            EXPECT_EQ(hook[0], (ReviewFinding{Severity::Medium, 0, c.message,
                                              "Set the first item's move_secs to 0.3 so the hook lands at once.",
                                              std::nullopt}));
            // The hook comes first among the strengths when it is given, so looking at the first
            // one is enough; the check for an empty list comes before the index.
            EXPECT_TRUE(r.strengths.empty() || !r.strengths[0].starts_with("Fast hook")) << c.move;
        }
    }
}

TEST(DirectorReview, PhoneVideosNeedWordsWithinThreeSeconds) {
    // Both messages below, words too late and no words at all, share this advice.
    const std::string fix = "Open with a short line that says what the viewer gets, written in under 1.5 s.";
    {
        // No text and no card at all.
        Project p = board({drawing(), picture()}, VideoShape::Tall);
        const auto f = findings(review_project(p), "No words are fully on screen");
        ASSERT_EQ(f.size(), 1u);
        // With no words anywhere there is no item to point at, so the finding carries none.
        EXPECT_EQ(f[0], (ReviewFinding{Severity::Medium, std::nullopt, "No words are fully on screen anywhere.", fix,
                                       std::nullopt}));
    }
    {
        // The first words are written out by 3.5 s; the item is the first text.
        Project p = board({timed(drawing(), 0.3f, 1.0f, 0.5f), timed(text("What you get"), 0.2f, 1.5f, 0.5f)},
                          VideoShape::Square);
        const auto f = findings(review_project(p), "No words are fully on screen");
        ASSERT_EQ(f.size(), 1u);
        // The drawing's slot is 0.3 + 1.0 + 0.5 = 1.8 s; the text then moves for 0.2 and is
        // written for 1.5, which ends at 3.5 s. Words count from the end of their entrance, not
        // from its start.
        EXPECT_EQ(f[0].message, "No words are fully on screen until 3.5 s.");
        EXPECT_EQ(f[0].item, 1u);
    }
    {
        // A card written out by 3.0 s counts as words, and wide videos are never asked.
        Project p = board({timed(card("stat", {{"value", "42"}}), 0.3f, 2.7f, 0.5f), text("Later words")},
                          VideoShape::Tall);
        // The card is complete at 0.3 + 2.7 = 3.0 s, exactly the limit, and the text behind it no
        // longer matters.
        EXPECT_TRUE(findings(review_project(p), "No words are fully on screen").empty());
        Project wide = board({drawing(), picture()});
        EXPECT_TRUE(findings(review_project(wide), "No words are fully on screen").empty());
    }
}

TEST(DirectorReview, PhoneVoiceShouldStartInTheFirstSecond) {
    Project p = calm_board();
    p.shape = VideoShape::Tall;
    p.elements[1] = voiced(p.elements[1], 2.0f);
    const auto f = findings(review_project(p), "The voice starts at");
    ASSERT_EQ(f.size(), 1u);
    // The clip has no offset, so its start is also the draw start of item 1.
    EXPECT_EQ(f[0].message, "The voice starts at 3.5 s.");
    EXPECT_EQ(f[0].item, 1u);
    EXPECT_EQ(f[0].severity, Severity::Low);
    // An offset moves only the voice: 3.5 - 2.5 = 1.0 s, which still counts as the first second.
    p.elements[1].narration->offset = -2.5f;  // now at 1.0 s
    EXPECT_TRUE(findings(review_project(p), "The voice starts at").empty());
}

TEST(DirectorReview, OpeningLine) {
    struct Case {
        const char* line;
        VideoShape shape;
        bool hook;
        std::optional<std::string> suggestion;
        std::string fix;
    };
    const std::string generic = "Open with a question, a number or a promise to the viewer (\"you\").";
    // A line that opens with a question word but asks nothing is turned into a question: white
    // space is joined, the closing marks are dropped and only the first letter is lowered, hence
    // the odd "wHICH". Other lines get the general advice. Hook words must match whole words, so
    // "yourself" does not count as "you", and with a plain apostrophe "Nobody's" stays one word
    // that is not "nobody".
    const Case cases[] = {
        {"How plants grow.", VideoShape::Wide, false, "Ever wondered how plants grow?",
         "Turn it into a question, such as \"Ever wondered how plants grow?\"."},
        {"  WHICH  seeds\nsprout!: ", VideoShape::Tall, false, "Ever wondered wHICH seeds sprout?",
         "Turn it into a question, such as \"Ever wondered wHICH seeds sprout?\"."},
        {"Plants grow", VideoShape::Wide, false, std::nullopt, generic},
        {"Why 3 plants grow", VideoShape::Wide, true, std::nullopt, ""},
        {"Plants grow without soil", VideoShape::Wide, true, std::nullopt, ""},
        {"Nobody's garden", VideoShape::Wide, false, std::nullopt, generic},
        // A typographic apostrophe separates words: "nobody" is a hook word.
        {"Nobody\u2019s garden", VideoShape::Wide, true, std::nullopt, ""},
        {"Grow it yourself", VideoShape::Wide, false, std::nullopt, generic},
    };
    for (const Case& c : cases) {
        Project p = calm_board();
        p.shape = c.shape;
        p.elements[0] = text(c.line);
        const ProductionReview r = review_project(p);
        const auto f = findings(r, "The opening line \"");
        // The messages quote the line with its white space joined, so the expected text is read
        // through the same cursor the director code offers instead of being written out again.
        // Item 0 is the only text on this board, so the first one found is the opening line.
        TextCursor cursor{p.elements};
        const std::string normalised = next_text_item(cursor)->text;
        if (c.hook) {
            EXPECT_TRUE(f.empty()) << c.line;
            EXPECT_TRUE(has_strength(r, "The opening line pulls people in: \"" + normalised + "\".")) << c.line;
            continue;
        }
        ASSERT_EQ(f.size(), 1u) << c.line;
        EXPECT_EQ(f[0].message,
                  "The opening line \"" + normalised + "\" names the topic but gives no reason to keep watching.");
        // A weak opening costs more on a phone feed than in a wide video.
        EXPECT_EQ(f[0].severity, c.shape == VideoShape::Wide ? Severity::Low : Severity::Medium) << c.line;
        EXPECT_EQ(f[0].item, 0u);
        EXPECT_EQ(f[0].fix, c.fix) << c.line;
        EXPECT_EQ(f[0].suggestion, c.suggestion) << c.line;
    }
}

TEST(DirectorReview, OpeningTextJoinsTextsThatStartBeforeFourSeconds) {
    // "Plants grow" alone is no hook; "for you" starting before 4.0 s makes it one.
    struct Case {
        float second_move;  // the first text's slot ends at 3.0 s
        bool joined;
    };
    for (const Case& c : {Case{0.9f, true}, Case{1.0f, false}}) {
        // The first slot is 0.5 + 2.0 + 0.5 = 3.0 s and the drawing takes no time, so the second
        // text starts at 3.9 or at exactly 4.0 s. The limit is strict: 4.0 is already too late.
        // The drawing in between shows that items without words do not end the search.
        Project p = board({timed(text("Plants  grow\n"), 0.5f, 2.0f, 0.5f), timed(drawing(), 0.0f, 0.0f, 0.0f),
                           timed(text(" for you "), c.second_move, 1.0f, 0.5f)});
        const std::optional<IndexedText> opening = collect_opening_texts(p.elements);
        ASSERT_TRUE(opening);
        EXPECT_EQ(opening->index, 0u);
        // The parts are trimmed and joined with single spaces, and the index stays that of the
        // first text.
        EXPECT_EQ(opening->text, c.joined ? "Plants grow for you" : "Plants grow");
        const ProductionReview r = review_project(p);
        EXPECT_EQ(has_strength(r, "The opening line pulls people in: \"Plants grow for you\"."), c.joined);
        EXPECT_EQ(findings(r, "The opening line \"Plants grow\" names the topic").size(), c.joined ? 0u : 1u);
    }
    // The first text counts whenever it starts; without a text there is no opening.
    Project late = board({timed(drawing(), 9.0f, 1.0f, 0.5f), text("Late title")});
    // The drawing's slot ends at 10.5 s, far past the 4 s that limit the texts joined to the first
    // one.
    EXPECT_EQ(collect_opening_texts(late.elements), (IndexedText{1, "Late title"}));
    EXPECT_FALSE(collect_opening_texts(board({drawing(), picture()}).elements));
}

TEST(DirectorReview, WordsOnScreen) {
    struct Case {
        const char* name;
        Element element;
        std::size_t words;
    };
    // A bullet on its own is no word, but one glued to a word does not hide it. White space
    // includes the wide space U+3000. A chart counts the values of its fields, three in the title
    // and four in the data, while html and code cards count as 0 because their source is not what
    // a viewer reads.
    const Case cases[] = {
        {"bullet", text("\u2022 Fast"), 1},
        {"white space of any kind", text(" two\u3000words\n\tthree "), 3},
        {"bullets only", text("\u2022 \u2022"), 0},
        {"bullet glued to its word", text("\u2022Fast"), 1},
        {"chart card", card("chart", {{"title", "Sales by year"}, {"data", "2023 10\n2024 12"}}), 7},
        {"html card", card("html", {{"html", "<p>many words in here</p>"}, {"css", "p { color: red }"}}), 0},
        {"code card", card("code", {{"code", "int main() { return 0; }"}}), 0},
        {"drawing", drawing(), 0},
        {"picture", picture(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(count_item_words(c.element), c.words) << c.name;
}

TEST(DirectorReview, PerItemChecks) {
    const std::string fifteen = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen";
    Project p = calm_board();
    // Fifteen words need 0.8 x 15 / 3.5 = 3.4 s and get 3.0 + 3.0, so this item is found for its
    // length alone and not for being hard to read in time.
    p.elements.push_back(timed(text(fifteen), 0.5f, 3.0f, 3.0f));
    // Markup is not read as words, however long.
    p.elements.push_back(timed(card("html", {{"html", fifteen + " " + fifteen}}), 0.5f, 0.5f, 0.0f));
    ProductionReview r = review_project(p);
    auto crowded = findings(r, "Item 4 has");
    ASSERT_EQ(crowded.size(), 1u);
    EXPECT_EQ(crowded[0], (ReviewFinding{Severity::Medium, 4, "Item 4 has 15 words on screen.",
                                         "Split it into 2-3 shorter items or use bullets (one idea per item).",
                                         std::nullopt}));
    // Item 5 holds thirty words in its source and half a second on screen, so it would be found
    // twice over if its markup were counted.
    EXPECT_TRUE(findings(r, "Item 5").empty());

    // Readability: 10 words need 0.8 x 10 / 3.5 = 2.29 s in view, counting the next two slots.
    struct Case {
        float pause;
        std::vector<Element> after;
        bool finding;
    };
    // Time in view is the text's own draw and pause plus the full slots of the next two items; its
    // move is left out, as it is not yet on screen then. The fourth case adds up to 1.0 + 0.3 +
    // 1.1 = 2.4 s. The last gets 1.0 + 0.3 + 0.3 = 1.6 s, since the 9 s slot is the third one
    // after it.
    const Case cases[] = {
        {1.0f, {}, true},                                        // 2.0 s, the last item
        {1.3f, {}, false},                                       // 2.3 s
        {0.0f, {timed(drawing(), 0.1f, 0.1f, 0.1f), timed(drawing(), 0.2f, 0.2f, 0.3f)}, true},   // 2.0 s
        {0.0f, {timed(drawing(), 0.1f, 0.1f, 0.1f), timed(drawing(), 0.2f, 0.2f, 0.7f)}, false},  // 2.4 s
        // Only the next two slots count, not the long one after them: 1.6 s.
        {0.0f, {timed(drawing(), 0.1f, 0.1f, 0.1f), timed(drawing(), 0.1f, 0.1f, 0.1f), timed(drawing(), 0.0f, 0.0f, 9.0f)},
         true},
    };
    for (const Case& c : cases) {
        Project q = board({timed(text("a b c d e f g h i j"), 0.3f, 1.0f, c.pause)});
        for (const Element& e : c.after) q.elements.push_back(e);
        const auto f = findings(review_project(q), "Item 0 may not stay readable");
        EXPECT_EQ(f.size(), c.finding ? 1u : 0u) << c.pause << " " << c.after.size();
        if (!f.empty()) {
            EXPECT_EQ(f[0].message, "Item 0 may not stay readable long enough (10 words).");
            EXPECT_EQ(f[0].severity, Severity::Low);
        }
    }

    // Slow entrances: drawings and texts only, above 7 s.
    Project slow = board({timed(drawing(), 0.5f, 7.5f, 0.5f), timed(drawing(), 0.5f, 7.0f, 0.5f),
                          timed(picture(), 0.5f, 9.0f, 0.5f), timed(text("Slow words"), 0.5f, 8.3f, 0.5f)});
    r = review_project(slow);
    auto slow_items = findings(r, "Item ");
    // The prefix "Item " also matches findings about other faults of these items, so only those
    // about the entrance are kept. Their order does not change, which the indexes below need.
    std::erase_if(slow_items, [](const ReviewFinding& f) { return f.message.find("to appear") == std::string::npos; });
    ASSERT_EQ(slow_items.size(), 2u);
    EXPECT_EQ(slow_items[0].message, "Item 0 takes 7.5 s to appear.");
    EXPECT_EQ(slow_items[1].message, "Item 3 takes 8.3 s to appear.");
    EXPECT_EQ(slow_items[1].item, 3u);
}

TEST(DirectorReview, FourEntrancesInARow) {
    // Builds a board of drawings that differ only in their entrance, and returns the findings
    // about repeats.
    auto run = [](std::vector<Reveal> reveals) {
        std::vector<Element> elements;
        for (Reveal reveal : reveals) elements.push_back(drawing(reveal));
        return findings(review_project(board(elements)), "Four entrances in a row");
    };
    const Reveal D = Reveal::Draw, P = Reveal::Pop, S = Reveal::Stages;
    // A run is reported once, at its fourth item (index 3); the fifth and sixth do not raise it
    // again.
    auto six = run({D, D, D, D, D, D});
    ASSERT_EQ(six.size(), 1u);
    EXPECT_EQ(six[0], (ReviewFinding{Severity::Low, 3, "Four entrances in a row use \"Draw by hand\".",
                                     "Vary entrances: pop an icon, word_by_word a bullet, stages for a picture.",
                                     std::nullopt}));
    // A new run is counted from where the entrance changes: the second one starts at item 5 and
    // reaches its fourth at item 8. The message uses the entrance's label and not its enum name.
    auto twice = run({P, P, P, P, D, S, S, S, S});
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].item, 3u);
    EXPECT_EQ(twice[0].message, "Four entrances in a row use \"Pop (bouncy)\".");
    EXPECT_EQ(twice[1].item, 8u);
    EXPECT_EQ(twice[1].message,
              "Four entrances in a row use \"Paint in stages (one colour, sketch, grey, full colour)\".");
    EXPECT_TRUE(run({D, D, D, P, D}).empty());
}

TEST(DirectorReview, Emphasis) {
    struct Case {
        std::size_t items;
        std::size_t emphasised;
        const char* message;  // or null
    };
    // Two items are too few to ask for emphasis, three are enough. Half of eight is still fine and
    // five is one too many.
    const Case cases[] = {
        {2, 0, nullptr},
        {3, 0, "Nothing is emphasised."},
        {8, 4, nullptr},
        {8, 5, "More than half the items are emphasised."},
        {3, 3, nullptr},  // a board of three is never too emphasised
    };
    for (const Case& c : cases) {
        std::vector<Element> elements(c.items, drawing());
        for (std::size_t i = 0; i < c.emphasised; ++i) elements[i].emphasis = Emphasis::Pulse;
        const ProductionReview r = review_project(board(elements));
        const auto nothing = findings(r, "Nothing is emphasised.");
        const auto too_many = findings(r, "More than half");
        // The two findings exclude each other, so their sum tells both that the right one came and
        // that the other did not.
        const std::size_t total = nothing.size() + too_many.size();
        if (!c.message) {
            EXPECT_EQ(total, 0u) << c.items << "/" << c.emphasised;
        } else {
            ASSERT_EQ(total, 1u) << c.items << "/" << c.emphasised;
            EXPECT_EQ((nothing.empty() ? too_many : nothing)[0].message, c.message);
        }
    }
}

TEST(DirectorReview, Length) {
    struct Case {
        VideoShape shape;
        float picture_secs;
        const char* message;  // or null
        Severity severity;
    };
    // The length is the picture plus the 2 s hold. 179.6 gives 181.6 s, shown as 3:02. 237.7 gives
    // 239.7 s, which must be rounded before it is split into minutes, or it would read 3:60
    // instead of 4:00. 177.0 gives 179 s, just inside three minutes. The wide cases show that the
    // three-minute rule is for phone shapes alone, and that a wide video has limits of its own at
    // both ends.
    const Case cases[] = {
        {VideoShape::Tall, 179.6f, "This video is 3:02. Shorts and Reels only show videos up to 3:00 to people who "
                                   "don't follow you, so a shorter cut will reach more viewers.",
         Severity::Medium},
        {VideoShape::Square, 237.7f, "This video is 4:00. Shorts and Reels only show videos up to 3:00 to people who "
                                     "don't follow you, so a shorter cut will reach more viewers.",
         Severity::Medium},
        {VideoShape::Tall, 177.0f, nullptr, Severity::Low},
        {VideoShape::Wide, 179.6f, nullptr, Severity::Low},
        {VideoShape::Wide, 239.0f, "The video is 241 s long.", Severity::Medium},
        {VideoShape::Wide, 3.0f, "The video is only 5.0 s long.", Severity::Low},
        {VideoShape::Wide, 6.0f, nullptr, Severity::Low},
    };
    for (const Case& c : cases) {
        // One picture, no zoom-out, a 2 s hold.
        Project p = board({timed(picture(), 0.0f, c.picture_secs, 0.0f)}, c.shape);
        // The zoom-out would add time after the picture and spoil the sums above.
        p.zoom_out_at_end = false;
        const ProductionReview r = review_project(p);
        EXPECT_EQ(r.length_secs, video_length(p));
        // Phone and wide messages begin differently, so both are collected; the size check below
        // then also catches a case that raises both.
        std::vector<ReviewFinding> f = findings(r, "This video is ");
        const std::vector<ReviewFinding> wide = findings(r, "The video is ");
        f.insert(f.end(), wide.begin(), wide.end());
        if (!c.message) {
            EXPECT_TRUE(f.empty()) << c.picture_secs;
            continue;
        }
        ASSERT_EQ(f.size(), 1u) << c.picture_secs;
        EXPECT_EQ(f[0].message, c.message);
        EXPECT_EQ(f[0].severity, c.severity);
        // Length concerns the whole video, so the finding points at no item.
        EXPECT_FALSE(f[0].item);
    }
    // A voice running past the pictures makes the video longer.
    Project voiced_board = board({voiced(timed(picture(), 0.0f, 2.0f, 0.0f), 20.0f)});
    const ProductionReview r = review_project(voiced_board);
    EXPECT_EQ(r.length_secs, video_length(voiced_board));
    // The clip starts with its picture at 0 s and ends at 20 s; the video runs 0.8 s longer so it
    // does not stop on the last word.
    EXPECT_FLOAT_EQ(r.length_secs, 20.8f);
}

TEST(DirectorReview, ContrastIsCheckedForDrawingsAndTextsOnly) {
    Project p = board({drawing(), picture(), text("Pale words"), card("quote", {{"quote", "Pale"}}), drawing()});
    // One pale ink for the whole board: the picture and the card have the same colour as the
    // drawing and the text, so only their kind can explain why they are passed over.
    for (Element& e : p.elements) e.color = Rgb{250, 250, 250};
    p.elements[4].color = Rgb{118, 118, 118};  // 4.5:1 on white
    const auto f = findings(review_project(p), "Item ");
    std::vector<std::size_t> pale;
    // The item is read only after the message has matched, since findings about the whole board
    // carry none.
    for (const ReviewFinding& x : f)
        if (x.message.ends_with("is hard to see against the background.")) pale.push_back(*x.item);
    EXPECT_EQ(pale, (std::vector<std::size_t>{0, 2}));

    Project pictures = board({picture(), picture(), picture()});
    for (Element& e : pictures.elements) e.color = Rgb{255, 255, 255};
    for (const ReviewFinding& x : review_project(pictures).issues)
        EXPECT_EQ(x.message.find("hard to see"), std::string::npos);

    // Light ink on a dark board reads well; dark ink does not.
    Project dark = board({drawing(), drawing()});
    dark.background = Rgb{20, 20, 24};
    // Item 1 keeps the builder's ink, so the same board holds one readable and one unreadable
    // drawing, and contrast is shown to be measured against the background and not against white.
    dark.elements[0].color = Rgb{245, 245, 240};
    auto dark_findings = findings(review_project(dark), "Item 1 is hard to see");
    EXPECT_EQ(dark_findings.size(), 1u);
    EXPECT_TRUE(findings(review_project(dark), "Item 0 is hard to see").empty());
}

TEST(DirectorReview, Voice) {
    // Two clips 4.0 s or 4.1 s apart: the first clip ends at 1.0 s, the second
    // starts at the second item's draw start.
    for (float pause : {4.0f, 4.1f}) {
        // The second clip starts at 1.0 + pause, and the first ends at 1.0 s, so the silence is as
        // long as the pause: 4.0 s is allowed and 4.1 s is found. The message rounds it to "4 s".
        Project p = board({voiced(timed(drawing(), 0.0f, 1.0f, pause), 1.0f), voiced(timed(drawing(), 0.0f, 1.0f, 1.0f), 1.0f)});
        const auto f = findings(review_project(p), "");
        std::vector<ReviewFinding> silence;
        // Searched inside the message, because it begins with the number of seconds.
        for (const ReviewFinding& x : f)
            if (x.message.find("of silence") != std::string::npos) silence.push_back(x);
        if (pause == 4.0f) {
            EXPECT_TRUE(silence.empty());
        } else {
            ASSERT_EQ(silence.size(), 1u);
            EXPECT_EQ(silence[0], (ReviewFinding{Severity::Low, 1, "4 s of silence before Item 1's voice.",
                                                 "Add narration to an item in between, or start this voice earlier "
                                                 "with a negative offset.",
                                                 std::nullopt}));
        }
    }

    Project p = calm_board();
    const ProductionReview silent = review_project(p);
    EXPECT_EQ(findings(silent, "There is no voice-over.").size(), 1u);
    EXPECT_TRUE(findings(silent, "Captions are off.").empty());  // not asked without a voice

    // Pauses of 2.0 and 1.6 s are both long, which gives the count of two. The third item has the
    // same 1.6 s pause but no clip, so a count of three would mean that written narration is taken
    // for a voice.
    p.elements[1] = voiced(timed(p.elements[1], 0.5f, 2.0f, 2.0f), 1.0f);
    p.elements[2] = voiced(timed(p.elements[2], 0.5f, 2.0f, 1.6f), 1.0f);
    p.elements[3] = voiced(timed(p.elements[3], 0.5f, 2.0f, 1.6f), 1.0f, 0.0f, false);  // no clip: not counted
    ProductionReview r = review_project(p);
    auto pauses = findings(r, "2 item(s) still have long pauses");
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].fix, "Call set_scene with tighten_voice_pauses true.");
    EXPECT_EQ(findings(r, "Captions are off.").size(), 1u);
    EXPECT_EQ(findings(r, "Captions are off.")[0].severity, Severity::Low);
    EXPECT_TRUE(has_strength(r, "Voice-over flows with the pictures."));

    p.voice_pacing = VoicePacing::Wait;
    p.shape = VideoShape::Tall;
    r = review_project(p);
    EXPECT_EQ(findings(r, "The animation pauses to wait for each voice clip.").size(), 1u);
    // When the animation waits for the voice, that one finding stands for the pauses, so they are
    // not reported a second time.
    EXPECT_TRUE(findings(r, "2 item(s) still have long pauses").empty());
    // Phone videos are often watched without sound, so missing captions weigh more there than on
    // the wide board above.
    EXPECT_EQ(findings(r, "Captions are off.")[0].severity, Severity::Medium);

    // A clip that runs 4 s or more past the pictures.
    Project long_voice = board({voiced(timed(drawing(), 0.5f, 1.0f, 0.5f), 12.25f)});
    long_voice.zoom_out_at_end = false;  // pictures end at 4.0 s, the voice at 12.75 s
    r = review_project(long_voice);
    auto past = findings(r, "The voice runs");
    ASSERT_EQ(past.size(), 1u);
    EXPECT_EQ(past[0].message, "The voice runs 9 s past the last picture.");
    EXPECT_FALSE(has_strength(r, "Voice-over flows with the pictures."));
}

// A voice off its pictures: still talking when the next narrated item comes
// (the voice behind it then starts late too), or starting well after its
// item appears. Times are whole and half seconds, exact in floats.
TEST(DirectorReview, VoicesThatRunAheadOrBehindTheirPictures) {
    // Item 0 speaks from 0 s; item 2, the next narrated item, starts at 4 s.
    auto talk_over = [](float first_clip) {
        return board({voiced(timed(drawing(), 0.0f, 1.0f, 1.0f), first_clip), timed(drawing(), 0.0f, 1.0f, 1.0f),
                      voiced(timed(drawing(), 0.0f, 1.0f, 1.0f), 1.0f)});
    };
    struct Case {
        float first_clip;
        bool runs_over;
    };
    // 5.5 s runs 1.5 s into item 2 and is still let pass; 5.75 s runs 1.75 s over and is found.
    // The message shows the clip as 5.8 s.
    for (const Case& c : {Case{5.5f, false}, Case{5.75f, true}}) {
        const ProductionReview r = review_project(talk_over(c.first_clip));
        const auto over = findings(r, "Item 0's voice lasts");
        ASSERT_EQ(over.size(), c.runs_over ? 1u : 0u) << c.first_clip;
        if (c.runs_over) {
            EXPECT_EQ(over[0], (ReviewFinding{Severity::Medium, 0,
                                              "Item 0's voice lasts 5.8 s but Item 2, the next narrated item, starts "
                                              "4.0 s after it, so the voice talks over later pictures.",
                                              "Split the narration over the items it describes (add_narration on "
                                              "each), or lengthen the pause_secs of Item 1 so Item 2 waits for the "
                                              "voice.",
                                              std::nullopt}));
        }
        // Either way item 2's voice waits for item 0's to end, 0.25 s later.
        const auto late = findings(r, "Item 2's pictures wait");
        // Item 2's voice begins at 5.5 + 0.25 = 5.75 s or at 6.0 s, which is 1.75 or 2.0 s after
        // its pictures. Both are past the 1.5 s limit, so the delay is found even when the first
        // voice itself is not blamed.
        ASSERT_EQ(late.size(), 1u);
        EXPECT_EQ(late[0].item, 2u);
        EXPECT_EQ(late[0].severity, Severity::Medium);
        EXPECT_EQ(late[0].fix,
                  "The voice before it is still talking: split that narration over the items it describes, or "
                  "lengthen the pause_secs of Item 1 so this item comes after it.");
        EXPECT_FALSE(has_strength(r, "Voice-over flows with the pictures."));
    }

    // A voice held back by its own offset: more than 1.5 s is noticed.
    for (float offset : {1.5f, 2.0f}) {
        // Item 0 is silent here, so nothing but the offset can delay the voice. That is why the
        // advice is to lower the offset and not to split a narration.
        Project p = board({timed(drawing(), 0.0f, 1.0f, 1.0f), voiced(timed(drawing(), 0.0f, 1.0f, 3.0f), 1.0f, offset)});
        const auto late = findings(review_project(p), "Item 1's pictures wait");
        ASSERT_EQ(late.size(), offset > 1.5f ? 1u : 0u) << offset;
        if (!late.empty()) {
            EXPECT_EQ(late[0].message, "Item 1's pictures wait 2.0 s for its voice to start.");
            EXPECT_EQ(late[0].fix, "Lower this item's narration offset so its voice starts with its pictures.");
        }
    }

    // Voices that keep to their pictures earn the strength and nothing else.
    const ProductionReview kept = review_project(talk_over(3.0f));
    for (const ReviewFinding& f : kept.issues) {
        EXPECT_EQ(f.message.find("voice lasts"), std::string::npos) << f.message;
        EXPECT_EQ(f.message.find("pictures wait"), std::string::npos) << f.message;
    }
    EXPECT_TRUE(has_strength(kept, "Voice-over flows with the pictures."));
}

// Long pauses on voiced items are the ones no one meant: not the time a card
// needs to be read, nor an item held until a voice has finished.
TEST(DirectorReview, LongVoicePausesLeaveDirectedPausesAlone) {
    const std::string twenty = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                               "fifteen sixteen seventeen eighteen nineteen twenty";
    auto long_pauses = [](const Project& p) { return findings(review_project(p), "1 item(s) still have long pauses"); };

    Element chart = voiced(timed(card("steps", {{"steps", twenty}}), 0.5f, 2.0f, 0.0f), 1.0f);
    const float reading = *reading_pause_secs(chart);  // 20 / 3.5 - 1 s, held to 4 s
    // The test means something only if the reading pause is itself long enough to be reported; if
    // it fell to 1.5 s or less, the next check would pass without proving the exception.
    ASSERT_GT(reading, 1.5f);
    chart.pause_secs = reading;
    EXPECT_TRUE(long_pauses(board({chart, drawing()})).empty());
    // Only the time needed for reading is excused, so half a second on top brings the finding
    // back.
    chart.pause_secs = reading + 0.5f;
    EXPECT_EQ(long_pauses(board({chart, drawing()})).size(), 1u);

    // A picture whose 6 s voice must end before item 1's voice is due.
    Project held = board({voiced(timed(picture(), 0.0f, 3.0f, 0.0f), 6.0f), voiced(timed(drawing(), 0.5f, 1.0f, 1.0f), 1.0f)});
    // The hold is taken from the function that works it out, then checked by hand. The voice ends
    // at 6.0 s and the next may start at 6.25; item 1 draws after its 0.5 s move, so item 0, drawn
    // in 3.0 s, has to pause 6.25 - 0.5 - 3.0 = 2.75 s.
    held.elements[0].pause_secs = voice_hold_pauses(held)[0];
    EXPECT_FLOAT_EQ(held.elements[0].pause_secs, 6.0f + 0.25f - 0.5f - 3.0f);
    const ProductionReview r = review_project(held);
    EXPECT_TRUE(findings(r, "1 item(s) still have long pauses").empty());
    // The held pause serves exactly this: item 1's voice can start together with its pictures.
    EXPECT_TRUE(findings(r, "Item 1's pictures wait").empty());
    // At 3.75 s the pause is a full second longer than the voice needs, and is reported again.
    held.elements[0].pause_secs += 1.0f;
    EXPECT_EQ(long_pauses(held).size(), 1u);
}

// Music that ends before the video starts over under its end; the review is
// told the music's length by its caller.
TEST(DirectorReview, MusicShorterThanTheVideo) {
    Project p = calm_board();
    p.music = "bed.mp3";
    const float length = video_length(p);
    struct Case {
        std::optional<float> music_secs;
        bool short_music;
    };
    // An unknown length raises nothing, since the review cannot tell. Music 0.9 s short is let
    // pass, 1.5 s short is found, and longer music is no fault. The lengths are taken from
    // video_length, so the cases hold if the builders' times change.
    const Case cases[] = {{std::nullopt, false}, {length - 0.9f, false}, {length - 1.5f, true}, {length + 20.0f, false}};
    for (const Case& c : cases) {
        const ProductionReview r = review_project(p, ReviewMedia{c.music_secs});
        const auto f = findings(r, "The music lasts");
        ASSERT_EQ(f.size(), c.short_music ? 1u : 0u) << c.music_secs.value_or(-1.0f);
        if (c.short_music) {
            EXPECT_EQ(f[0].message, fmt::format("The music lasts {:.1f} s but the video runs {:.1f} s, so the music "
                                                "starts over before the end.",
                                                length - 1.5f, length));
            EXPECT_EQ(f[0].severity, Severity::Medium);
            EXPECT_FALSE(f[0].item);
        }
    }
    // Without music there is nothing to start over.
    p.music.reset();
    // One second of music would be far too short, so only the missing track can explain the
    // silence of the review.
    EXPECT_TRUE(findings(review_project(p, ReviewMedia{1.0f}), "The music lasts").empty());
}

TEST(DirectorReview, MusicFontsCameraAndEnding) {
    Project p = calm_board();
    ProductionReview r = review_project(p);
    EXPECT_EQ(findings(r, "There is no music.").size(), 1u);
    EXPECT_TRUE(has_strength(r, "Cinematic camera: swoop moves and slow push-ins."));
    EXPECT_TRUE(findings(r, "The video doesn't pull back").empty());

    p.music = "bed.wav";
    p.music_volume = 0.9f;
    p.camera_drift = false;
    p.zoom_out_at_end = false;
    // Set below what the review accepts for the final view. With the drift, zoom-out and volume
    // lines around it, it gives one review several faults to find at once.
    p.end_hold_secs = 1.4f;
    // Three fonts and the one the opening text already uses make the four in the finding. Text
    // builders yield a TextKind, which std::get needs, as it throws on another kind.
    for (const char* font : {"Clean", "Typewriter", "Handwriting (pen)"}) {
        Element e = text("Words", 40.0f);
        std::get<TextKind>(e.kind).font = font;
        p.elements.push_back(e);
    }
    r = review_project(p);
    EXPECT_TRUE(findings(r, "There is no music.").empty());
    EXPECT_TRUE(findings(r, "Music is loud").empty());  // only asked of narrated videos
    EXPECT_EQ(findings(r, "4 different fonts are used.").size(), 1u);
    EXPECT_EQ(findings(r, "Shots are static.").size(), 1u);
    EXPECT_FALSE(has_strength(r, "Cinematic camera: swoop moves and slow push-ins."));
    EXPECT_EQ(findings(r, "The video doesn't pull back at the end.").size(), 1u);
    EXPECT_EQ(findings(r, "The final view is very short.").size(), 1u);

    // One voice is enough to turn the same 0.9 volume into a finding.
    p.elements[0] = voiced(p.elements[0], 1.0f);
    p.shape = VideoShape::Tall;
    r = review_project(p);
    EXPECT_EQ(findings(r, "Music is loud for a narrated video.").size(), 1u);
    EXPECT_TRUE(findings(r, "The video doesn't pull back").empty());  // phones don't zoom out
}

TEST(DirectorReview, StrengthsComeInTheirFixedOrder) {
    Project p = board({voiced(text("Why do you need this?"), 1.0f), drawing(Reveal::Pop), picture(),
                       drawing(Reveal::Draw)});
    p.elements[1].emphasis = Emphasis::Circle;
    const ProductionReview r = review_project(p);
    // The whole list is compared, so a strength that is added, lost or moved fails here. The four
    // entrance styles are those of the text, the popped drawing, the picture and the drawn one.
    EXPECT_EQ(r.strengths, (std::vector<std::string>{
                               "Fast hook: something appears within 2.5 s.",
                               "The opening line pulls people in: \"Why do you need this?\".",
                               "4 different entrance styles keep it lively.",
                               "Cinematic camera: swoop moves and slow push-ins.",
                               "Voice-over flows with the pictures.",
                           }));
}

TEST(DirectorReview, ScoreIsOneHundredLessTheWeights) {
    Project p = calm_board();
    ProductionReview r = review_project(p);
    std::uint32_t lost = 0;
    // Adds up the weights of the findings actually returned, so the test holds when the review
    // gains or loses a finding.
    for (const ReviewFinding& f : r.issues) lost += severity_weight(f.severity);
    // Without this a review that finds nothing would satisfy the next line with a plain 100 and
    // prove nothing about the weights.
    ASSERT_GT(lost, 0u);
    EXPECT_EQ(r.score, 100u - lost);

    // Every item crowded and hard to read: far more than 100 points lost.
    const std::string words = "w w w w w w w w w w w w w w w w w w w w";
    // Eight items of twenty white words on a white board: each is crowded, hard to see and too
    // short in view, which gives far more than twelve findings. The score has to stop at 0,
    // because an unsigned difference would wrap round to a huge number.
    std::vector<Element> crowded(8, timed(text(words), 0.5f, 0.5f, 0.0f));
    for (Element& e : crowded) e.color = Rgb{255, 255, 255};
    r = review_project(board(crowded, VideoShape::Tall));
    EXPECT_GT(r.issues.size(), 12u);
    EXPECT_EQ(r.score, 0u);

    EXPECT_EQ(severity_word(Severity::High), "high");
    EXPECT_EQ(severity_word(Severity::Medium), "medium");
    EXPECT_EQ(severity_word(Severity::Low), "low");
}

TEST(DirectorReview, PushReviewFindingAppends) {
    // New findings go to the end and leave earlier ones untouched. The suggestion may be left out
    // and is then empty, as in the first call.
    std::vector<ReviewFinding> issues;
    push_review_finding(issues, Severity::Low, 2, "Item 3 is odd.", "Fix it.");
    push_review_finding(issues, Severity::Medium, std::nullopt, "All odd.", "Fix all.", "Try this");
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0], (ReviewFinding{Severity::Low, 2, "Item 3 is odd.", "Fix it.", std::nullopt}));
    EXPECT_EQ(issues[1].suggestion, "Try this");
}

namespace {

// Projects that between them draw every finding whose fix names a tool or a
// field: a slow, crowded board without voice or music, a narrated one whose
// voices wait and overlap, and one whose voices flow with old long pauses.
std::vector<std::pair<Project, ReviewMedia>> projects_with_tool_fixes() {
    std::vector<std::pair<Project, ReviewMedia>> out;
    out.push_back({board({}), {}});

    // The text brings a late start (3.0 s), a slow entrance (8.0 s) and too many words; the four
    // plain drawings after it bring the repeated entrance. The settings below add pale ink, a
    // static camera, no pull back and a short ending.
    Project slow = board({timed(text("One two three four five six seven eight nine ten eleven twelve thirteen "
                                     "fourteen fifteen sixteen"),
                                3.0f, 8.0f, 0.0f),
                          drawing(), drawing(), drawing(), drawing()});
    slow.elements[2].color = Rgb{250, 250, 250};
    slow.camera_drift = false;
    slow.zoom_out_at_end = false;
    slow.end_hold_secs = 1.0f;
    out.push_back({slow, {}});

    // The 9 s voice runs over the next narrated item, whose own clip is held back a further 3 s by
    // its offset. Waiting voices, loud music and a track of only 2 s add their own fixes.
    Project waiting = board({voiced(text("Why do plants grow?"), 9.0f), drawing(), voiced(drawing(), 1.0f, 3.0f),
                             drawing(Reveal::Pop), voiced(drawing(Reveal::Fade), 2.0f)});
    waiting.voice_pacing = VoicePacing::Wait;
    waiting.music = "bed.wav";
    waiting.music_volume = 0.9f;
    out.push_back({waiting, ReviewMedia{2.0f}});

    // Here the voices flow, so the 4.0 s pause on the first item is reported as left over, and the
    // last clip of 20 s runs far past the pictures.
    Project flowing = board({voiced(timed(text("Why do plants grow?"), 0.5f, 1.5f, 4.0f), 1.0f), drawing(),
                             voiced(drawing(Reveal::Pop), 1.0f), drawing(Reveal::Fade),
                             voiced(drawing(), 20.0f, 0.0f)});
    flowing.elements[1].emphasis = Emphasis::Circle;
    out.push_back({flowing, {}});
    return out;
}

// A tool, field or option word as agents write them: snake_case, or a quoted
// option value.
bool names_a_tool_or_field(std::string_view text) {
    // An underscore is enough to spot names such as move_secs or add_text, as plain advice has no
    // use for one. The quoted 'flow' is tested by itself because it has none.
    return text.find('_') != std::string_view::npos || text.find("'flow'") != std::string_view::npos;
}

}  // namespace

TEST(DirectorReview, FixesInTheEditorUseItsOwnWords) {
    std::size_t agent_tool_fixes = 0;
    for (const auto& [project, media] : projects_with_tool_fixes()) {
        const ProductionReview agent = review_project(project, media);
        const ProductionReview editor = review_project(project, media, ReviewReader::Editor);
        // The same findings, the same score: only the words differ.
        EXPECT_EQ(agent.score, editor.score);
        EXPECT_EQ(agent.strengths, editor.strengths);
        // Stops here if the lists differ in length, because the loop reads both at the same index.
        ASSERT_EQ(agent.issues.size(), editor.issues.size());
        for (std::size_t i = 0; i < agent.issues.size(); ++i) {
            const ReviewFinding& a = agent.issues[i];
            const ReviewFinding& e = editor.issues[i];
            EXPECT_EQ(a.severity, e.severity) << a.message;
            EXPECT_EQ(a.item, e.item) << a.message;
            // A suggestion is text for the board itself and not advice on which tool to use, so it
            // is the same for both readers.
            EXPECT_EQ(a.suggestion, e.suggestion) << a.message;
            // Counts the agent's fixes that do use tool words. The editor checks below would pass
            // on boards that raise no such fix, so this number shows that they had something to
            // translate.
            if (names_a_tool_or_field(a.fix)) ++agent_tool_fixes;
            EXPECT_FALSE(names_a_tool_or_field(e.fix)) << e.fix;
            EXPECT_FALSE(names_a_tool_or_field(e.message)) << e.message;
        }
    }
    // Every fix that speaks to agents in tool words was met above.
    EXPECT_GE(agent_tool_fixes, 14u);
}

TEST(DirectorReview, EditorCountsItemsFromOne) {
    Project p = calm_board();
    // Placed at index 2 so the two ways of counting show in the message: the agent reads "Item 2",
    // the editor's reader "Item 3".
    p.elements[2] = text("One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen");
    const ProductionReview agent = review_project(p);
    const ProductionReview editor = review_project(p, {}, ReviewReader::Editor);
    ASSERT_EQ(findings(agent, "Item 2 has 15 words on screen.").size(), 1u);
    ASSERT_EQ(findings(editor, "Item 3 has 15 words on screen.").size(), 1u);
    // Only the words shift by one. The field stays an index into the elements, so code that uses
    // it to find the item works the same for both readers.
    EXPECT_EQ(findings(editor, "Item 3 has 15 words on screen.")[0].item, 2u) << "the index itself stays";
    // The empty board leaves the review early, so its single fix needs the editor's wording on
    // that path as well.
    EXPECT_EQ(review_project(board({}), {}, ReviewReader::Editor).issues.at(0).fix,
              "Add a title with \"✚ Text\", then drawings or a slide from \"Add a snippet…\".");
}
