/*
 * Pins the words that stand for option values, in three separate vocabularies. Stored names are
 * the ones project files hold and match the enumerators by position and spelling; agent words are
 * lower-case names read by the parse functions and written by agent_word; shape words are looser
 * and accept aliases, any case and surrounding space. The last test sends the final variant of
 * many enumerations through a written and reread project. A renamed, added or reordered enumerator
 * therefore has to be matched by an edit here.
 */
#include "model/options.hpp"
#include "model/project_file.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

using namespace ovrane::model;

TEST(Options, StoredNamesKeepDeclaredOrder) {
    EXPECT_EQ(variant_count<Reveal>(), 18u);
    EXPECT_EQ(variant_count<Emphasis>(), 7u);
    EXPECT_EQ(variant_count<Exit>(), 14u);
    EXPECT_EQ(stored_name(Reveal::Carry), "Carry");
    EXPECT_EQ(stored_name(Reveal::Stages), "Stages");
    EXPECT_EQ(stored_name(Exit::SlideOutDownRight), "SlideOutDownRight");
    EXPECT_EQ(stored_name(Pen::BrushPen), "BrushPen");
    EXPECT_EQ(stored_name(HandLook::Photo), "Photo");
    // TowardAnchor stands just before Erase, the last of the 14 exits, so its value is 12 when
    // counting from 0.
    EXPECT_EQ(static_cast<int>(Exit::TowardAnchor), 12);
    EXPECT_EQ(from_stored_name<Sleeve>("Hoodie"), Sleeve::Hoodie);
    // Lookup is case-sensitive, and an unknown name gives an empty optional instead of a fallback
    // variant.
    EXPECT_EQ(from_stored_name<Sleeve>("hoodie"), std::nullopt);
}

// The names project files hold, written out here rather than taken from the
// code: the stored names come from the enumerators themselves, so renaming one
// would otherwise change the file format without a word.
template <class E>
void expect_stored_names(std::initializer_list<std::string_view> names) {
    // Stops here on a count mismatch, because the loop below casts each index to the enumerator.
    // It also catches an enumerator added at the end, whose absence from the list the loop would
    // not notice.
    ASSERT_EQ(variant_count<E>(), names.size());
    std::size_t i = 0;
    for (std::string_view name : names) {
        // The position in the list is the enumerator's value, so swapping two enumerators fails
        // here even though both names still exist.
        EXPECT_EQ(stored_name(static_cast<E>(i)), name);
        EXPECT_EQ(from_stored_name<E>(name), static_cast<E>(i)) << name;
        ++i;
    }
}

TEST(Options, EveryStoredNameAsFilesHoldIt) {
    expect_stored_names<Reveal>({"Draw", "Typewriter", "WordByWord", "Cascade", "Fade", "MoveIn", "SlideDown",
                                 "FromLeft", "FromRight", "ZoomIn", "Pop", "Spin", "Wipe", "Instant", "Stages",
                                 "FromAnchor", "Glide", "Carry"});
    expect_stored_names<Emphasis>({"None", "Pulse", "Wiggle", "Float", "Underline", "Circle", "Highlight"});
    expect_stored_names<Exit>({"Stay", "FadeOut", "ShrinkOut", "SlideOut", "SlideOutRight", "SlideOutUp",
                               "SlideOutDown", "SlideOutUpLeft", "SlideOutUpRight", "SlideOutDownLeft",
                               "SlideOutDownRight", "SlideOutAngle", "TowardAnchor", "Erase"});
    expect_stored_names<Pen>({"Marker", "Pencil", "Chalk", "BrushPen", "None"});
    expect_stored_names<HandLook>({"Classic", "Asset", "Realistic", "Cartoon", "Photo"});
    expect_stored_names<Sleeve>({"BlueShirt", "WhiteShirt", "Suit", "Hoodie", "BareArm"});
    expect_stored_names<CaptionStyle>({"Auto", "Karaoke", "Pop", "Keywords"});
    expect_stored_names<Motion>({"Calm", "Lively", "Bouncy"});
    expect_stored_names<CameraStyle>({"Swoop", "Smooth", "Cut"});
    expect_stored_names<VoicePacing>({"Flow", "Wait"});
    expect_stored_names<BoardTexture>({"Paper", "Clean", "Chalk"});
    expect_stored_names<VideoShape>({"Wide", "Tall", "Square"});
}

TEST(Options, AgentWordsAreExact) {
    struct Case {
        std::string word;
        std::optional<int> pen, look, sleeve, caption, motion, camera, pacing, texture;
    };
    EXPECT_EQ(parse_pen("brush_pen"), Pen::BrushPen);
    // No trimming, case folding or swapping of separators takes place, unlike with parse_shape
    // below.
    for (const char* w : {"Brush_pen", "brush-pen", "brush pen", " marker", "Marker", ""})
        EXPECT_EQ(parse_pen(w), std::nullopt) << w;
    // Pen::None is a real choice, and the optional holds it. An unknown word gives an empty
    // optional, so callers must test for a value and not compare with None.
    EXPECT_EQ(parse_pen("none"), Pen::None);

    // Three looks have an agent word that differs from the stored name: gallery for Asset, shaded
    // for Realistic and custom for Photo. The two vocabularies are not interchangeable, and the
    // loop below shows the stored spellings being refused.
    EXPECT_EQ(parse_hand_look("gallery"), HandLook::Asset);
    EXPECT_EQ(parse_hand_look("shaded"), HandLook::Realistic);
    EXPECT_EQ(parse_hand_look("custom"), HandLook::Photo);
    EXPECT_EQ(parse_hand_look("cartoon"), HandLook::Cartoon);
    for (const char* w : {"asset", "realistic", "photo", "Classic"}) EXPECT_EQ(parse_hand_look(w), std::nullopt) << w;

    EXPECT_EQ(parse_sleeve("bare_arm"), Sleeve::BareArm);
    EXPECT_EQ(parse_sleeve("white_shirt"), Sleeve::WhiteShirt);
    EXPECT_EQ(parse_caption_style("keywords"), CaptionStyle::Keywords);
    EXPECT_EQ(parse_motion("bouncy"), Motion::Bouncy);
    EXPECT_EQ(parse_camera_style("cut"), CameraStyle::Cut);
    EXPECT_EQ(parse_voice_pacing("wait"), VoicePacing::Wait);
    // The whole word has to match; beginning with a known word is not enough.
    EXPECT_EQ(parse_voice_pacing("waiting"), std::nullopt);
    EXPECT_EQ(parse_voice_pacing(""), std::nullopt);
    EXPECT_EQ(parse_board_texture("chalk"), BoardTexture::Chalk);

    // Every variant's agent word parses back to it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(parse_pen(agent_word(static_cast<Pen>(i))), static_cast<Pen>(i));
    // The loop bounds are written out by hand, so a new variant is covered only once its bound is
    // raised.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(parse_hand_look(agent_word(static_cast<HandLook>(i))), static_cast<HandLook>(i));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(parse_sleeve(agent_word(static_cast<Sleeve>(i))), static_cast<Sleeve>(i));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parse_caption_style(agent_word(static_cast<CaptionStyle>(i))), static_cast<CaptionStyle>(i));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(parse_motion(agent_word(static_cast<Motion>(i))), static_cast<Motion>(i));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parse_camera_style(agent_word(static_cast<CameraStyle>(i))), static_cast<CameraStyle>(i));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parse_board_texture(agent_word(static_cast<BoardTexture>(i))), static_cast<BoardTexture>(i));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(parse_shape(agent_word(static_cast<VideoShape>(i))), static_cast<VideoShape>(i));
}

TEST(Options, ShapeWords) {
    // The last entry is wrapped in an em space and a no-break space, so trimming covers Unicode
    // spaces and not just ASCII ones. Ratios must be spelt with a colon: 16:9 is known, 16x9 is
    // not, and neither is the ratio 4:3.
    const std::vector<std::pair<std::string, std::optional<VideoShape>>> cases = {
        {"  Landscape\n", VideoShape::Wide}, {"TIKTOK", VideoShape::Tall},   {"1:1", VideoShape::Square},
        {"16:9", VideoShape::Wide},          {" Portrait ", VideoShape::Tall}, {"shorts", VideoShape::Tall},
        {"instagram", VideoShape::Square},   {"4:3", std::nullopt},           {"16x9", std::nullopt},
        {"wide screen", std::nullopt},       {"", std::nullopt},              {"\xE2\x80\x83wide\xC2\xA0", VideoShape::Wide},
    };
    for (const auto& [word, shape] : cases) EXPECT_EQ(parse_shape(word), shape) << word;
}

TEST(Options, ShapeLists) {
    using Shapes = std::vector<VideoShape>;
    const Shapes all{VideoShape::Wide, VideoShape::Tall, VideoShape::Square};
    // Commas, spaces and plus signs separate words, while a tab does not, so "wide\ttall" is
    // looked up as one word. Repeats are dropped and the order of first mention is kept: "wide
    // wide+square" gives Wide, Square. The word all counts only when it is the whole text, in any
    // case. An error quotes the word with its capitals as typed, and text made of separators alone
    // is treated as empty.
    const std::vector<std::pair<std::string, std::variant<Shapes, std::string>>> cases = {
        {"all", all},
        {"ALL", all},
        {" All ", all},
        {"tall,wide", Shapes{VideoShape::Tall, VideoShape::Wide}},
        {"wide wide+square", Shapes{VideoShape::Wide, VideoShape::Square}},
        {"square, 9:16", Shapes{VideoShape::Square, VideoShape::Tall}},
        {"wide, all", std::string("Unknown shape 'all'. Use wide (16:9), tall (9:16), square (1:1) or all.")},
        {"wide,cinema", std::string("Unknown shape 'cinema'. Use wide (16:9), tall (9:16), square (1:1) or all.")},
        {"wide,Cinema ", std::string("Unknown shape 'Cinema'. Use wide (16:9), tall (9:16), square (1:1) or all.")},
        {"wide\ttall", std::string("Unknown shape 'wide\ttall'. Use wide (16:9), tall (9:16), square (1:1) or all.")},
        {"", std::string("Give a shape: wide, tall, square or all.")},
        {" ,+ , ", std::string("Give a shape: wide, tall, square or all.")},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_shape_list(text), expected) << text;
}

TEST(Options, EveryEnumerationAtItsLastVariantRoundTrips) {
    // The last variant is the one a name table that is one entry short would lose, so each field
    // set here uses it.
    Project p = default_project();
    p.hand = Pen::None;
    p.hand_look = HandLook::Photo;
    p.sleeve = Sleeve::BareArm;
    p.caption_style = CaptionStyle::Keywords;
    p.motion = Motion::Bouncy;
    p.camera_style = CameraStyle::Cut;
    p.voice_pacing = VoicePacing::Wait;
    p.texture = BoardTexture::Chalk;
    p.shape = VideoShape::Square;
    Element e;
    // The default counter is also 1. With no repeated id the reader leaves a stale counter as it
    // is, so the comparison below still holds.
    e.id = 1;
    e.reveal = Reveal::Carry;
    e.emphasis = Emphasis::Highlight;
    e.exit = Exit::Erase;
    p.elements.push_back(e);
    auto back = parse_project_json(write_project_pretty(p));
    ASSERT_TRUE(back.has_value()) << back.error().display();
    EXPECT_TRUE(projects_equal(*back, p));
}
