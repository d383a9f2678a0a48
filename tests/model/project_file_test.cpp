/*
 * Pins the project file format: the exact bytes written, the forms accepted when reading, and the
 * message and position given for each malformed input. Most tests build one-line JSON from
 * project_with and element_with, change one member, and hand the text to parse_project_json.
 * Failures go through expect_failure, with columns worked out from an anchor in the text by the
 * col_ helpers. Other tests write default_project or rich_project and read the result back. Two
 * tests follow repeated ids: once as a first read, and once against a project already known. The
 * rest cover nesting depth, equality and the canonical form of cards.
 */
#include "model/project_file.hpp"
#include "model/repeated_ids.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace ovrane::model;

namespace {

// A file that cannot be opened gives an empty string and no error, so the caller has to check for
// that. Binary mode keeps line endings as stored, which a byte-for-byte comparison needs.
std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(OVRANE_FIXTURES) + "/model/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The eight required keys, in a form that can be edited per case.
const std::vector<std::pair<std::string, std::string>> kRequired = {
    {"elements", "[]"},        {"background", "[1,2,3]"},       {"hand", "\"Marker\""},
    {"skin", "[4,5,6]"},       {"music_volume", "0.5"},         {"zoom_out_at_end", "true"},
    {"end_hold_secs", "1.5"},  {"next_id", "7"},
};

// A one-line project holding the required keys, with `key` set to `value`
// (appended when it is not a required key; removed when value is empty).
std::string project_with(const std::string& key, const std::string& value) {
    // With both arguments empty, no key matches and nothing is appended, which gives the plain
    // eight-key project used as a baseline. Because everything stays on one line, an error's
    // column is simply a position in the string.
    std::string out = "{";
    bool placed = false;
    bool first = true;
    for (const auto& [k, v] : kRequired) {
        std::string val = v;
        if (k == key) {
            placed = true;
            // Skips before the comma is written and before first is cleared, so removing even the
            // first key, elements, leaves no stray comma.
            if (value.empty()) continue;
            val = value;
        }
        if (!first) out += ",";
        first = false;
        out += "\"" + k + "\":" + val;
    }
    // No check for an empty object is needed: when the key was not placed, none of the eight was
    // dropped, so something always stands before this comma.
    if (!placed && !value.empty()) out += ",\"" + key + "\":" + value;
    out += "}";
    return out;
}

// A one-line element; `extra` members are appended, `drop` keys left out.
std::string element_with(const std::string& extra, const std::vector<std::string>& drop = {}) {
    // Only the keys an element cannot do without are listed. Tests that leave out fill, camera,
    // emphasis and the rest therefore see the values given to missing keys.
    const std::vector<std::pair<std::string, std::string>> base = {
        {"id", "3"},          {"kind", "{\"Drawing\":{\"name\":\"lightbulb\"}}"},
        {"pos", "[10,20]"},   {"scale", "1"},
        {"color", "[0,0,0]"}, {"reveal", "\"Draw\""},
        {"draw_secs", "2"},   {"pause_secs", "0.5"},
        {"move_secs", "1"},
    };
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : base) {
        // A key that a test wants to replace must be dropped here first, or the text would hold it
        // twice and fail as a duplicate field.
        if (std::find(drop.begin(), drop.end(), k) != drop.end()) continue;
        if (!first) out += ",";
        first = false;
        out += "\"" + k + "\":" + v;
    }
    if (!extra.empty()) out += (first ? "" : ",") + extra;
    out += "}";
    return out;
}

std::string project_with_element(const std::string& element) { return project_with("elements", "[" + element + "]"); }

// 1-based column of the first byte of `token` (where a peeked byte fails).
std::size_t col_at(const std::string& text, const std::string& token, bool last = false) {
    // A missing token is recorded as a failure, and the function still returns, because the fatal
    // assertions of GoogleTest cannot be used where a value is returned. The last flag picks the
    // final occurrence, for keys that stand in the text twice.
    std::size_t i = last ? text.rfind(token) : text.find(token);
    EXPECT_NE(i, std::string::npos) << token;
    return i + 1;
}
// Column after the last byte of `token` (where a consumed value fails).
std::size_t col_after(const std::string& text, const std::string& token, bool last = false) {
    // For 12 in {"a":12}, col_at gives 6, this gives 6 + 2 - 1 = 7, the column of the final digit,
    // and col_before gives 5, the column of the colon.
    return col_at(text, token, last) + token.size() - 1;
}
// Column just before `token` (a value that failed before it was consumed).
std::size_t col_before(const std::string& text, const std::string& token, bool last = false) {
    return col_at(text, token, last) - 1;
}

void expect_failure(const std::string& text, const std::string& message, std::size_t line, std::size_t column) {
    auto result = parse_project_json(text);
    // Must be fatal: the lines below read error(), which is there only when parsing failed.
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().message, message) << text;
    EXPECT_EQ(result.error().line, line) << text;
    EXPECT_EQ(result.error().column, column) << text;
}

// Sets each project field to something other than its default, so a field lost in writing or
// reading comes back as the default and breaks the comparison. The title, the counter and several
// floats are also chosen for their awkward spelling in JSON. The five elements cover one kind
// each.
Project rich_project() {
    Project p = default_project();
    p.format = "strovel/9";
    p.title = "Tabs\tquotes\" backslash\\ slash/ caf\xC3\xA9 \x01 bell\x07";
    p.click_to_advance = true;
    p.background = {12, 34, 56};
    p.hand = Pen::None;
    p.skin = {0, 0, 255};
    p.music = "media/song.mp3";
    p.music_volume = 0.35f;
    p.zoom_out_at_end = false;
    p.end_hold_secs = 2e-7f;
    // The largest value a 64-bit counter can hold. A double cannot represent it exactly, so it
    // survives only if integers are written and read as integers.
    p.next_id = 18446744073709551615ull;
    p.voice_pacing = VoicePacing::Wait;
    p.camera_style = CameraStyle::Cut;
    p.camera_drift = false;
    p.captions = true;
    p.sfx = true;
    p.sfx_volume = 1e20f;
    p.hand_look = HandLook::Photo;
    p.sleeve = Sleeve::BareArm;
    p.left_handed = true;
    p.hand_shadow = false;
    p.hand_photo = HandPhoto{"hand.png", {0.25f, 0.75f}, 1.5f};
    p.hand_asset = "hand-03";
    p.hand_size = 0.8f;
    p.texture = BoardTexture::Chalk;
    p.vignette = false;
    p.shape = VideoShape::Square;
    p.motion = Motion::Bouncy;
    p.punch_in = false;
    p.caption_style = CaptionStyle::Keywords;
    p.music_bpm = 123.5f;
    p.beat_sync = false;

    Element a;
    a.id = 1;
    a.kind = DrawingKind{"lightbulb"};
    a.pos = {-960.0f, 540.0f};
    a.scale = 1.25f;
    a.color = {1, 2, 3};
    a.fill = Rgb{250, 200, 0};
    a.reveal = Reveal::Carry;
    a.draw_secs = 2.5f;
    a.pause_secs = 0.0f;
    // Negative zero equals zero when compared, so only the written text can show whether the sign
    // was kept.
    a.move_secs = -0.0f;
    a.camera = Camera{{100.0f, -50.5f}, 1.75f};
    a.emphasis = Emphasis::Highlight;
    a.exit = Exit::Erase;
    a.narration = Narration{"Hello there.", "system", "en", std::string("media/n1.wav"), 1.234f, 0.5f};
    a.rotation = -12.5f;
    a.exit_angle = 270.0f;
    a.anchor = {0.0f, 1.0f};

    // Starts as a full copy of a and then clears the fill, the camera and the narration's audio,
    // so the same optional members are exercised both present and absent.
    Element b = a;
    b.id = 2;
    b.kind = TextKind{"Line one\nline two", 64.0f, "Typewriter"};
    b.fill.reset();
    b.camera.reset();
    b.narration = Narration{"n", "m", "v", std::nullopt, 0.0f, 0.0f};

    Element c = a;
    c.id = 3;
    c.kind = ImageKind{"pics/cat.jpg", 640.0f, 480.0f};
    Element d = a;
    d.id = 4;
    d.kind = VectorKind{"anim.json", 300.0f, 200.0f, 120.0f, 29.97f};
    Element e = a;
    e.id = 5;
    Card card;
    card.template_key = "stat";
    // Given out of order on purpose. The capital Z sorts before the lower-case keys by byte value.
    card.fields = {{"value", "42%"}, {"label", "of viewers"}, {"Z", "upper"}};
    card.animate = false;
    card.font = "Clean";
    e.kind = WebKind{card, 800.0f, 450.0f, 90.0f, 30.0f};
    p.elements = {a, b, c, d, e};
    return p;
}

}  // namespace

TEST(ProjectFile, DefaultProjectPrettyMatchesTheFileByteForByte) {
    std::string expected = read_fixture("default_project.strovel");
    // Without this, a fixture that could not be opened would show up as a puzzling text
    // difference.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(write_project_pretty(default_project()), expected);
}

TEST(ProjectFile, PrettyElementLayout) {
    Project p = default_project();
    // The members not set below show the defaults of a bare Element, which are not those of
    // new_element: here pause_secs and exit_angle are 0, where new_element gives 0.6 and 45.
    Element e;
    e.id = 1;
    e.kind = TextKind{"Hi", 64.0f, "Clean"};
    e.pos = {0.0f, -120.5f};
    e.color = {0, 0, 0};
    e.draw_secs = 1.5f;
    p.elements.push_back(e);
    p.next_id = 2;
    std::string text = write_project_pretty(p);
    const std::string expected_element =
        "  \"elements\": [\n"
        "    {\n"
        "      \"id\": 1,\n"
        "      \"kind\": {\n"
        "        \"Text\": {\n"
        "          \"text\": \"Hi\",\n"
        "          \"size\": 64.0,\n"
        "          \"font\": \"Clean\"\n"
        "        }\n"
        "      },\n"
        "      \"pos\": [\n"
        "        0.0,\n"
        "        -120.5\n"
        "      ],\n"
        "      \"scale\": 1.0,\n"
        "      \"color\": [\n"
        "        0,\n"
        "        0,\n"
        "        0\n"
        "      ],\n"
        "      \"fill\": null,\n"
        "      \"reveal\": \"Draw\",\n"
        "      \"draw_secs\": 1.5,\n"
        "      \"pause_secs\": 0.0,\n"
        "      \"move_secs\": 0.0,\n"
        "      \"camera\": null,\n"
        "      \"emphasis\": \"None\",\n"
        "      \"exit\": \"Stay\",\n"
        "      \"narration\": null,\n"
        "      \"rotation\": 0.0,\n"
        "      \"exit_angle\": 0.0,\n"
        "      \"anchor\": [\n"
        "        0.5,\n"
        "        0.5\n"
        "      ]\n"
        "    }\n"
        "  ],\n";
    // Searching for the block and not comparing the whole text keeps this test apart from the
    // project's other keys. It fixes the key order, the two-space indent, one array entry per
    // line, and null for absent optionals.
    EXPECT_NE(text.find(expected_element), std::string::npos) << text;
    auto back = parse_project_json(text);
    ASSERT_TRUE(back.has_value()) << back.error().display();
    EXPECT_TRUE(projects_equal(*back, p));
}

// A file written by hand or by another program may repeat ids: the later
// items take new ones above every id before anything is keyed by them, and
// the read says which. Without repeats the file reads as stored, however
// stale its counter.
TEST(ProjectFile, RepeatedIdsTakeNewOnesAndTheReadSaysWhich) {
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::vector<std::uint64_t> stored;
        std::uint64_t next_id;
        std::vector<std::uint64_t> ids;
        std::vector<Renumbered> renumbered;
        std::uint64_t next_id_read;
    };
    // Stored ids 1, 2, 1, 2 with a counter of 1: the highest is 2, so the second pair becomes 3
    // and 4 and the counter ends at 5. For 5, 5, 5 the counter of 7 is already clear, so 7 and 8
    // follow. Beside kTop nothing higher exists, so the free id 2 is used. In the last case there
    // is no repeat, and the counter of 1 is left untouched.
    const std::vector<Case> cases = {
        {"two adds on a stale counter, twice", {1, 2, 1, 2}, 1, {1, 2, 3, 4}, {{1, 3}, {2, 4}}, 5},
        {"one id three times", {5, 5, 5}, 7, {5, 7, 8}, {{5, 7}, {5, 8}}, 9},
        {"beside the largest id", {1, kTop, 1}, 2, {1, kTop, 2}, {{1, 2}}, 3},
        {"a stale counter, no repeats", {1, 2}, 1, {1, 2}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string items;
        // The base id is dropped because element_with appends the new one; with both present the
        // element would be refused as a duplicate field.
        for (std::uint64_t id : c.stored)
            items += (items.empty() ? "" : ",") + element_with("\"id\":" + std::to_string(id), {"id"});
        std::string text = project_with("elements", "[" + items + "]");
        // Eleven is the length of "next_id":7 with its quotes. The elements contain no such key,
        // so the first match is the project's own counter.
        text.replace(text.find("\"next_id\":7"), 11, "\"next_id\":" + std::to_string(c.next_id));
        auto read = read_project_text(text);
        ASSERT_TRUE(read) << read.error().display();
        std::vector<std::uint64_t> ids;
        for (const Element& item : read->project.elements) ids.push_back(item.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(read->renumbered, c.renumbered);
        EXPECT_EQ(read->project.next_id, c.next_id_read);
        // parse_project_json renumbers in the same way and differs only in giving no report of it.
        EXPECT_EQ(parse_project_json(text)->elements, read->project.elements);
    }
}

// A file this program read before, read again after another program moved
// or changed items that share an id: each keeps the id it had at the first
// read, wherever it now stands, and only what is new takes a new id.
TEST(ProjectFile, ARereadGivesTwinsTheIdsTheyHadWhereverTheyMoved) {
    // All items share id 7, so only their content and position can tell them apart.
    const auto item = [](const char* text, float x) {
        Element e;
        e.id = 7;
        e.kind = TextKind{text, 40.0f, "Clean"};
        e.pos = {x, 0.0f};
        return e;
    };
    const Element a = item("Alpha", -300.0f);
    const Element b = item("Beta", 300.0f);
    Element a_moved = a;
    a_moved.pos = {-100.0f, 80.0f};
    Element b_retexted = b;
    std::get<TextKind>(b_retexted.kind).text = "Beta, said again";
    const Element g = item("Gamma", 0.0f);
    const auto file_of = [](std::vector<Element> items) {
        Project p = default_project();
        p.next_id = 8;
        p.elements = std::move(items);
        return write_project_pretty(p);
    };
    auto first = read_project_text(file_of({a, b}));
    ASSERT_TRUE(first) << first.error().display();
    // A reference into first, which has to stay alive for as long as the cases use it.
    const Project& known = first->project;
    // File order decides a first read: Alpha stands first and keeps 7, and Beta takes 8 from the
    // counter. The cases below rely on this pairing.
    ASSERT_EQ(known.elements[1].id, 8u);

    struct Case {
        const char* what;
        std::vector<Element> stored;
        std::vector<std::uint64_t> ids;
        std::vector<Renumbered> renumbered;
    };
    // With the order swapped, Beta is recognised and gets 8 back while Alpha keeps 7. When one
    // item was also changed, the unchanged one is matched and the changed one is left with the
    // other's old id. Gamma matches nothing known, so it takes 9 although it stands first in the
    // file. The report follows file order, which puts 7 to 9 before 7 to 8.
    const std::vector<Case> cases = {
        {"as before", {a, b}, {7, 8}, {{7, 8}}},
        {"swapped", {b, a}, {8, 7}, {{7, 8}}},
        {"swapped, and one moved", {b, a_moved}, {8, 7}, {{7, 8}}},
        {"swapped, and one retexted", {b_retexted, a}, {8, 7}, {{7, 8}}},
        {"a third with the same id", {g, b, a}, {9, 8, 7}, {{7, 9}, {7, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads the ids as they stand in the file, repeats included. Renumbering has to wait until
        // the known project can be consulted.
        auto stored = read_stored_project_text(file_of(c.stored));
        ASSERT_TRUE(stored) << stored.error().display();
        // Both projects are passed so that a new id is clear of the ids in either. The file alone
        // holds only 7, and its counter of 8 is the id Beta already has in the known project;
        // Gamma gets 9.
        NewIds ids = new_ids_beside({&*stored, &known});
        const std::vector<Renumbered> given = make_ids_unique(*stored, &known, ids);
        std::vector<std::uint64_t> got;
        for (const Element& e : stored->elements) got.push_back(e.id);
        EXPECT_EQ(got, c.ids);
        EXPECT_EQ(given, c.renumbered);
        for (std::uint64_t id : got) EXPECT_LT(id, stored->next_id);
        // Without what was known, the same bytes read by file order, as any
        // first read does.
        auto plain = read_project_text(file_of(c.stored));
        ASSERT_TRUE(plain);
        // When Beta stands first it gets 7 here and 8 above, which shows that the known project is
        // what makes the difference.
        EXPECT_EQ(plain->project.elements[0].id, 7u);
    }
}

TEST(ProjectFile, CompactAndPrettyRoundTrips) {
    for (const Project& p : {default_project(), rich_project()}) {
        std::string compact = write_project_compact(p);
        // Holds for rich_project too, although one of its texts contains a line break, because a
        // break inside a string is written as an escape.
        EXPECT_EQ(compact.find('\n'), std::string::npos);
        EXPECT_EQ(compact.find(": "), std::string::npos);
        EXPECT_EQ(compact.find(", "), std::string::npos);
        auto back = parse_project_json(compact);
        ASSERT_TRUE(back.has_value()) << back.error().display();
        EXPECT_TRUE(projects_equal(*back, p));
        // Writing again catches what projects_equal forgives, such as a lost sign on negative
        // zero.
        EXPECT_EQ(write_project_compact(*back), compact);

        auto pretty_back = parse_project_json(write_project_pretty(p));
        ASSERT_TRUE(pretty_back.has_value()) << pretty_back.error().display();
        EXPECT_TRUE(projects_equal(*pretty_back, p));
    }
}

TEST(ProjectFile, DefaultCompactHasNoWhitespaceAtAll) {
    std::string compact = write_project_compact(default_project());
    EXPECT_EQ(compact.find_first_of(" \n\t\r"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // the prefix.
    EXPECT_EQ(compact.rfind("{\"format\":\"strovel/1\",\"title\":\"\",\"click_to_advance\":false,\"elements\":[],", 0), 0u);
}

TEST(ProjectFile, StringEscapesAndFloatForms) {
    Project p = rich_project();
    std::string compact = write_project_compact(p);
    EXPECT_NE(compact.find(R"("title":"Tabs\tquotes\" backslash\\ slash/ café \u0001 bell\u0007")"), std::string::npos)
        << compact;
    // Very small and very large floats switch to an exponent, while ordinary ones keep a decimal
    // point, as in 123.5 and -0.0.
    EXPECT_NE(compact.find("\"end_hold_secs\":2e-7"), std::string::npos);
    EXPECT_NE(compact.find("\"sfx_volume\":1e+20"), std::string::npos);
    EXPECT_NE(compact.find("\"next_id\":18446744073709551615"), std::string::npos);
    EXPECT_NE(compact.find("\"move_secs\":-0.0"), std::string::npos);
    EXPECT_NE(compact.find("\"music_bpm\":123.5"), std::string::npos);
}

// JSON has no spelling for infinity or NaN. An absent music_bpm is written as null as well, so an
// infinite tempo cannot be told from no tempo once saved.
TEST(ProjectFile, NonFiniteFloatsAreWrittenAsNull) {
    Project p = default_project();
    p.music_bpm = std::numeric_limits<float>::infinity();
    p.hand_size = std::numeric_limits<float>::quiet_NaN();
    std::string compact = write_project_compact(p);
    EXPECT_NE(compact.find("\"music_bpm\":null"), std::string::npos);
    EXPECT_NE(compact.find("\"hand_size\":null"), std::string::npos);
}

TEST(ProjectFile, RequiredKeysOnlyReadWithMissingKeyValues) {
    auto p = parse_project_json(project_with("", ""));
    ASSERT_TRUE(p.has_value()) << p.error().display();
    // Starting from the defaults works because the keys left out take the same values as a new
    // project has, apart from motion below.
    Project expected = default_project();
    expected.background = {1, 2, 3};
    expected.skin = {4, 5, 6};
    expected.music_volume = 0.5f;
    expected.end_hold_secs = 1.5f;
    expected.next_id = 7;
    expected.motion = Motion::Calm;  // a file without the key is calm, a new project lively
    EXPECT_TRUE(projects_equal(*p, expected));
    EXPECT_EQ(p->format, "strovel/1");
}

TEST(ProjectFile, AcceptedForms) {
    struct Case {
        std::string text;
        std::function<void(const Project&)> check;
    };
    // These inputs differ from what the writer produces and still have to be read: an integer
    // where a float is stored, a variant as an object with a null value, a struct as an array,
    // unknown keys with nested values, and an emoji given as a surrogate pair. Each case carries
    // its own check.
    const std::vector<Case> cases = {
        {project_with("music", "null"), [](const Project& p) { EXPECT_FALSE(p.music); }},
        {project_with("music_bpm", "120"),
         [](const Project& p) {
             ASSERT_TRUE(p.music_bpm);
             EXPECT_EQ(*p.music_bpm, 120.0f);
             // The integer 120 was read into a float, so saving writes it with a decimal point.
             EXPECT_NE(write_project_compact(p).find("\"music_bpm\":120.0"), std::string::npos);
         }},
        {project_with("format", "\"strovel/7\""),
         [](const Project& p) {
             // The format text is kept as read and written back, not replaced by the current one.
             EXPECT_EQ(p.format, "strovel/7");
             EXPECT_NE(write_project_pretty(p).find("\"format\": \"strovel/7\""), std::string::npos);
         }},
        {project_with("texture", "{\"Chalk\":null}"), [](const Project& p) { EXPECT_EQ(p.texture, BoardTexture::Chalk); }},
        {project_with("texture", "{ \"Clean\" : null }"), [](const Project& p) { EXPECT_EQ(p.texture, BoardTexture::Clean); }},
        {project_with("note", "{\"deep\":[1,2,{\"x\":[true,false,null,\"s\\u00e9\"]}],\"n\":-1.5e-3}"),
         [](const Project& p) { EXPECT_TRUE(projects_equal(p, *parse_project_json(project_with("", "")))); }},
        {project_with("", "") + " \t\r\n ", [](const Project& p) { EXPECT_EQ(p.next_id, 7u); }},
        {project_with("title", "\"\\ud83d\\ude00 \\u00e9\\/\\b\"") ,
         [](const Project& p) { EXPECT_EQ(p.title, "\xF0\x9F\x98\x80 \xC3\xA9/\b"); }},
        {project_with("hand_photo", "[\"h.png\",[0.5,0.25],2]"),
         [](const Project& p) {
             ASSERT_TRUE(p.hand_photo);
             EXPECT_TRUE(hand_photos_equal(*p.hand_photo, HandPhoto{"h.png", {0.5f, 0.25f}, 2.0f}));
         }},
        // Two elements sharing an id are read, the second under a new id.
        {project_with("elements", "[" + element_with("") + "," + element_with("") + "]"),
         [](const Project& p) {
             ASSERT_EQ(p.elements.size(), 2u);
             // The counter in project_with is 7, which is above the shared id 3, so the second
             // element takes 7.
             EXPECT_EQ(p.elements[0].id, 3u);
             EXPECT_EQ(p.elements[1].id, 7u);
         }},
    };
    for (const auto& c : cases) {
        auto p = parse_project_json(c.text);
        ASSERT_TRUE(p.has_value()) << c.text << "\n" << p.error().display();
        c.check(*p);
    }
}

TEST(ProjectFile, ArrayForm) {
    // The first three fields default, "elements" does not.
    expect_failure("[]", "invalid length 3, expected struct Project with 33 elements", 1, 2);
    // Five values end at the background, and the sixth, hand, has no default. The error stands at
    // the closing bracket, where the missing value is noticed.
    std::string five = "[\"strovel/1\",\"t\",false,[],[1,2,3]]";
    expect_failure(five, "invalid length 5, expected struct Project with 33 elements", 1, five.size());
    // Up to next_id is enough; the rest take their missing-key values.
    std::string twelve = "[\"f\",\"t\",true,[],[1,2,3],\"Chalk\",[4,5,6],null,0.5,true,2,9]";
    auto p = parse_project_json(twelve);
    ASSERT_TRUE(p.has_value()) << p.error().display();
    EXPECT_EQ(p->hand, Pen::Chalk);
    EXPECT_EQ(p->next_id, 9u);
    EXPECT_EQ(p->motion, Motion::Calm);
    EXPECT_TRUE(p->click_to_advance);
    // Music must be present (null allowed) in the array form.
    std::string seven = "[\"f\",\"t\",true,[],[1,2,3],\"Chalk\",[4,5,6]]";
    // The eighth place belongs to music. In an object the key can simply be left out, but in an
    // array each place up to next_id has to be filled.
    expect_failure(seven, "invalid length 7, expected struct Project with 33 elements", 1, seven.size());
    // A thirty-fourth value is too many.
    std::string full = write_project_compact(default_project());
    auto all = parse_project_json(full);
    ASSERT_TRUE(all.has_value());
    // The closing bracket is left off so that three endings can follow: a plain close, an extra
    // value, and a dangling comma.
    std::string values = "[\"strovel/1\",\"\",false,[],[255,255,255],\"Marker\",[240,200,170],null,0.6,true,2.0,1,"
                         "\"Flow\",\"Swoop\",true,false,false,0.5,\"Asset\",\"BlueShirt\",false,true,null,\"\",1.0,"
                         "\"Paper\",true,\"Wide\",\"Lively\",true,\"Auto\",null,true";
    auto exact = parse_project_json(values + "]");
    ASSERT_TRUE(exact.has_value()) << exact.error().display();
    EXPECT_TRUE(projects_equal(*exact, default_project()));
    // The column is that of the digit 5, one past the comma that col_at finds.
    std::string extra = values + ",5]";
    expect_failure(extra, "trailing characters", 1, col_at(extra, ",5]") + 1);
    expect_failure(values + ",]", "trailing comma", 1, values.size() + 2);
}

TEST(ProjectFile, MalformedProjectsFailWithPlacedMessages) {
    struct Case {
        std::string text;
        std::string message;
        std::size_t column;
        std::size_t line = 1;
    };
    std::vector<Case> cases;
    auto add = [&](std::string text, std::string message, std::size_t column, std::size_t line = 1) {
        cases.push_back({std::move(text), std::move(message), column, line});
    };

    add("", "EOF while parsing a value", 0);
    add("   ", "EOF while parsing a value", 3);
    add("\n\n", "EOF while parsing a value", 0, 3);
    add("x", "expected value", 1);
    add("\"abc\"", "invalid type: string \"abc\", expected struct Project", 5);
    add("42", "invalid type: integer `42`, expected struct Project", 2);
    add("{}", "missing field `elements`", 2);
    add("{\n}", "missing field `elements`", 1, 2);
    {
        std::string t = project_with("next_id", "");
        // A missing field is noticed only once the object closes, so the column is that of the
        // final brace.
        add(t, "missing field `next_id`", t.size());
    }
    {
        std::string t = project_with("title", "\"a\"");
        t.insert(t.size() - 1, ",\"title\":\"a\"");
        // Reported as soon as the second key has been read, before its value, so equal values make
        // no difference.
        add(t, "duplicate field `title`", col_after(t, "\"title\"", true));
    }
    {
        std::string t = project_with("", "") + "x";
        add(t, "trailing characters", t.size());
    }
    {
        std::string t = project_with("", "") + " {}";
        add(t, "trailing characters", t.size() - 1);
    }
    // The anchor marks the spot in the finished text, and where tells how the position relates to
    // it: before for a value refused unread, at for a byte that was only looked at, after for a
    // value that was read and then refused.
    auto value_case = [&](const std::string& key, const std::string& value, const std::string& message,
                          const std::string& anchor, int where) {
        std::string t = project_with(key, value);
        std::size_t col = where < 0 ? col_before(t, anchor) : where == 0 ? col_at(t, anchor) : col_after(t, anchor);
        add(t, message, col);
    };
    const int before = -1, at = 0, after = 1;
    value_case("background", "[255,255]", "invalid length 2, expected an array of length 3", "[255,255]", after);
    value_case("background", "[255,255,256]", "invalid value: integer `256`, expected u8", "256", after);
    value_case("background", "[255,0,0,0]", "trailing characters", "0]", at);
    value_case("background", "[255,0,0,]", "trailing comma", ",]", after);
    value_case("background", "[-1,0,0]", "invalid value: integer `-1`, expected u8", "-1", after);
    value_case("background", "[1.5,0,0]", "invalid type: floating point `1.5`, expected u8", "1.5", after);
    value_case("background", "\"red\"", "invalid type: string \"red\", expected an array of length 3", "\"red\"", after);
    // A wrong container is refused at its opening bracket without being read, so the column is
    // still that of the byte before it.
    value_case("background", "{}", "invalid type: map, expected an array of length 3", "{}", before);
    value_case("hand", "\"marker\"",
               "unknown variant `marker`, expected one of `Marker`, `Pencil`, `Chalk`, `BrushPen`, `None`",
               "\"marker\"", after);
    // With two variants the message joins them with "or"; with more, as for hand above, it lists
    // them after "one of".
    value_case("voice_pacing", "\"Slow\"", "unknown variant `Slow`, expected `Flow` or `Wait`", "\"Slow\"", after);
    value_case("texture", "{\"Chalk\":1}", "invalid type: integer `1`, expected unit", "{\"Chalk\":1", after);
    // The variant object may hold one entry only. The reader looks for its closing brace, finds a
    // comma, and stops at the last byte of null.
    value_case("texture", "{\"Chalk\":null,\"Paper\":null}", "expected value", ",\"Paper", before);
    value_case("texture", "{1:null}", "invalid type: integer `1`, expected variant identifier", "{1", after);
    value_case("texture", "null", "expected value", "null", at);
    value_case("texture", "7", "expected value", "7}", at);
    value_case("next_id", "-1", "invalid value: integer `-1`, expected u64", "-1", after);
    value_case("next_id", "1.0", "invalid type: floating point `1.0`, expected u64", "1.0", after);
    // An integer has no negative zero, so -0 is read as a floating point number and then refused
    // for a whole-number field.
    value_case("next_id", "-0", "invalid type: floating point `-0.0`, expected u64", "-0", after);
    // One more than the largest u64. It no longer fits an integer, so it is read as floating
    // point, and the message shows the rounded value.
    value_case("next_id", "18446744073709551616",
               "invalid type: floating point `1.8446744073709552e19`, expected u64", "18446744073709551616", after);
    // Two different limits: 1e39 is a valid double but lies above the largest float, about 3.4e38,
    // so the field refuses it. 1e400 does not fit a double either, so it already fails as a
    // number.
    value_case("music_volume", "1e39", "invalid value: floating point `1e39`, expected f32", "1e39", after);
    value_case("music_volume", "-3.5e38", "invalid value: floating point `-3.5e38`, expected f32", "-3.5e38", after);
    value_case("music_volume", "1e400", "number out of range", "1e400", after);
    value_case("music_volume", "null", "invalid type: null, expected f32", "null", after);
    value_case("music_volume", "\"0.5\"", "invalid type: string \"0.5\", expected f32", "\"0.5\"", after);
    // A leading zero must stand alone, so the digit behind it is the byte that fails.
    value_case("music_volume", "01", "invalid number", "1,\"zoom", at);
    value_case("music_volume", "-", "invalid number", "-,", after);
    value_case("music_volume", "1.", "invalid number", "1.,", after);
    value_case("music_volume", "1e", "invalid number", "1e,", after);
    value_case("zoom_out_at_end", "1", "invalid type: integer `1`, expected a boolean", ":1", after);
    value_case("zoom_out_at_end", "tru", "expected ident", "tru,", after);
    // The colon is part of the anchor because a bare 5 already stands earlier in the line, in
    // skin.
    value_case("title", "5", "invalid type: integer `5`, expected a string", ":5", after);
    value_case("title", "\"a\\qb\"", "invalid escape", "\\q", after);
    // The first half of a surrogate pair needs a second escape right behind it. The closing quote
    // stands there instead, and its column is the one reported.
    value_case("title", "\"\\ud800\"", "unexpected end of hex escape", "\\ud800\"", after);
    value_case("title", "\"\\udc00\"", "lone leading surrogate in hex escape", "\\udc00", after);
    value_case("title", "\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", "\x01", after);
    // The bytes are checked as UTF-8 only after the whole string has been read, so the column is
    // that of the closing quote and not of the bad byte.
    value_case("title", "\"\xff\"", "invalid unicode code point", "\xff\"", after);
    value_case("title", "[\"tab\\there\"]", "invalid type: sequence, expected a string", "[\"tab", before);
    value_case("elements", "{}", "invalid type: map, expected a sequence", "{}", before);
    value_case("elements", "[" + element_with("") + ",]", "trailing comma", ",]", after);
    value_case("music", "5", "invalid type: integer `5`, expected a string", ":5", after);
    value_case("music", "nul", "expected ident", "nul}", after);
    value_case("music_bpm", "false", "invalid type: boolean `false`, expected f32", "false", after);
    value_case("hand_photo", "5", "invalid type: integer `5`, expected struct HandPhoto", ":5", after);
    value_case("hand_photo", "{\"path\":\"p\",\"tip\":[0,0]}", "missing field `scale`", "[0,0]}", after);
    value_case("hand_photo", "[\"p\",[0,0]]", "invalid length 2, expected struct HandPhoto with 3 elements",
               "[0,0]]", after);
    // Unknown keys are read for syntax only.
    value_case("zzz", "[1,}", "expected value", ",}", after);
    // Skipping a value still checks its syntax: colons, commas and escapes inside an unknown key
    // can fail the whole file.
    value_case("zzz", "{\"a\" 1}", "expected `:`", "1}}", at);
    value_case("zzz", "\"a\\x\"", "invalid escape", "\\x", after);
    // Object syntax.
    add("{\"title\":\"a\"", "EOF while parsing an object", 12);
    add("{\"title\" \"a\"}", "expected `:`", 10);
    add("{\"title\":\"a\" \"b\"}", "expected `,` or `}`", 14);
    // The comma is in column 13, but only the brace in column 14 shows that no key follows it.
    add("{\"title\":\"a\",}", "trailing comma", 14);
    add("{5:1}", "key must be a string", 2);
    add("{\"title\":", "EOF while parsing a value", 9);
    add("{\"title\":\"abc", "EOF while parsing a string", 13);
    // The column starts again on the second line: two spaces, the quoted key, the colon, a space
    // and the quoted value make 15.
    add("{\"title\":\"a\",\n  \"hand\": \"pen\"}", "unknown variant `pen`, expected one of `Marker`, `Pencil`, `Chalk`, `BrushPen`, `None`", 15, 2);

    for (const auto& c : cases) expect_failure(c.text, c.message, c.line, c.column);
}

TEST(ProjectFile, MalformedElementsFailWithPlacedMessages) {
    struct Case {
        std::string element;
        std::string message;
        std::string anchor;
        int where;  // -1 before, 0 at, 1 after the anchor
    };
    // Members inserted at index 1 land just behind the opening brace, so each carries its own
    // trailing comma. When several keys are missing, as with id and kind, the first in declared
    // order is named. In array form an element needs 11 values, up to and including camera, and
    // accepts 17: ten are too few, and an eighteenth is reported as trailing characters.
    const std::vector<Case> cases = {
        {element_with("", {"reveal"}), "missing field `reveal`", "\"move_secs\":1}", 1},
        {element_with("", {"id", "kind"}), "missing field `id`", "\"move_secs\":1}", 1},
        {element_with("\"id\":4"), "duplicate field `id`", "\"id\":4", 0},  // placed after the key
        {element_with("", {"kind"}) .insert(1, "\"kind\":\"Text\",") , "invalid type: unit variant, expected struct variant", "\"Text\"", 1},
        {element_with("", {"kind"}).insert(1, "\"kind\":{\"Sound\":{}},"),
         "unknown variant `Sound`, expected one of `Drawing`, `Text`, `Image`, `Vector`, `Web`", "\"Sound\"", 1},
        {element_with("", {"kind"}).insert(1, "\"kind\":\"Sound\","),
         "unknown variant `Sound`, expected one of `Drawing`, `Text`, `Image`, `Vector`, `Web`", "\"Sound\"", 1},
        {element_with("", {"kind"}).insert(1, "\"kind\":{\"Text\":{\"text\":\"Hi\",\"size\":64}},"),
         "missing field `font`", "64}", 1},
        {element_with("", {"kind"}).insert(1, "\"kind\":{},"), "expected value", "},\"id", 0},
        {element_with("", {"kind"}).insert(1, "\"kind\":5,"), "expected value", "5,", 0},
        {element_with("", {"kind"}).insert(1, "\"kind\":{\"Text\":[\"Hi\",64,\"\"],\"x\":1},"), "expected value",
         ",\"x\"", -1},
        {element_with("", {"kind"}).insert(1, "\"kind\":{\"Text\":[\"Hi\",64]},"),
         "invalid length 2, expected struct variant Kind::Text with 3 elements", "64]", 1},
        {element_with("", {"kind"}).insert(1, "\"kind\":{\"Drawing\":7},"),
         "invalid type: integer `7`, expected struct variant Kind::Drawing", "7}", 0},
        {element_with("\"rotation\":null"), "invalid type: null, expected f32", "null", 1},
        {element_with("", {"reveal"}).insert(1, "\"reveal\":\"pop\","),
         "unknown variant `pop`, expected one of `Draw`, `Typewriter`, `WordByWord`, `Cascade`, `Fade`, `MoveIn`, "
         "`SlideDown`, `FromLeft`, `FromRight`, `ZoomIn`, `Pop`, `Spin`, `Wipe`, `Instant`, `Stages`, `FromAnchor`, "
         "`Glide`, `Carry`",
         "\"pop\"", 1},
        {element_with("", {"reveal"}).insert(1, "\"reveal\":null,"), "expected value", "null", 0},
        {element_with("\"exit\":\"Vanish\""),
         "unknown variant `Vanish`, expected one of `Stay`, `FadeOut`, `ShrinkOut`, `SlideOut`, `SlideOutRight`, "
         "`SlideOutUp`, `SlideOutDown`, `SlideOutUpLeft`, `SlideOutUpRight`, `SlideOutDownLeft`, "
         "`SlideOutDownRight`, `SlideOutAngle`, `TowardAnchor`, `Erase`",
         "\"Vanish\"", 1},
        {element_with("\"fill\":[255,0]"), "invalid length 2, expected an array of length 3", "[255,0]", 1},
        {element_with("", {"id"}).insert(1, "\"id\":1.0,"), "invalid type: floating point `1.0`, expected u64", "1.0", 1},
        {element_with("", {"pos"}).insert(1, "\"pos\":[1],"), "invalid length 1, expected an array of length 2", "[1]", 1},
        {element_with("", {"pos"}).insert(1, "\"pos\":[1,2,3],"), "trailing characters", "3]", 0},
        {element_with("\"camera\":{\"zoom\":1.5}"), "missing field `center`", "1.5}", 1},
        {element_with("\"camera\":5"), "invalid type: integer `5`, expected struct Camera", "\"camera\":5", 1},
        {element_with("\"narration\":{\"text\":\"a\",\"model\":\"m\",\"voice\":\"v\"}"), "missing field `secs`",
         "\"v\"}", 1},
        {element_with("\"narration\":[\"a\",\"m\",\"v\",null]"),
         "invalid length 4, expected struct Narration with 6 elements", "null]", 1},
        {element_with("", {"kind"}).insert(1, "\"kind\":{\"Web\":{\"card\":{\"fields\":{}},\"w\":1,\"h\":1,\"frames\":0,\"fps\":0}},"),
         "missing field `template`", "{}}", 1},
        {element_with("", {"kind"}).insert(1, "\"kind\":{\"Web\":{\"card\":{\"template\":\"t\",\"fields\":{\"a\":1}},\"w\":1,\"h\":1,\"frames\":0,\"fps\":0}},"),
         "invalid type: integer `1`, expected a string", "\"a\":1", 1},
        {element_with("", {"kind"}).insert(1, "\"kind\":{\"Web\":{\"card\":{\"template\":\"t\",\"fields\":[]},\"w\":1,\"h\":1,\"frames\":0,\"fps\":0}},"),
         "invalid type: sequence, expected a map", "[]}", -1},
        {"[3,{\"Drawing\":[\"x\"]},[0,0],1,[0,0,0],null,\"Draw\",1,1,1]",
         "invalid length 10, expected struct Element with 17 elements", "1,1,1]", 1},
        {"[3,{\"Drawing\":[\"x\"]},[0,0],1,[0,0,0],null,\"Draw\",1,1,1,null,\"None\",\"Stay\",null,0,0,[0.5,0.5],9]",
         "trailing characters", "9]", 0},
        {"[3,\"Text\",[0,0],1,[0,0,0],null,\"Draw\",1,1,1,null]", "invalid type: unit variant, expected struct variant",
         "[0,0]", -1},
        {"\"element\"", "invalid type: string \"element\", expected struct Element", "\"element\"", 1},
    };
    for (const auto& c : cases) {
        std::string text = project_with_element(c.element);
        std::size_t col = c.where < 0 ? col_before(text, c.anchor) : c.where == 0 ? col_at(text, c.anchor) : col_after(text, c.anchor);
        // The duplicate case anchors on "id":4, which is unique, but the error comes right after
        // the key. The column is therefore taken from the end of the last "id".
        if (c.where == 0 && c.message.rfind("duplicate", 0) == 0) col = col_after(text, "\"id\"", true);
        expect_failure(text, c.message, 1, col);
    }
}

TEST(ProjectFile, ElementDefaultsAndForms) {
    auto read_one = [](const std::string& element) {
        auto p = parse_project_json(project_with_element(element));
        EXPECT_TRUE(p.has_value()) << element << "\n" << (p ? "" : p.error().display());
        // On failure an empty Element is returned, so the checks that follow report mismatches and
        // do not read a missing result.
        return p ? p->elements.at(0) : Element{};
    };
    Element e = read_one(element_with(""));
    EXPECT_EQ(e.id, 3u);
    EXPECT_EQ(std::get<DrawingKind>(e.kind).name, "lightbulb");
    EXPECT_FALSE(e.fill);
    EXPECT_FALSE(e.camera);
    EXPECT_EQ(e.emphasis, Emphasis::None);
    EXPECT_EQ(e.exit, Exit::Stay);
    EXPECT_FALSE(e.narration);
    EXPECT_EQ(e.rotation, 0.0f);
    EXPECT_EQ(e.exit_angle, 0.0f);
    EXPECT_EQ(e.anchor, (Pair{0.5f, 0.5f}));
    EXPECT_EQ(e.scale, 1.0f);

    // Keys in reverse order read the same; an unknown key is dropped on the next save.
    std::string reversed = "{\"move_secs\":1,\"pause_secs\":0.5,\"draw_secs\":2,\"reveal\":\"Draw\",\"color\":[0,0,0],"
                           "\"scale\":1,\"pos\":[10,20],\"note\":{\"a\":[1,{\"b\":2}]},"
                           "\"kind\":{\"Drawing\":{\"name\":\"lightbulb\"}},\"id\":3}";
    Element r = read_one(reversed);
    // Compares all members at once, and also shows that the unknown note leaves no trace in the
    // element.
    EXPECT_EQ(r, e);
    auto saved = write_project_compact(*parse_project_json(project_with_element(reversed)));
    EXPECT_EQ(saved.find("note"), std::string::npos);

    EXPECT_EQ(read_one(element_with("\"fill\":null")).fill, std::nullopt);
    EXPECT_EQ(read_one(element_with("\"reveal\":{\"Pop\":null}", {"reveal"})).reveal, Reveal::Pop);
    // A variant's members can be given as an array in declared order: text, size, font.
    Element t = read_one(element_with("\"kind\":{\"Text\":[\"Hi\",64,\"\"]}", {"kind"}));
    EXPECT_EQ(std::get<TextKind>(t.kind), (TextKind{"Hi", 64.0f, ""}));

    // A card needs only its template. Missing fields give an empty map, a missing animate gives
    // true, and a missing font gives an empty string.
    Element card = read_one(element_with(
        "\"kind\":{\"Web\":{\"card\":{\"template\":\"stat\"},\"w\":800,\"h\":450,\"frames\":0,\"fps\":30}}", {"kind"}));
    const Card& c = std::get<WebKind>(card.kind).card;
    EXPECT_EQ(c.template_key, "stat");
    EXPECT_TRUE(c.fields.empty());
    EXPECT_TRUE(c.animate);
    EXPECT_EQ(c.font, "");

    // The key b appears twice inside a map, where the later value replaces the earlier one, so b
    // ends as 3. A repeated struct key such as id is an error instead.
    Element sorted = read_one(element_with(
        "\"kind\":{\"Web\":{\"card\":{\"template\":\"t\",\"fields\":{\"b\":\"2\",\"a\":\"1\",\"b\":\"3\"}},\"w\":1,\"h\":1,"
        "\"frames\":0,\"fps\":0}}",
        {"kind"}));
    EXPECT_EQ(write_card_json(std::get<WebKind>(sorted.kind).card),
              "{\"template\":\"t\",\"fields\":{\"a\":\"1\",\"b\":\"3\"},\"animate\":true,\"font\":\"\"}");

    // Audio and offset can be left out of the object; secs cannot.
    Element n = read_one(element_with("\"narration\":{\"text\":\"a\",\"model\":\"m\",\"voice\":\"v\",\"secs\":2}"));
    ASSERT_TRUE(n.narration);
    EXPECT_FALSE(n.narration->audio);
    EXPECT_EQ(n.narration->offset, 0.0f);
    EXPECT_EQ(n.narration->secs, 2.0f);
    // The array form needs five values. Audio has to hold its place as null so that 1.5 lands in
    // secs, and the sixth, offset, falls back to 0.
    Element na = read_one(element_with("\"narration\":[\"a\",\"m\",\"v\",null,1.5]"));
    ASSERT_TRUE(na.narration);
    EXPECT_EQ(na.narration->secs, 1.5f);
    EXPECT_EQ(na.narration->offset, 0.0f);

    // Eleven values end at camera, the last one without a default, so emphasis, exit, narration,
    // rotation, exit_angle and anchor all take their missing-key values.
    Element arr = read_one("[3,{\"Drawing\":[\"x\"]},[0,0],2,[0,0,0],null,\"Draw\",1,1,1,null]");
    EXPECT_EQ(arr.scale, 2.0f);
    EXPECT_EQ(arr.anchor, (Pair{0.5f, 0.5f}));
    EXPECT_EQ(arr.exit, Exit::Stay);
}

TEST(ProjectFile, UnknownKeysNestedVeryDeepAreSkipped) {
    const int depth = 100000;
    std::string deep;
    // Each level costs at most six bytes: five to open an object with its key, and one to close
    // it.
    deep.reserve(depth * 6);
    for (int i = 0; i < depth; ++i) deep += (i % 2) ? "{\"k\":" : "[";
    deep += "0";
    // Runs backwards so that each closing bracket matches the kind opened at its level, odd levels
    // being objects and even ones arrays.
    for (int i = depth - 1; i >= 0; --i) deep += (i % 2) ? "}" : "]";
    auto p = parse_project_json(project_with("unknown", deep));
    // The depth here is far beyond the 127 levels that bound values which are actually read, so
    // skipping an unknown key does not count against that limit.
    ASSERT_TRUE(p.has_value()) << p.error().display();
    EXPECT_TRUE(projects_equal(*p, *parse_project_json(project_with("", ""))));
}

TEST(JsonReader, NestingDeeperThan127LevelsFails) {
    // Captures itself by reference and reads each entry as another sequence. The innermost pair of
    // brackets is empty, which ends the recursion.
    std::function<void(JsonReader&)> nest = [&](JsonReader& r) { r.read_sequence(nest); };
    auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    auto ok = JsonReader::parse_whole<int>(nested(127), [&](JsonReader& r) {
        nest(r);
        return 0;
    });
    EXPECT_TRUE(ok.has_value()) << ok.error().display();
    auto bad = JsonReader::parse_whole<int>(nested(128), [&](JsonReader& r) {
        nest(r);
        return 0;
    });
    ASSERT_FALSE(bad.has_value());
    // The limit is hit at the 128th opening bracket, before any closing one is seen.
    EXPECT_EQ(bad.error().display(), "recursion limit exceeded at line 1 column 128");
}

TEST(ProjectFile, EqualityComparesEveryFieldAsNumbers) {
    Project a = rich_project();
    Project b = clone_project(a);
    EXPECT_TRUE(projects_equal(a, b));
    // A single float in one of five elements is enough to make both the projects and the element
    // lists differ.
    b.elements[2].draw_secs += 0.25f;
    EXPECT_FALSE(projects_equal(a, b));
    EXPECT_FALSE(elements_equal(a.elements, b.elements));

    Project zero = default_project();
    Project negative_zero = default_project();
    zero.end_hold_secs = 0.0f;
    negative_zero.end_hold_secs = -0.0f;
    // Floats are compared by value and not by their bits, so the sign of zero does not count.
    EXPECT_TRUE(projects_equal(zero, negative_zero));

    Project nan = default_project();
    nan.hand_size = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal to everything, itself included, so a project holding one differs even from
    // itself.
    EXPECT_FALSE(projects_equal(nan, nan));

    Project other_kind = clone_project(a);
    // The text matches the drawing's name, but a different kind is never equal, whatever it holds.
    other_kind.elements[0].kind = TextKind{"lightbulb", 0.0f, ""};
    EXPECT_FALSE(projects_equal(a, other_kind));

    Project card_field = clone_project(a);
    // Goes three levels down, through element, kind and card, to show that the comparison reaches
    // the map's values.
    std::get<WebKind>(card_field.elements[4].kind).card.fields["value"] = "43%";
    EXPECT_FALSE(projects_equal(a, card_field));
    // The copy shares nothing with its source.
    EXPECT_EQ(std::get<WebKind>(a.elements[4].kind).card.fields.at("value"), "42%");

    HandPhoto h1{"a.png", {0.1f, 0.2f}, 1.0f};
    HandPhoto h2 = h1;
    EXPECT_TRUE(hand_photos_equal(h1, h2));
    h2.tip[1] = 0.3f;
    EXPECT_FALSE(hand_photos_equal(h1, h2));
}

TEST(ProjectFile, CardJsonIsCanonical) {
    // The two cards get the same fields in a different order. The text sorts keys by byte value,
    // so Alpha comes before beta and zeta, and cards with equal content give identical bytes.
    Card one;
    one.template_key = "compare";
    one.fields["zeta"] = "z";
    one.fields["Alpha"] = "A";
    one.fields["beta"] = "line\nbreak \"q\"";
    Card two;
    two.template_key = "compare";
    two.fields["beta"] = "line\nbreak \"q\"";
    two.fields["zeta"] = "z";
    two.fields["Alpha"] = "A";
    EXPECT_EQ(write_card_json(one), write_card_json(two));
    EXPECT_EQ(write_card_json(one),
              "{\"template\":\"compare\",\"fields\":{\"Alpha\":\"A\",\"beta\":\"line\\nbreak \\\"q\\\"\",\"zeta\":\"z\"},"
              "\"animate\":true,\"font\":\"\"}");
    Card copy = clone_card(one);
    EXPECT_EQ(copy, one);
}
