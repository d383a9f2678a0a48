/*
 * Checks what apply_cinematic_preset writes into a project and the lines it returns about it. A
 * test builds a small board with the shared builders, sets the few fields it cares about, runs the
 * preset on it in place, then compares the changed fields and the lines with values worked out by
 * hand. Entrances, times and emphasis depend on where an item stands and on what comes before it,
 * so the boards are laid out to show one rule at one index. The lines come in a fixed order, from
 * motion and camera through look, voice, music and pacing to the ending, and several tests compare
 * the whole list.
 */
#include "director/preset.hpp"
#include "director/director_builders.hpp"
#include "model/timing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ovrane::director;
using namespace ovrane::director::testing;

namespace {

// These three lines are compared as whole strings, numbers included, so a change of wording in the
// preset has to be made here to the letter.
const std::string kCameraLine = "Camera: cinematic swoop moves with a slow push-in on every shot.";
const std::string kLookLine = "Look: hand shadow, board texture and a soft vignette.";
const std::string kWideEnding = "Ending: zoom out to the whole board and hold 2.5 s.";

// The count is the size of the board, not the number of items whose times changed: an empty board
// reports 0, and the five-item voice board reports 5 although one of its pictures has no clip.
std::string paced(std::size_t items) {
    return "Paced " + std::to_string(items) +
           " items for reading (about 3.5 words per second) with varied entrances; fast 0.3 s hook.";
}

// Matching only the start lets a test assert that a kind of line is absent whatever count or time
// would follow it; comparing whole lines would miss "Moved 2" when looking for "Moved 1".
bool has_line(const std::vector<std::string>& lines, std::string_view prefix) {
    for (const std::string& l : lines)
        if (l.starts_with(prefix)) return true;
    return false;
}

// Taken in board order, so one comparison covers the whole run of entrances and a failure prints
// the full sequence.
std::vector<Reveal> reveals(const Project& p) {
    std::vector<Reveal> out;
    for (const Element& e : p.elements) out.push_back(e.reveal);
    return out;
}

}  // namespace

TEST(DirectorPreset, EmptyProjectGetsTheLookAndItsLinesInOrder) {
    Project p = board({});
    // The fields set here start away from the values expected below, so a default that happens to
    // be right cannot hide a setting the preset forgot to write.
    p.camera_style = CameraStyle::Cut;
    p.camera_drift = false;
    p.punch_in = false;
    p.vignette = false;
    p.texture = BoardTexture::Clean;
    p.hand_shadow = false;
    p.zoom_out_at_end = false;
    p.end_hold_secs = 1.0f;
    const std::vector<std::string> lines = apply_cinematic_preset(p, CinematicPreset::Subtle);
    EXPECT_EQ(lines, (std::vector<std::string>{kCameraLine, kLookLine, paced(0), kWideEnding}));
    EXPECT_EQ(p.camera_style, CameraStyle::Swoop);
    EXPECT_TRUE(p.camera_drift);
    EXPECT_TRUE(p.punch_in);
    EXPECT_TRUE(p.vignette);
    EXPECT_EQ(p.texture, BoardTexture::Paper);
    EXPECT_TRUE(p.hand_shadow);
    EXPECT_TRUE(p.zoom_out_at_end);
    EXPECT_EQ(p.end_hold_secs, 2.5f);
    // Captions are switched on only together with a voice, and an empty board has none.
    EXPECT_FALSE(p.captions);

    // A longer hold stays; a phone video keeps its zoom-out choice and holds.
    Project tall = board({}, VideoShape::Tall);
    tall.zoom_out_at_end = false;
    tall.end_hold_secs = 3.0f;
    EXPECT_EQ(apply_cinematic_preset(tall, CinematicPreset::Bold),
              (std::vector<std::string>{kCameraLine, kLookLine, paced(0), "Ending: hold the last shot 2.5 s."}));
    EXPECT_FALSE(tall.zoom_out_at_end);
    EXPECT_EQ(tall.end_hold_secs, 3.0f);
}

TEST(DirectorPreset, MotionOnlyChangesWhenCalm) {
    struct Case {
        Motion before;
        CinematicPreset preset;
        Motion after;
        const char* line;  // or null
    };
    // Only a calm board is changed, and the preset picks how far. A lively board under Bold stays
    // lively, so Bold does not push a motion that was already chosen up to bouncy.
    const Case cases[] = {
        {Motion::Calm, CinematicPreset::Subtle, Motion::Lively, "Motion set to lively."},
        {Motion::Calm, CinematicPreset::Bold, Motion::Bouncy, "Motion set to bouncy."},
        {Motion::Lively, CinematicPreset::Bold, Motion::Lively, nullptr},
        {Motion::Bouncy, CinematicPreset::Subtle, Motion::Bouncy, nullptr},
    };
    for (const Case& c : cases) {
        Project p = board({});
        p.motion = c.before;
        const std::vector<std::string> lines = apply_cinematic_preset(p, c.preset);
        EXPECT_EQ(p.motion, c.after);
        if (c.line) {
            // An assertion rather than an expectation, because the next lines index the first two
            // entries and a shorter list would be read past its end.
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0], c.line);  // before the camera line
            EXPECT_EQ(lines[1], kCameraLine);
        } else {
            EXPECT_FALSE(has_line(lines, "Motion set to"));
        }
    }
}

TEST(DirectorPreset, PenAndTextureFollowTheBoard) {
    const Rgb white{255, 255, 255};
    const Rgb black{0, 0, 0};
    const Rgb navy{30, 40, 60};
    struct Case {
        Rgb board;
        Pen before;
        Pen after;
        BoardTexture texture;
    };
    // Two rules meet here. Without a pen the board decides: marker on white, chalk on black. With
    // a pen only a marker on a dark board is replaced, while pencil and brush pen stay. The navy
    // board shows that dark is judged by the colour's lightness and not by being pure black.
    const Case cases[] = {
        {white, Pen::None, Pen::Marker, BoardTexture::Paper},  {white, Pen::Marker, Pen::Marker, BoardTexture::Paper},
        {white, Pen::Pencil, Pen::Pencil, BoardTexture::Paper}, {black, Pen::None, Pen::Chalk, BoardTexture::Chalk},
        {black, Pen::Marker, Pen::Chalk, BoardTexture::Chalk},  {black, Pen::Pencil, Pen::Pencil, BoardTexture::Chalk},
        {black, Pen::BrushPen, Pen::BrushPen, BoardTexture::Chalk}, {navy, Pen::Marker, Pen::Chalk, BoardTexture::Chalk},
    };
    for (const Case& c : cases) {
        Project p = board({drawing()});
        p.background = c.board;
        p.hand = c.before;
        // Starts clean so that both Paper and Chalk have to be written by the preset.
        p.texture = BoardTexture::Clean;
        apply_cinematic_preset(p, CinematicPreset::Subtle);
        EXPECT_EQ(p.hand, c.after) << int(c.board.r) << " " << int(c.before);
        EXPECT_EQ(p.texture, c.texture) << int(c.board.r);
    }
}

TEST(DirectorPreset, VoiceFlowsOverThePictures) {
    // Pauses over 0.8 s on items with a clip count as waiting. Here they are 0.8, 0.9, 0.9, 2.0
    // and 2.5 s; the first sits on the limit and the last has no clip, so items 1, 2 and 3 make up
    // the three in the report line.
    Project p = board({voiced(timed(picture(), 0.5f, 3.0f, 0.8f), 2.0f), voiced(timed(picture(), 0.5f, 3.0f, 0.9f), 2.0f),
                       voiced(timed(drawing(), 0.5f, 2.0f, 0.9f), 2.0f), voiced(timed(text("Short line"), 0.5f, 1.0f, 2.0f), 2.0f),
                       voiced(timed(picture(), 0.5f, 3.0f, 2.5f), 2.0f, 0.0f, false)});
    p.voice_pacing = VoicePacing::Wait;
    p.music = "bed.wav";
    p.music_volume = 0.6f;
    const std::vector<std::string> lines = apply_cinematic_preset(p, CinematicPreset::Subtle);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         kCameraLine, kLookLine,
                         "Voice flows over the pictures (removed 3 waiting pause(s)); captions on.",
                         "Music lowered under the voice.", paced(5), kWideEnding}));
    EXPECT_EQ(p.voice_pacing, VoicePacing::Flow);
    EXPECT_TRUE(p.captions);
    EXPECT_EQ(p.music_volume, 0.4f);
    EXPECT_EQ(p.elements[0].pause_secs, 0.8f);  // exactly 0.8 stays
    // A waiting pause is cut to 0.6 s, and a picture's pause is not paced again afterwards, so the
    // cut value is what remains.
    EXPECT_EQ(p.elements[1].pause_secs, 0.6f);
    EXPECT_EQ(p.elements[2].pause_secs, 0.6f);  // within a drawing's 0.4-1.2
    EXPECT_EQ(p.elements[3].pause_secs, 0.5f);  // a text's pause is paced anew
    EXPECT_EQ(p.elements[4].pause_secs, 2.5f);  // no clip, no voice

    // Quiet music stays; narration text without a clip is not a voice.
    Project quiet = board({voiced(timed(picture(), 0.5f, 3.0f, 2.0f), 2.0f)});
    quiet.music = "bed.wav";
    // A volume of 0.5 is left as it is, while 0.6 above was brought down to 0.4; the volume is
    // lowered only when it stands out, not set to 0.4 each time.
    quiet.music_volume = 0.5f;
    EXPECT_FALSE(has_line(apply_cinematic_preset(quiet, CinematicPreset::Subtle), "Music lowered"));
    EXPECT_EQ(quiet.music_volume, 0.5f);

    // The same kind of item, but its narration is only text. The fields checked below must keep
    // what they held, since pacing, captions and music level react to a clip and not to written
    // words.
    Project unspoken = board({voiced(timed(picture(), 0.5f, 3.0f, 2.0f), 2.0f, 0.0f, false)});
    unspoken.voice_pacing = VoicePacing::Wait;
    unspoken.music = "bed.wav";
    unspoken.music_volume = 0.9f;
    EXPECT_FALSE(has_line(apply_cinematic_preset(unspoken, CinematicPreset::Subtle), "Voice flows"));
    EXPECT_EQ(unspoken.elements[0].pause_secs, 2.0f);
    EXPECT_EQ(unspoken.voice_pacing, VoicePacing::Wait);
    EXPECT_FALSE(unspoken.captions);
    EXPECT_EQ(unspoken.music_volume, 0.9f);
}

TEST(DirectorPreset, DrawingsAlternateAndBoldPops) {
    const Reveal D = Reveal::Draw, P = Reveal::Pop;
    for (CinematicPreset preset : {CinematicPreset::Subtle, CinematicPreset::Bold}) {
        Project p = board(std::vector<Element>(8, drawing()));
        // The sixth drawing gets its circle before the preset runs, because it is one of the two
        // that Bold would float.
        p.elements[5].emphasis = Emphasis::Circle;
        // One pause below and one above a drawing's range, to show both ends of the clamp: 0.1
        // rises to 0.4 and 3.0 falls to 1.2.
        p.elements[0].pause_secs = 0.1f;
        p.elements[1].pause_secs = 3.0f;
        apply_cinematic_preset(p, preset);
        const bool bold = preset == CinematicPreset::Bold;
        // Subtle pops one drawing after two drawn ones. Bold goes on in pairs, two drawn and two
        // popped, so the same eight items tell the presets apart from the fourth one on.
        EXPECT_EQ(reveals(p), bold ? (std::vector<Reveal>{D, D, P, P, D, D, P, P})
                                   : (std::vector<Reveal>{D, D, P, D, D, P, D, D}));
        for (std::size_t i = 0; i < 8; ++i) {
            // Draw times alternate by position and not by entrance: item 2 pops in both presets
            // and still gets 2.6 s.
            EXPECT_EQ(p.elements[i].draw_secs, i % 2 == 0 ? 2.6f : 2.0f) << i;
            // The first item's move is cut to 0.3 s for the hook that the pacing line reports.
            EXPECT_EQ(p.elements[i].move_secs, i == 0 ? 0.3f : 0.5f) << i;
        }
        EXPECT_EQ(p.elements[0].pause_secs, 0.4f);
        EXPECT_EQ(p.elements[1].pause_secs, 1.2f);
        // Bold floats the third and sixth drawings, unless they have an emphasis already.
        EXPECT_EQ(p.elements[2].emphasis, bold ? Emphasis::Float : Emphasis::None);
        EXPECT_EQ(p.elements[5].emphasis, Emphasis::Circle);
        EXPECT_EQ(p.elements[3].emphasis, Emphasis::None);
    }
}

TEST(DirectorPreset, BoldFloatsADrawingOnlyWhereEveryLaterViewShowsItWhole) {
    // The third drawing floats: its ink (220 square) grows 16 up and down,
    // to y -126..126. Its own camera shows it well inside the safe area; a
    // later item's camera (wide, zoom 1, 1080 high) is moved down until its
    // top edge comes near: the frame less 3 % of it keeps 32.4 units clear.
    struct Case {
        const char* what;
        float later_y;  // the later camera's centre
        Emphasis emphasis;
    };
    // With a half height of 540 the later view's top edge is at later_y - 540. At 390 that is
    // -150: the ink's top at -126 is inside, but the kept edge is -150 + 32.4 = -117.6, so it
    // comes too near. At 500 the edge is -40 and cuts the ink. At 800 it is 260, below the ink's
    // bottom at 126, so nothing of the drawing is seen and floating does no harm.
    const Case cases[] = {
        {"the same view", 0.0f, Emphasis::Float},
        {"shown whole but nearer the edge than the margin", 390.0f, Emphasis::None},
        {"cut by the edge", 500.0f, Emphasis::None},
        {"out of view", 800.0f, Emphasis::Float},
    };
    for (const Case& c : cases) {
        Project p = board({drawing(), drawing(), drawing(), text("Later words")});
        // Both cameras are set by hand, so the cases differ in nothing but the later centre.
        p.elements[2].camera = Camera{{0.0f, 0.0f}, 1.0f};
        p.elements[3].camera = Camera{{0.0f, c.later_y}, 1.0f};
        apply_cinematic_preset(p, CinematicPreset::Bold);
        EXPECT_EQ(p.elements[2].emphasis, c.emphasis) << c.what;
    }
}

TEST(DirectorPreset, TextsArePacedForReading) {
    struct Case {
        const char* words;
        float size;
        std::size_t index;  // where the text stands after a leading drawing (0: first)
        Reveal reveal;
        float draw;
        float pause;
        Emphasis emphasis;
    };
    // Writing takes 0.28 s a word within 0.8 to 3.5 s: ten words give 2.8, three give 0.84, and
    // two would give 0.56 and are raised to 0.8. The pause is the reading time left over, words /
    // 3.5 less the writing, and at least 0.5; for ten words 2.86 - 2.8 leaves almost nothing, so
    // 0.5 holds. A bullet is written word by word even at title size, yet keeps the title's
    // underline.
    const Case cases[] = {
        {"one two three four five six seven eight nine ten", 48.0f, 1, Reveal::Cascade, 2.8f, 0.5f, Emphasis::None},
        {"two words", 48.0f, 2, Reveal::WordByWord, 0.8f, 0.5f, Emphasis::None},
        {"two words", 48.0f, 0, Reveal::Typewriter, 0.8f, 0.5f, Emphasis::Underline},
        {"A big title", 70.0f, 1, Reveal::Typewriter, 0.84f, 0.5f, Emphasis::Underline},
        {"  \u2022 A bullet", 90.0f, 1, Reveal::WordByWord, 0.8f, 0.5f, Emphasis::Underline},
        // 20 words: 5.6 s capped at 3.5, then 20 / 3.5 - 3.5 = 2.21 s.
        {"w w w w w w w w w w w w w w w w w w w w", 48.0f, 1, Reveal::Cascade, 3.5f, 20.0f / 3.5f - 3.5f,
         Emphasis::None},
    };
    for (const Case& c : cases) {
        // The text has to stand at c.index, since a text that opens the board is treated as a
        // title whatever its size. Pictures fill the places before it.
        std::vector<Element> elements(c.index, picture());
        // Start times far from the expected ones, so a case passes only if move, draw and pause
        // were all written anew.
        elements.push_back(timed(text(c.words, c.size), 2.0f, 9.0f, 9.0f));
        Project p = board(elements);
        apply_cinematic_preset(p, CinematicPreset::Subtle);
        const Element& e = p.elements[c.index];
        EXPECT_EQ(e.reveal, c.reveal) << c.words;
        EXPECT_FLOAT_EQ(e.draw_secs, c.draw) << c.words;
        EXPECT_FLOAT_EQ(e.pause_secs, c.pause) << c.words;
        EXPECT_EQ(e.emphasis, c.emphasis) << c.words;
        // The 2.0 s move is cut to 1.0, or to the 0.3 s hook when the text comes first.
        EXPECT_EQ(e.move_secs, c.index == 0 ? 0.3f : 1.0f) << c.words;
    }
}

TEST(DirectorPreset, PicturesAlternateStagesAndCarry) {
    Project p = board({timed(picture(), 0.5f, 1.0f, 0.7f), timed(picture(), 0.5f, 6.0f, 0.7f),
                       timed(picture(), 0.5f, 6.0f, 0.7f), picture()});
    apply_cinematic_preset(p, CinematicPreset::Bold);
    // Pictures take turns between two entrances with times of their own. Painting in stages is
    // held to 3 to 5 s, so 1.0 rises to 3.0 and 6.0 falls to 5.0; a carried picture takes 1.6 s
    // whatever it had.
    EXPECT_EQ(reveals(p), (std::vector<Reveal>{Reveal::Stages, Reveal::Carry, Reveal::Stages, Reveal::Carry}));
    EXPECT_EQ(p.elements[0].draw_secs, 3.0f);
    EXPECT_EQ(p.elements[1].draw_secs, 1.6f);
    EXPECT_EQ(p.elements[2].draw_secs, 5.0f);
    EXPECT_EQ(p.elements[3].draw_secs, 1.6f);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(p.elements[i].pause_secs, 0.7f) << i;  // pauses stay
    EXPECT_EQ(p.elements[3].pause_secs, 0.5f);
    EXPECT_EQ(p.elements[0].emphasis, Emphasis::None);
}

TEST(DirectorPreset, CardsAreTimedByTheirFramesOrClamped) {
    const std::map<std::string, std::string> seven_words{{"title", "Sales by year"}, {"data", "2023 10\n2024 12"}};
    // The last two card arguments are the frame count and the frame rate: 50 frames at 25 a second
    // last 2.0 s. A count of -1 stands for an animation not rendered yet and keeps its time, while
    // a count of 0 makes the card count as a still one.
    Project p = board({card("chart", seven_words, true, 50.0f, 25.0f), timed(card("chart", seven_words), 0.5f, 0.5f, 0.0f),
                       timed(card("quote", {{"quote", "Short"}}), 0.5f, 9.0f, 0.0f),
                       timed(card("stat", seven_words, true, -1.0f, 25.0f), 0.5f, 1.7f, 0.0f),
                       timed(card("timeline", seven_words, true, 0.0f, 25.0f), 0.5f, 2.5f, 0.0f)});
    apply_cinematic_preset(p, CinematicPreset::Subtle);
    EXPECT_EQ(reveals(p),
              (std::vector<Reveal>{Reveal::Instant, Reveal::Draw, Reveal::Wipe, Reveal::Instant, Reveal::Draw}));
    // Animated with frames: its animation's length; not rendered yet: unchanged.
    EXPECT_EQ(p.elements[0].draw_secs, 2.0f);
    EXPECT_EQ(p.elements[3].draw_secs, 1.7f);
    // Still cards: 1.2-3.0.
    EXPECT_EQ(p.elements[1].draw_secs, 1.2f);
    EXPECT_EQ(p.elements[2].draw_secs, 3.0f);
    EXPECT_EQ(p.elements[4].draw_secs, 2.5f);
    // Pause: words / 3.5 - draw / 2, within 0.8-4.0.
    EXPECT_FLOAT_EQ(p.elements[0].pause_secs, 1.0f);
    EXPECT_FLOAT_EQ(p.elements[1].pause_secs, 7.0f / 3.5f - 0.6f);
    // One word less half of 3.0 s would be negative, so the lower limit of 0.8 applies.
    EXPECT_FLOAT_EQ(p.elements[2].pause_secs, 0.8f);
}

TEST(DirectorPreset, GlideIsKeptAndCountsForTheRepeatCheck) {
    Project p = board({drawing(), drawing(Reveal::Glide), drawing(), drawing(), timed(drawing(Reveal::Glide), 3.0f, 1.0f, 1.0f)});
    apply_cinematic_preset(p, CinematicPreset::Subtle);
    // Without the glide the third drawing would pop; the fourth follows Draw, Glide.
    EXPECT_EQ(reveals(p), (std::vector<Reveal>{Reveal::Draw, Reveal::Glide, Reveal::Draw, Reveal::Draw, Reveal::Glide}));
    EXPECT_EQ(p.elements[1].draw_secs, 2.0f);  // still paced as a drawing
    // A glide keeps its entrance but not an overlong move: 3.0 s is cut to 1.0.
    EXPECT_EQ(p.elements[4].move_secs, 1.0f);
}

TEST(DirectorPreset, PhoneOpeningIsReadableEarly) {
    {
        // The first text is the fourth item: nothing is shortened.
        Project p = board({timed(picture(), 0.5f, 4.0f, 0.6f), picture(), picture(), text("Too late")},
                          VideoShape::Tall);
        const std::vector<std::string> lines = apply_cinematic_preset(p, CinematicPreset::Subtle);
        EXPECT_FALSE(has_line(lines, "Phone opening"));
        // The opening picture keeps its full 4.0 s, as only a text among the first three items is
        // worth hurrying for.
        EXPECT_EQ(p.elements[0].draw_secs, 4.0f);
        EXPECT_EQ(p.elements[0].pause_secs, 0.6f);
    }
    {
        // The opening line is the second item: the picture before it is cut short.
        Project p = board({timed(picture(), 0.5f, 3.0f, 0.6f), timed(text("Why it matters to you"), 0.8f, 2.0f, 1.0f)},
                          VideoShape::Square);
        const std::vector<std::string> lines = apply_cinematic_preset(p, CinematicPreset::Subtle);
        EXPECT_EQ(p.elements[0].draw_secs, 1.0f);
        EXPECT_EQ(p.elements[0].pause_secs, 0.2f);
        EXPECT_EQ(p.elements[1].move_secs, 0.3f);
        // Five words would take 5 x 0.28 = 1.4 s to write. With a picture before it the line gets
        // only 1.0 s, so that the two together stay under 3 s.
        EXPECT_EQ(p.elements[1].draw_secs, 1.0f);
        // 0.3 + 1.0 + 0.2 + 0.3 + 1.0
        EXPECT_EQ(lines, (std::vector<std::string>{
                             kCameraLine, kLookLine, paced(2),
                             "Phone opening: the first line is readable by 2.8 s, inside the first 3 seconds.",
                             "Ending: hold the last shot 2.5 s."}));
    }
    {
        // The opening line first: its own entrance at most 1.2 s; lower values stay.
        Project p = board({text("one two three four five six seven"), drawing()}, VideoShape::Tall);
        const std::vector<std::string> lines = apply_cinematic_preset(p, CinematicPreset::Subtle);
        EXPECT_EQ(p.elements[0].move_secs, 0.3f);
        // Seven words at 0.28 s come to 1.96 s, which the phone limit cuts to 1.2; with the 0.3 s
        // move the line is readable at 1.5 s.
        EXPECT_EQ(p.elements[0].draw_secs, 1.2f);
        EXPECT_TRUE(has_line(lines, "Phone opening: the first line is readable by 1.5 s"));
        // Written sooner, it stays on screen as long as seven words take to read.
        EXPECT_GE(p.elements[0].draw_secs + p.elements[0].pause_secs, 7.0f / 3.5f);
        Project small = board({text("Hi")}, VideoShape::Tall);
        apply_cinematic_preset(small, CinematicPreset::Subtle);
        // The 1.2 s is an upper limit and not a fixed time: a single word keeps its 0.8 s.
        EXPECT_EQ(small.elements[0].draw_secs, 0.8f);
    }
}

TEST(DirectorPreset, ItemsMoveOntoTheBeat) {
    // Two short texts at 120 bpm (beat 0.5 s): after pacing the first ends at
    // 0.3 + 0.8 + 0.5 = 1.6 s, so the second draws from 1.6 + its move.
    struct Case {
        float second_move;
        bool moved;
    };
    // With a 0.5 s move the second text draws at 2.1 s, 0.1 s from the beat at 2.0, and is pulled
    // back. With 0.7 s it draws at 2.3 s, 0.2 s from the nearest beat at 2.5, which is too far to
    // shift.
    for (const Case& c : {Case{0.5f, true}, Case{0.7f, false}}) {
        Project p = board({text("Two words"), timed(text("two more"), c.second_move, 1.0f, 1.0f)});
        p.music = "bed.wav";
        p.music_bpm = 120.0f;
        p.music_volume = 0.3f;
        const std::vector<std::string> lines = apply_cinematic_preset(p, CinematicPreset::Subtle);
        ASSERT_GE(lines.size(), 2u);
        if (c.moved) {
            EXPECT_EQ(lines[lines.size() - 2], "Moved 1 item(s) onto the music's beat.");
            // The shift is taken out of the pause of the item before, 0.5 - 0.1, so the text's own
            // move and draw times stay as paced.
            EXPECT_NEAR(p.elements[0].pause_secs, 0.4f, 1e-6f);
            EXPECT_NEAR(element_slots(p.elements)[1].draw_start, 2.0f, 1e-6f);
        } else {
            EXPECT_FALSE(has_line(lines, "Moved"));
            EXPECT_EQ(p.elements[0].pause_secs, 0.5f);
        }
        EXPECT_EQ(lines.back(), kWideEnding);
    }
    // Without beat sync nothing moves.
    Project off = board({text("Two words"), timed(text("two more"), 0.5f, 1.0f, 1.0f)});
    off.music = "bed.wav";
    off.music_bpm = 120.0f;
    // The same two texts that moved above, with only this switch changed.
    off.beat_sync = false;
    EXPECT_FALSE(has_line(apply_cinematic_preset(off, CinematicPreset::Bold), "Moved"));
    EXPECT_EQ(off.elements[0].pause_secs, 0.5f);
}
