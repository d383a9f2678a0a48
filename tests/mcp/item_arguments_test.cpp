#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "fonts/fake_curl.hpp"
#include "fonts/font_context.hpp"
#include "mcp/item_arguments.hpp"
#include "model/agent_words.hpp"
#include "render/element_size.hpp"

namespace ovrane::mcp {
namespace {

using json = nlohmann::json;
using model::Element;

// Position, fill and camera are given values of their own, so a test can tell a value that was
// kept from one that was cleared or rebuilt.
Element drawing_item() {
    Element e;
    e.kind = model::DrawingKind{"Star"};
    e.pos = {100.0f, -50.0f};
    e.fill = model::Rgb{1, 2, 3};
    e.camera = model::Camera{{7.0f, 8.0f}, 2.0f};
    return e;
}

// The size of 60 lies well inside the accepted range of 6 to 400, so a clamped result can't be
// mistaken for the old value.
Element text_item() {
    Element e;
    e.kind = model::TextKind{"Hello", 60.0f, "Clean"};
    return e;
}

// The width and height set here are what the measuring test scales: 800 by 440 at scale 2 gives
// 1600 by 880.
Element card_item() {
    Element e;
    model::WebKind web;
    web.card.template_key = "chart";
    web.card.font = "Clean";
    web.w = 800.0f;
    web.h = 440.0f;
    e.kind = web;
    return e;
}

// Applies the arguments to one item and answers it with the outcome.
struct Applied {
    // The item as the call left it, also after a failure, so tests can see which changes were made
    // before the error.
    Element item;
    // Notes on success, possibly none, or the message of the first argument that failed.
    std::expected<std::vector<std::string>, std::string> outcome;
};
// Takes the item by value and changes only the copy in its own list, so the caller's item stays
// usable as the "before" state.
Applied apply(Element item, const json& arguments) {
    std::vector<Element> elements{std::move(item)};
    auto outcome = apply_item_arguments(elements, 0, arguments);
    return {elements[0], std::move(outcome)};
}

// An unknown key brings neither an error nor a note at this level; the tool dispatcher is what
// names it to the agent.
TEST(ItemArguments, OnlyTheGivenKeysChange) {
    const Element before = drawing_item();
    auto [after, outcome] = apply(before, {{"x", 30}, {"unknown", 1}});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->empty());
    // Whole items are compared, so a change to a field the call didn't name fails the test too.
    Element expected = before;
    expected.pos[0] = 30.0f;
    EXPECT_EQ(after, expected);
}

// With one item, index 1 is the first that is out of range and gives an error. Arguments that are
// no object are treated as an empty one: success, no notes, no change.
TEST(ItemArguments, IndexOutOfRangeAndArgumentsThatAreNoObject) {
    std::vector<Element> elements{drawing_item()};
    EXPECT_EQ(apply_item_arguments(elements, 1, json::object()).error(), "No item at index 1.");
    for (const json& arguments : {json(nullptr), json::array({1, 2}), json("x")}) {
        auto outcome = apply_item_arguments(elements, 0, arguments);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->empty());
        EXPECT_EQ(elements[0], drawing_item());
    }
}

// Rotation wraps into -180 up to but not including 180: 190 - 360 is -170, and both 180 and 540
// land on -180. The exit angle wraps into 0 up to but not including 360: 725 - 720 is 5. Scale is
// held between 0.05 and 12, and draw and pause times don't go below 0.
TEST(ItemArguments, NumbersAreClampedAndWrapped) {
    struct Case {
        json arguments;
        // A pointer to the member lets one table check different fields of the item.
        float Element::*field;
        float expected;
    };
    const Case cases[] = {
        {{{"rotation", 190}}, &Element::rotation, -170.0f},
        {{{"rotation", 180}}, &Element::rotation, -180.0f},
        {{{"rotation", -180}}, &Element::rotation, -180.0f},
        {{{"rotation", 540}}, &Element::rotation, -180.0f},
        {{{"rotation", -15.5}}, &Element::rotation, -15.5f},
        {{{"exit_angle", -90}}, &Element::exit_angle, 270.0f},
        {{{"exit_angle", 360}}, &Element::exit_angle, 0.0f},
        {{{"exit_angle", 725}}, &Element::exit_angle, 5.0f},
        {{{"scale", 0}}, &Element::scale, 0.05f},
        {{{"scale", 100}}, &Element::scale, 12.0f},
        {{{"scale", 2.5}}, &Element::scale, 2.5f},
        {{{"draw_secs", -1}}, &Element::draw_secs, 0.0f},
        {{{"pause_secs", -0.5}}, &Element::pause_secs, 0.0f},
        {{{"move_secs", 3}}, &Element::move_secs, 3.0f},
        // Wrong types and numbers beyond a float count as missing.
        {{{"scale", "2"}}, &Element::scale, 1.0f},
        {{{"scale", 1e300}}, &Element::scale, 1.0f},
        {{{"rotation", true}}, &Element::rotation, 0.0f},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh item, so a value that counts as missing shows up as the
        // field's starting value.
        auto [after, outcome] = apply(drawing_item(), c.arguments);
        ASSERT_TRUE(outcome.has_value()) << c.arguments;
        EXPECT_FLOAT_EQ(after.*(c.field), c.expected) << c.arguments;
    }
}

// Names are matched without regard to case, outer spaces, or a hyphen in place of a space. In a
// pair, each half that is no number becomes 0.5 by itself, and numbers are not clamped, so [2, 3]
// passes as it is.
TEST(ItemArguments, AnchorsByNameOrPair) {
    struct Case {
        json anchor;
        model::Pair expected;
    };
    const Case cases[] = {
        {" Bottom-Left ", {0.0f, 1.0f}},
        {"centre", {0.5f, 0.5f}},
        {"center", {0.5f, 0.5f}},
        {"top right", {1.0f, 0.0f}},
        {"TOP", {0.5f, 0.0f}},
        {json::array({"a", 0.3}), {0.5f, 0.3f}},
        {json::array({2, 3}), {2.0f, 3.0f}},
        {json::array({nullptr, -1}), {0.5f, -1.0f}},
    };
    for (const auto& c : cases) {
        auto [after, outcome] = apply(drawing_item(), {{"anchor", c.anchor}});
        ASSERT_TRUE(outcome.has_value()) << c.anchor;
        EXPECT_EQ(after.anchor, c.expected) << c.anchor;
    }
    struct Failure {
        json anchor;
        std::string message;
    };
    // The message quotes the name as it was given, spaces included. A list must have exactly two
    // entries; that is checked even though an entry of the wrong type is forgiven. Null is an
    // error here, not a way to clear the anchor.
    const Failure failures[] = {
        {"middle", "Unknown anchor 'middle'."},
        {" Mid-dle ", "Unknown anchor ' Mid-dle '."},
        {json::array({0.2}), "anchor must be a name or [x, y]"},
        {json::array({0.2, 0.3, 0.4}), "anchor must be a name or [x, y]"},
        {0.5, "anchor must be a name or [x, y]"},
        {nullptr, "anchor must be a name or [x, y]"},
        {json::object(), "anchor must be a name or [x, y]"},
    };
    for (const auto& f : failures) {
        auto [after, outcome] = apply(drawing_item(), {{"anchor", f.anchor}});
        ASSERT_FALSE(outcome.has_value()) << f.anchor;
        EXPECT_EQ(outcome.error(), f.message);
        EXPECT_EQ(after.anchor, (model::Pair{0.5f, 0.5f}));
    }
}

// A text is either a background name in any case or six hex digits after any number of # signs,
// including none. The two forms don't mix, so "#paper" is refused, and outer spaces aren't
// trimmed.
TEST(ParseColor, TextsArraysAndNames) {
    struct Case {
        json value;
        std::optional<model::Rgb> expected;
    };
    const model::Rgb abcdef{171, 205, 239};
    // Whole numbers above 255 wrap at 256 rather than being clamped: 300 becomes 44 and 256
    // becomes 0. Negative numbers, fractions and lists of any length but three give no colour.
    const Case cases[] = {
        {"#ABCDEF", abcdef},
        {"abcdef", abcdef},
        {"##abcdef", abcdef},
        {"chalkboard", model::Rgb{38, 66, 52}},
        {"CHALKBOARD", model::Rgb{38, 66, 52}},
        {"Whiteboard", model::Rgb{255, 255, 255}},
        {"paper", model::Rgb{250, 244, 228}},
        {"blackboard", model::Rgb{32, 34, 38}},
        {"BluePrint", model::Rgb{28, 70, 130}},
        {json::array({300, 0, 0}), model::Rgb{44, 0, 0}},
        {json::array({256, 255, 1}), model::Rgb{0, 255, 1}},
        {json::array({1.5, 0, 0}), std::nullopt},
        {json::array({-1, 0, 0}), std::nullopt},
        {json::array({1, 2}), std::nullopt},
        {json::array({1, 2, 3, 4}), std::nullopt},
        {"#abc", std::nullopt},
        {"#abcdeg", std::nullopt},
        {" #abcdef", std::nullopt},
        {"#paper", std::nullopt},
        {"", std::nullopt},
        {12, std::nullopt},
        {nullptr, std::nullopt},
        {json::object({{"r", 1}}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_color(c.value), c.expected) << c.value;
    // As an agent's message carries them.
    EXPECT_EQ(parse_color(json::parse("[300, 0, 255]")), (model::Rgb{44, 0, 255}));
    // The parser keeps 1.0 as a floating-point number, and only whole-number types are accepted,
    // even where the value is whole.
    EXPECT_EQ(parse_color(json::parse("[1.0, 0, 0]")), std::nullopt);
    // The minus sign makes the parser store a signed integer instead of an unsigned one; its value
    // is 0, so it passes.
    EXPECT_EQ(parse_color(json::parse("[-0, 0, 0]")), (model::Rgb{0, 0, 0}));
    // This is 2 to the power of 64, one more than an unsigned 64-bit integer holds, so the parser
    // falls back to floating point and the colour is refused.
    EXPECT_EQ(parse_color(json::parse("[18446744073709551616, 0, 0]")), std::nullopt);
}

TEST(ItemArguments, InkAndFillColours) {
    auto [inked, ok] = apply(drawing_item(), {{"color", "#102030"}, {"fill", "#abcdef"}});
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(inked.color, (model::Rgb{16, 32, 48}));
    EXPECT_EQ(inked.fill, (model::Rgb{171, 205, 239}));

    // Only the exact word "none" clears the fill. Null doesn't, unlike for the camera, and neither
    // does "None"; such values leave the old fill in place.
    EXPECT_EQ(apply(drawing_item(), {{"fill", "none"}}).item.fill, std::nullopt);
    for (const json& kept : {json("None"), json(nullptr), json("nothing"), json(5)})
        EXPECT_EQ(apply(drawing_item(), {{"fill", kept}}).item.fill, (model::Rgb{1, 2, 3})) << kept;
    EXPECT_EQ(apply(drawing_item(), {{"color", "nope"}}).item.color, drawing_item().color);
}

TEST(ItemArguments, EntranceEmphasisAndExitWords) {
    struct Case {
        json arguments;
        model::Reveal reveal;
        model::Emphasis emphasis;
        model::Exit exit;
    };
    using model::Emphasis;
    using model::Exit;
    using model::Reveal;
    // "slide_up" reads back as MoveIn, while "slide_down" has a variant of its own. The columns a
    // row doesn't set hold the starting values Draw, None and Stay, so each row also shows that
    // one word doesn't disturb the others.
    const Case cases[] = {
        {{{"reveal", "slide_up"}}, Reveal::MoveIn, Emphasis::None, Exit::Stay},
        {{{"reveal", "slide_down"}}, Reveal::SlideDown, Emphasis::None, Exit::Stay},
        {{{"reveal", "from_anchor"}, {"emphasis", "highlight"}}, Reveal::FromAnchor, Emphasis::Highlight, Exit::Stay},
        {{{"exit", "slide_out"}}, Reveal::Draw, Emphasis::None, Exit::SlideOut},
        {{{"exit", "slide_out_down_right"}}, Reveal::Draw, Emphasis::None, Exit::SlideOutDownRight},
        {{{"reveal", 3}, {"emphasis", false}, {"exit", nullptr}}, Reveal::Draw, Emphasis::None, Exit::Stay},
    };
    for (const auto& c : cases) {
        auto [after, outcome] = apply(drawing_item(), c.arguments);
        ASSERT_TRUE(outcome.has_value()) << c.arguments;
        EXPECT_EQ(after.reveal, c.reveal) << c.arguments;
        EXPECT_EQ(after.emphasis, c.emphasis) << c.arguments;
        EXPECT_EQ(after.exit, c.exit) << c.arguments;
    }
    struct Failure {
        json arguments;
        std::string message;
    };
    // These words must match exactly: a capital or a leading space makes them unknown, where an
    // anchor name would still be accepted.
    const Failure failures[] = {
        {{{"reveal", "Fade"}}, "Unknown reveal 'Fade'."},
        {{{"reveal", " fade"}}, "Unknown reveal ' fade'."},
        {{{"emphasis", "shake"}}, "Unknown emphasis 'shake'."},
        {{{"exit", "vanish"}}, "Unknown exit 'vanish'."},
    };
    for (const auto& f : failures) EXPECT_EQ(apply(drawing_item(), f.arguments).outcome.error(), f.message);
}

// The reading order is fixed and doesn't follow the call: x stands after exit here but is read
// before it. Changes made before the error stay in the item, so a caller that wants all or nothing
// has to work on a copy.
TEST(ItemArguments, AFailureKeepsTheKeysReadBeforeItAndSkipsTheRest) {
    auto [after, outcome] = apply(drawing_item(), {{"reveal", "fade"},
                                                   {"exit", "vanish"},
                                                   {"x", 5},
                                                   {"rotation", 30},
                                                   {"camera", nullptr},
                                                   {"name", "Light bulb"}});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "Unknown exit 'vanish'.");
    EXPECT_EQ(after.reveal, model::Reveal::Fade);
    EXPECT_EQ(after.pos[0], 5.0f);       // read before the exit
    EXPECT_EQ(after.rotation, 0.0f);     // read after it
    // A null camera would have removed it, so its presence shows that the key was never reached.
    EXPECT_TRUE(after.camera.has_value());
    EXPECT_EQ(std::get<model::DrawingKind>(after.kind).name, "Star");
}

// Anything but null gives the item a camera, even true or a list. It is built anew: missing or
// unreadable parts come from the item's position and a zoom of 1, not from the old camera at 7, 8
// with zoom 2. Zoom is held between 0.05 and 8.
TEST(ItemArguments, Cameras) {
    struct Case {
        json camera;
        std::optional<model::Camera> expected;
    };
    const Case cases[] = {
        {json::object(), model::Camera{{100.0f, -50.0f}, 1.0f}},
        {{{"zoom", 20}}, model::Camera{{100.0f, -50.0f}, 8.0f}},
        {{{"zoom", 0}}, model::Camera{{100.0f, -50.0f}, 0.05f}},
        {{{"x", 1}, {"y", "2"}, {"zoom", 1.5}}, model::Camera{{1.0f, -50.0f}, 1.5f}},
        {true, model::Camera{{100.0f, -50.0f}, 1.0f}},
        {"camera", model::Camera{{100.0f, -50.0f}, 1.0f}},
        {json::array({1, 2}), model::Camera{{100.0f, -50.0f}, 1.0f}},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(apply(drawing_item(), {{"camera", c.camera}}).item.camera, c.expected) << c.camera;
    // The camera follows a position given in the same call.
    EXPECT_EQ(apply(drawing_item(), {{"camera", json::object()}, {"x", 3}}).item.camera,
              (model::Camera{{3.0f, -50.0f}, 1.0f}));
}

TEST(ItemArguments, KindArguments) {
    // The name is found in any case and stored in its listed spelling. Text and size don't apply
    // to a drawing and are passed over without a note.
    auto [drawing, found] = apply(drawing_item(), {{"name", "LIGHT BULB"}, {"text", "ignored"}, {"size", 90}});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(drawing.kind, model::Kind(model::DrawingKind{"Light bulb"}));
    EXPECT_EQ(apply(drawing_item(), {{"name", "Unicorn"}}).outcome.error(), "No drawing called 'Unicorn'.");

    // "Unicorn" would fail on a drawing, but a text item has no use for a name, so it isn't looked
    // up. The words keep their spaces and line break, and size 2 is raised to the minimum of 6.
    auto [text, ok] = apply(text_item(), {{"text", " Two\nlines "}, {"size", 2}, {"name", "Unicorn"}});
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(text.kind, model::Kind(model::TextKind{" Two\nlines ", 6.0f, "Clean"}));
    EXPECT_EQ(std::get<model::TextKind>(apply(text_item(), {{"size", 1000}}).item.kind).size, 400.0f);

    // New words keep the timings as they were: nothing is measured again.
    Element timed = text_item();
    // Set by hand to a value that would be lost if the longer text led to a new drawing time.
    timed.draw_secs = 1.25f;
    EXPECT_EQ(apply(timed, {{"text", "a much longer text than before"}}).item.draw_secs, 1.25f);
}

TEST(ItemArguments, BuiltInFontsNeedNoNote) {
    auto [text, notes] = apply(text_item(), {{"font", "Typewriter"}});
    ASSERT_TRUE(notes.has_value());
    EXPECT_TRUE(notes->empty());
    EXPECT_EQ(std::get<model::TextKind>(text.kind).font, "Typewriter");

    // A card keeps its font inside its template data rather than in the kind itself, so the same
    // argument is checked on both routes.
    auto [card, card_notes] = apply(card_item(), {{"font", "Handwriting (pen)"}});
    ASSERT_TRUE(card_notes.has_value());
    EXPECT_TRUE(card_notes->empty());
    EXPECT_EQ(std::get<model::WebKind>(card.kind).card.font, "Handwriting (pen)");
}

// There is no network here: a stand-in curl answers the web-font service.
class FontCheckWithFakeCurl : public ::testing::Test {
protected:
    // Emptied before each test, so a font downloaded by one test can't satisfy the check in
    // another.
    void SetUp() override { fonts::testing::clear_fonts_dir(); }
    // A member, so it is in place before SetUp runs, and each test gets a new one with no answers
    // or calls left over.
    fonts::testing::FakeCurl curl;
};

// A font that can't be found isn't an error: the name is stored as asked and a note explains what
// will be used instead.
TEST_F(FontCheckWithFakeCurl, AFontThatCantBeHadGivesANoteAndIsKept) {
    auto [text, notes] = apply(text_item(), {{"font", "Nonesuch Sans"}});
    ASSERT_TRUE(notes.has_value());
    // Stops the test here if there is no note, because front() on an empty list is undefined.
    ASSERT_EQ(notes->size(), 1u);
    EXPECT_EQ(notes->front(),
              "Font 'Nonesuch Sans': Google Fonts has no font called \"Nonesuch Sans\". The default font will be used.");
    EXPECT_EQ(std::get<model::TextKind>(text.kind).font, "Nonesuch Sans");
}

TEST_F(FontCheckWithFakeCurl, AWebFontIsDownloadedWhileTheCallWaits) {
    // Two answers are needed: the style sheet that names the address of the font, then the font
    // file itself.
    curl.serve_css("src: url(https://x.test/caveat.ttf)");
    curl.serve_font_file(fonts::testing::kSansFile);
    EXPECT_EQ(check_font_name("Caveat"), std::nullopt);
    // Checked straight after the call with no waiting, which holds only if the download is
    // finished before check_font_name returns.
    EXPECT_TRUE(std::filesystem::exists(fonts::font_file_path("Caveat")));
}

TEST_F(FontCheckWithFakeCurl, InstalledFontsAreFoundWithoutTheNetwork) {
    const auto installed = fonts::scan_system_fonts();
    // Needs at least one font installed on the machine; without one there is no name to look up
    // below.
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(check_font_name(installed.front().name), std::nullopt);
    EXPECT_EQ(check_font_name("Clean"), std::nullopt);
    // Counted after both lookups, so neither an installed font nor a built-in one may start curl.
    EXPECT_EQ(curl.calls().size(), 0u);
}

// The results are exact because doubling and halving lose nothing in a float: the drawing measures
// 220 each way at scale 1, so 110 at 0.5. The picture keeps the starting scale of 1.
TEST(MeasureItem, SizesAtScale) {
    Element drawing = drawing_item();
    drawing.scale = 0.5f;
    EXPECT_EQ(measure_item(drawing), (model::Pair{110.0f, 110.0f}));
    Element card = card_item();
    card.scale = 2.0f;
    EXPECT_EQ(measure_item(card), (model::Pair{1600.0f, 880.0f}));
    Element picture;
    picture.kind = model::ImageKind{"a.png", 520.0f, 300.0f};
    EXPECT_EQ(item_measurer()(picture), (model::Pair{520.0f, 300.0f}));
}

TEST(MeasureItem, TextInItsFontOnEveryThread) {
    Element clean = text_item();
    Element mono = text_item();
    std::get<model::TextKind>(mono.kind).font = "Typewriter";
    const std::vector<std::string> families{"Clean"};
    auto gui = fonts::new_font_context(families);
    const model::Pair clean_size = render::element_size(*gui, clean);
    const model::Pair mono_size = render::element_size(*gui, mono);
    // If the two fonts gave equal sizes, the checks below would pass even when the wrong font was
    // used.
    EXPECT_NE(clean_size, mono_size);

    EXPECT_EQ(measure_item(clean), clean_size);
    // Measuring the other font between two measurements of the first shows that adding a font
    // doesn't disturb the one already there.
    EXPECT_EQ(measure_item(mono), mono_size);
    EXPECT_EQ(measure_item(clean), clean_size);  // an earlier font stays in the thread's list
    model::Pair other_thread{};
    // A new thread hasn't measured anything yet, so it has to get the font ready itself. The join
    // comes before the result is read, so the two threads don't race for it.
    std::thread([&] { other_thread = measure_item(mono); }).join();
    EXPECT_EQ(other_thread, mono_size);
}

// In a list each entry gets a line, and a list inside it is joined with " | ". An object inside a
// list gives only its values, in key order, so k and j come out as "2, v". An object at the top
// gives a line of key and value for each entry, and a list held there breaks over lines, as in
// "rows, 1" followed by "2". Null becomes empty text but keeps its line.
TEST(ArgumentText, EveryJsonShape) {
    struct Case {
        json value;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"text", "text"},
        {45, "45"},
        {4.5, "4.5"},
        {-3, "-3"},
        {true, "true"},
        {json::array({"a", json::array({"b", "c"}), json{{"k", "v"}, {"j", 2}}}), "a\nb | c\n2, v"},
        {json{{"Sales", 45}, {"Costs", 30}}, "Costs, 30\nSales, 45"},
        {json::array(), ""},
        {json::object(), ""},
        {json::array({nullptr, false}), "\nfalse"},
        {json{{"rows", json::array({1, 2})}}, "rows, 1\n2"},
    };
    for (const auto& c : cases) EXPECT_EQ(argument_text(c.value), c.expected) << c.value;
}

// The agent's words differ from the type names: LineField is "text", while TextField is "code".
TEST(FieldKindJson, AgentWords) {
    static constexpr std::string_view choices[] = {"bar", "line"};
    EXPECT_EQ(field_kind_json(model::LineField{}), "text");
    EXPECT_EQ(field_kind_json(model::LinesField{}), "lines");
    EXPECT_EQ(field_kind_json(model::TextField{}), "code");
    EXPECT_EQ(field_kind_json(model::ChoiceField{choices}), json({{"one_of", {"bar", "line"}}}));
}

TEST(SmallReaders, TipPairAndDefaultVoice) {
    // Each half falls back to 0.08 by itself when it is no number or too large for a float.
    // Numbers that fit aren't clamped, so -2 is kept.
    EXPECT_EQ(read_tip_pair(0.25, 1), (model::Pair{0.25f, 1.0f}));
    EXPECT_EQ(read_tip_pair("0.3", nullptr), (model::Pair{0.08f, 0.08f}));
    EXPECT_EQ(read_tip_pair(1e300, -2), (model::Pair{0.08f, -2.0f}));
    EXPECT_EQ(model_default_voice("system"), "Samantha");
    EXPECT_EQ(model_default_voice("composer"), "");
    // An unknown model gives an empty text, the same answer as for composer, so a caller can't
    // tell the two apart by it.
    EXPECT_EQ(model_default_voice("no_such_model"), "");
}

TEST(ItemSchema, FifteenPropertiesOverTheAgentWords) {
    const json schema = build_item_property_schema();
    // The counts are fixed on purpose to the current words: adding a property, entrance or exit
    // means changing them here.
    EXPECT_EQ(schema.size(), 15u);
    EXPECT_EQ(schema.at("anchor").size(), 1u);
    EXPECT_EQ(schema.at("reveal").at("enum").size(), 18u);
    EXPECT_EQ(schema.at("reveal").at("enum").front(), "stages");
    EXPECT_EQ(schema.at("exit").at("enum").size(), 14u);
    // Every word the schema offers is read back to a distinct variant.
    std::set<model::Reveal> reveals;
    for (const auto& word : schema.at("reveal").at("enum")) {
        auto reveal = model::parse_reveal_word(word.get<std::string>());
        // Stops at a word that can't be read, since the line below reads the value out of the
        // optional.
        ASSERT_TRUE(reveal.has_value()) << word;
        reveals.insert(*reveal);
    }
    // As many variants as words means that no two entrance words lead to the same one. Exit and
    // emphasis words are only checked to be readable.
    EXPECT_EQ(reveals.size(), 18u);
    for (const auto& word : schema.at("exit").at("enum")) EXPECT_TRUE(model::parse_exit_word(word.get<std::string>()));
    for (const auto& word : schema.at("emphasis").at("enum"))
        EXPECT_TRUE(model::parse_emphasis_word(word.get<std::string>()));
}

}  // namespace
}  // namespace ovrane::mcp
