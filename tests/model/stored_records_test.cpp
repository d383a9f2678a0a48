// The project file's records through one fixture that sets every field of
// every record away from its default: the fixture reads into the members named
// here, one by one, and writes back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/project_file.hpp"
#include "model/project_form.hpp"
#include "support/record_fields.hpp"
#include "support/test_files.hpp"

namespace ovrane::model {
namespace {

using test_support::keys_left_at_default;
using test_support::keys_written_alike;

// The tests compare this text byte for byte with the writer's output and search it for exact key
// spellings, so it has to stay raw file text.
std::string every_field_fixture() {
    return test_support::slurp(std::string(OVRANE_FIXTURES) + "/model/every_field.strovel");
}

// The fixture's values, member by member. Values of one type differ from each
// other within a record, so a key read into a neighbour's member shows.
Project every_field_project() {
    Project p;
    p.format = "strovel/2";
    p.title = "Every field";
    p.click_to_advance = true;
    p.background = {10, 20, 30};
    p.hand = Pen::BrushPen;
    p.skin = {40, 50, 60};
    p.music = "music/theme.mp3";
    p.music_volume = 0.25f;
    p.zoom_out_at_end = false;
    p.end_hold_secs = 3.5f;
    p.next_id = 42;
    p.voice_pacing = VoicePacing::Wait;
    p.camera_style = CameraStyle::Cut;
    p.camera_drift = false;
    p.captions = true;
    p.sfx = true;
    p.sfx_volume = 0.75f;
    p.hand_look = HandLook::Photo;
    p.sleeve = Sleeve::Hoodie;
    p.left_handed = true;
    p.hand_shadow = false;
    // Setting this optional record is what lets its own fields be checked too; the second test
    // stops if it is empty.
    p.hand_photo = HandPhoto{"hands/mine.png", {0.125f, 0.875f}, 1.5f};
    p.hand_asset = "hand-07";
    p.hand_size = 1.25f;
    p.texture = BoardTexture::Chalk;
    p.vignette = false;
    p.shape = VideoShape::Square;
    p.motion = Motion::Bouncy;  // neither a new project's Lively nor a missing key's Calm
    p.punch_in = false;
    p.caption_style = CaptionStyle::Karaoke;
    p.music_bpm = 96.5f;
    p.beat_sync = false;

    // Builds one element whose values follow from its id and a base, so elements differ from each
    // other as well as from the defaults. With id 2 and base 10, scale is 11.5, draw_secs 12.25,
    // pause_secs 10.75 and move_secs 11.125. The fractions are all sums of powers of two, which a
    // float holds exactly, so comparing for equality is sound.
    auto element = [](std::uint64_t id, Kind kind, float base) {
        Element e;
        e.id = id;
        e.kind = std::move(kind);
        e.pos = {base + 100.0f, base + 200.0f};
        e.scale = base + 1.5f;
        e.color = {static_cast<std::uint8_t>(id), 2, 3};
        e.fill = Rgb{250, 200, static_cast<std::uint8_t>(id)};
        // The id doubles as the enumerator's number here and for the emphasis and exit below: ids
        // 1 to 5 give five different values and never 0. An id has to be a valid number in all
        // three enums.
        e.reveal = static_cast<Reveal>(id);
        e.draw_secs = base + 2.25f;
        e.pause_secs = base + 0.75f;
        e.move_secs = base + 1.125f;
        e.camera = Camera{{base + 300.0f, base - 50.5f}, 1.75f};
        e.emphasis = static_cast<Emphasis>(id);
        e.exit = static_cast<Exit>(id);
        e.narration = Narration{"Line " + std::to_string(id), "system", "en-gb", "voice/" + std::to_string(id) + ".wav",
                                base + 4.5f, base + 0.5f};
        e.rotation = base - 12.5f;
        e.exit_angle = base + 270.0f;
        e.anchor = {0.25f, 0.0625f};
        return e;
    };
    Card card;
    card.template_key = "quote";
    card.fields = {{"author", "Ada"}, {"text", "Hello"}};
    card.animate = false;
    card.font = "Serif";
    // One element per kind, with bases 10 apart. A new alternative in Kind needs an element here,
    // or the count at the end of the second test fails.
    p.elements = {
        element(1, DrawingKind{"lightbulb"}, 0.0f),
        element(2, TextKind{"Hello", 48.0f, "Typewriter"}, 10.0f),
        element(3, ImageKind{"images/cat.png", 640.0f, 480.0f}, 20.0f),
        element(4, VectorKind{"vectors/spin.json", 320.0f, 240.0f, 60.0f, 30.0f}, 30.0f),
        element(5, WebKind{card, 800.0f, 450.0f, 90.0f, 25.0f}, 40.0f),
    };
    return p;
}

// The keys whose values differ between two records of one kind.
template <class R>
std::vector<std::string> keys_differing(const R& a, const R& b) {
    std::vector<std::string> keys;
    // The record's own field table drives the loop, so a field added to the table is compared
    // without a change here.
    for (const auto& f : Record<R>::fields)
        if (test_support::field_text(f, a) != test_support::field_text(f, b)) keys.emplace_back(f.rule.key);
    return keys;
}

// Comparing a key list with this empty one, rather than testing for emptiness, makes a failure
// print the offending keys.
const std::vector<std::string> kNone;

TEST(StoredRecords, EveryFieldFixtureReadsIntoItsMembersAndWritesBackByteForByte) {
    const std::string text = every_field_fixture();
    ASSERT_FALSE(text.empty());
    const Project expected = every_field_project();

    auto read = parse_project_json(text);
    ASSERT_TRUE(read.has_value()) << read.error().display();
    EXPECT_EQ(keys_differing(*read, expected), kNone);
    // The loop below indexes both lists by one counter, so unequal sizes have to end the test
    // first.
    ASSERT_EQ(read->elements.size(), expected.elements.size());
    for (std::size_t i = 0; i < expected.elements.size(); ++i)
        EXPECT_EQ(keys_differing(read->elements[i], expected.elements[i]), kNone) << "element " << i;
    EXPECT_TRUE(*read == expected);

    // Holds only while the fixture is laid out exactly as the pretty writer does it, key order and
    // whitespace included.
    EXPECT_EQ(write_project_pretty(*read), text);

    // No stored text exists for the compact form, so it is checked by a round trip: it must read
    // back to the same project and then write the same text again.
    const std::string compact = write_project_compact(*read);
    auto from_compact = parse_project_json(compact);
    ASSERT_TRUE(from_compact.has_value()) << from_compact.error().display();
    EXPECT_TRUE(*from_compact == expected);
    EXPECT_EQ(write_project_compact(*from_compact), compact);
}

TEST(StoredRecords, EveryFieldFixtureLeavesNoFieldAtItsDefaultAndNoTwoAlike) {
    const Project p = every_field_project();
    // A field added to a record and missing here fails this test.
    EXPECT_EQ(keys_left_at_default(p), kNone);
    EXPECT_EQ(keys_written_alike(p), kNone);
    ASSERT_TRUE(p.hand_photo);
    EXPECT_EQ(keys_left_at_default(*p.hand_photo), kNone);
    EXPECT_EQ(keys_written_alike(*p.hand_photo), kNone);

    // One flag per alternative of the variant, set by the index of each element's kind.
    std::vector<bool> kinds_seen(std::variant_size_v<Kind>, false);
    for (const Element& e : p.elements) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(keys_left_at_default(e), kNone);
        EXPECT_EQ(keys_written_alike(e), kNone);
        ASSERT_TRUE(e.camera && e.narration);
        EXPECT_EQ(keys_left_at_default(*e.camera), kNone);
        EXPECT_EQ(keys_written_alike(*e.camera), kNone);
        EXPECT_EQ(keys_left_at_default(*e.narration), kNone);
        EXPECT_EQ(keys_written_alike(*e.narration), kNone);
        kinds_seen[e.kind.index()] = true;
        std::visit(
            [](const auto& kind) {
                EXPECT_EQ(keys_left_at_default(kind), kNone);
                EXPECT_EQ(keys_written_alike(kind), kNone);
                // Only WebKind has a card, so the branch must be discarded at compile time for the
                // other kinds. The card is a record of its own and gets its own checks.
                if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, WebKind>) {
                    EXPECT_EQ(keys_left_at_default(kind.card), kNone);
                    EXPECT_EQ(keys_written_alike(kind.card), kNone);
                }
            },
            e.kind);
    }
    EXPECT_EQ(std::count(kinds_seen.begin(), kinds_seen.end(), false), 0);
}

// Booleans have two values, so the fixture cannot tell two of them apart that
// share a default; each one's key is checked here on its own.
TEST(StoredRecords, EachBooleanKeyReachesItsOwnMember) {
    struct Case {
        // Ties the key in the text to the member it must reach, so one loop can serve all the
        // cases.
        bool Project::*member;
        std::string key;
    };
    const std::vector<Case> cases = {
        {&Project::click_to_advance, "click_to_advance"}, {&Project::zoom_out_at_end, "zoom_out_at_end"},
        {&Project::camera_drift, "camera_drift"},         {&Project::captions, "captions"},
        {&Project::sfx, "sfx"},                           {&Project::left_handed, "left_handed"},
        {&Project::hand_shadow, "hand_shadow"},           {&Project::vignette, "vignette"},
        {&Project::punch_in, "punch_in"},                 {&Project::beat_sync, "beat_sync"},
    };
    const std::string text = every_field_fixture();
    const Project expected = every_field_project();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const bool stored = expected.*c.member;
        // The quotes around the key keep "sfx" from matching "sfx_volume". For click_to_advance,
        // stored as true, the text sought is "click_to_advance": true, and its value is replaced
        // by false.
        const std::string from = "\"" + c.key + "\": " + (stored ? "true" : "false");
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        // Each case starts from a fresh copy, so exactly one key differs from the fixture.
        std::string flipped = text;
        flipped.replace(at, from.size(), "\"" + c.key + "\": " + (stored ? "false" : "true"));
        auto read = parse_project_json(flipped);
        ASSERT_TRUE(read.has_value()) << read.error().display();
        Project want = expected;
        want.*c.member = !stored;
        // Comparing whole projects catches both halves of a mix-up: the key's own member left
        // unflipped, and another member changed in its place.
        EXPECT_TRUE(*read == want);
    }
}

}  // namespace
}  // namespace ovrane::model
