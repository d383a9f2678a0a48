// The project description agents read: byte for byte for a project with
// every kind of item, and the rules that matter one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "mcp/description.hpp"
#include "mcp/json_text.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "model/media_paths.hpp"
#include "model/new_element.hpp"

namespace ovrane::mcp::testing {
namespace {

// Sets all three times so that a slot's length is known from the arguments. The item is only
// returned; the caller puts it into the project's elements.
model::Element text_item(model::Project& project, float move, float draw, float pause) {
    model::Element e = model::new_element(project, model::TextKind{"Hi", 56.0f, "Clean"}, {0.0f, 0.0f});
    e.move_secs = move;
    e.draw_secs = draw;
    e.pause_secs = pause;
    return e;
}

TEST(ProjectDescription, IsByteExactForAProjectWithEveryKindOfItem) {
    McpSession session = new_mcp_session(mcp_fixture("described.strovel").string());
    ASSERT_EQ(session.project.elements.size(), 7u);
    // The session holds its media paths absolute; as the file stores them
    // the expected text doesn't depend on where the sources are.
    session.project = model::with_stored_media_paths(session.project, mcp_fixture("described.strovel"));
    // The path is part of the description, so a fixed one keeps the expected text the same
    // wherever the fixtures lie.
    session.path = "talks/tea.strovel";
    EXPECT_EQ(write_json_indented(summarize_project(session)), test_support::slurp(mcp_fixture("described.json")));
}

TEST(ProjectDescription, NamesMediaByAbsolutePathsFromTheProjectsFolder) {
    McpSession session = new_mcp_session(mcp_fixture("described.strovel").string());
    const json description = summarize_project(session);
    // Normalised as text, so "." or ".." parts in the fixture path don't make equal folders
    // compare as different.
    const fs::path folder = mcp_fixture("described.strovel").lexically_normal().parent_path();
    EXPECT_EQ(description["music"], (folder / "music" / "calm.wav").string());
    std::vector<std::string> paths;
    // Only items with a file of their own have a `path`; the others are passed over, and the rest
    // are expected in item order.
    for (const json& item : description["items"])
        if (item["item"].contains("path")) paths.push_back(item["item"]["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{(folder / "pictures" / "cup.png").string(),
                                               (folder / "art" / "leaf.svg").string(),
                                               (folder / "art" / "steam.json").string()}));
}

TEST(ProjectDescription, KeysAreWrittenInByteOrder) {
    McpSession session = new_mcp_session(mcp_fixture("described.strovel").string());
    const std::string text = write_json_indented(summarize_project(session));
    EXPECT_LT(text.find("\"background\""), text.find("\"click_to_advance\""));
    EXPECT_LT(text.find("\"shape\""), text.find("\"title\""));
    // Searches from the end to reach the project's own keys: `items` sorts before both, so
    // anything inside the items is written earlier.
    EXPECT_LT(text.rfind("\"title\""), text.rfind("\"total_secs\""));
    const json item = summarize_project(session)["items"][0];
    // Objects of this JSON type iterate in key order, so the first and last entries are the
    // smallest and largest keys.
    EXPECT_EQ(item.begin().key(), "anchor");
    EXPECT_EQ((--item.end()).key(), "y");
}

TEST(ProjectDescription, EmptyProjectCountsTheEndHoldOnly) {
    McpSession session = new_mcp_session(std::nullopt);
    const json d = summarize_project(session);
    // The closing zoom-out only counts when there are items.
    EXPECT_EQ(d["total_secs"].dump(), "2.0");
    EXPECT_EQ(d["items"], json::array());
    EXPECT_TRUE(d["path"].is_null());
    EXPECT_TRUE(d["music"].is_null());
    EXPECT_EQ(d["background"], "#ffffff");
    EXPECT_EQ(d["hand"], "marker");
    EXPECT_EQ(d["shape"], "wide");
}

TEST(ProjectDescription, FloatsAreWidenedWithoutRoundingAndNonFiniteIsNull) {
    McpSession session = new_mcp_session(std::nullopt);
    model::Element e = text_item(session.project, 1.0f, 0.6f, 0.0f);
    // JSON has no way to write infinity or NaN; both must come out as null and leave the rest of
    // the item readable.
    e.pos = {std::numeric_limits<float>::infinity(), std::nanf("")};
    e.scale = 2.0f;
    session.project.elements.push_back(e);
    const std::string item = summarize_project(session)["items"][0].dump();
    // 0.6f has no exact binary form; widened to double it prints as 0.6000000238418579. Rounding
    // to "0.6" on the way would fail here.
    EXPECT_NE(item.find("\"draw_secs\":0.6000000238418579"), std::string::npos) << item;
    EXPECT_NE(item.find("\"scale\":2.0"), std::string::npos) << item;
    EXPECT_NE(item.find("\"x\":null"), std::string::npos) << item;
    EXPECT_NE(item.find("\"y\":null"), std::string::npos) << item;
    // The comma is part of the search, so an index written as 0.0 would not match.
    EXPECT_NE(item.find("\"index\":0,"), std::string::npos) << item;

    session.project.end_hold_secs = std::numeric_limits<float>::infinity();
    // Checks the value, not its written text: a JSON number holding infinity is also written as
    // null, but `is_null` is false for it.
    EXPECT_TRUE(summarize_project(session)["total_secs"].is_null());
}

TEST(ProjectDescription, BackgroundIsLowerCaseHexWithTwoDigitsEach) {
    // 10 and 0 need a leading zero to fill two digits, and 171 shows that the letters are lower
    // case.
    EXPECT_EQ(color_hex({10, 171, 0}), "#0aab00");
    EXPECT_EQ(color_hex({255, 255, 255}), "#ffffff");
}

TEST(ProjectDescription, StartsAtSumsTheSlotsBeforeEachItem) {
    McpSession session = new_mcp_session(std::nullopt);
    // The slots last 0.25 + 0.5 + 0.25 = 1 and 1 + 0.5 + 0.5 = 2 seconds, so the items start at 0,
    // 1 and 3. The third slot's own length has no effect on any start. All these values are exact
    // in binary, so the written text can be compared.
    session.project.elements = {text_item(session.project, 0.25f, 0.5f, 0.25f),
                                text_item(session.project, 1.0f, 0.5f, 0.5f),
                                text_item(session.project, 1.0f, 1.0f, 1.0f)};
    const json items = summarize_project(session)["items"];
    EXPECT_EQ(items[0]["starts_at"].dump(), "0.0");
    EXPECT_EQ(items[1]["starts_at"].dump(), "1.0");
    EXPECT_EQ(items[2]["starts_at"].dump(), "3.0");
}

// `secs` becomes the end hold of a project without items, which makes it the length of the whole
// video.
struct WarningCase {
    float secs;
    std::vector<model::VideoShape> shapes;
    const char* time;  // nullptr: no warning
};

TEST(ShortVideoWarning, NamesTheRoundedTimeOnceForTallOrSquareOutputs) {
    using enum model::VideoShape;
    // The limit is tested on the unrounded length: 180.0 gets no warning, while 180.4 gets one
    // that reads "3:00". Halves round up, so 3600.5 becomes 3601 seconds, and minutes are not
    // carried into hours: "60:01". One tall or square shape among several is enough, and an empty
    // list gives no warning.
    const std::vector<WarningCase> cases = {
        {181.0f, {Tall}, "3:01"},
        {181.0f, {Wide}, nullptr},
        {181.0f, {Wide, Tall, Square}, "3:01"},
        {181.0f, {Square}, "3:01"},
        {200.0f, {Tall}, "3:20"},
        // Rounded to whole seconds first: never "3:60".
        {239.7f, {Tall}, "4:00"},
        {239.4f, {Tall}, "3:59"},
        {180.0f, {Tall}, nullptr},
        {180.4f, {Tall}, "3:00"},
        {3600.5f, {Square}, "60:01"},
        {181.0f, {}, nullptr},
    };
    for (const WarningCase& c : cases) {
        model::Project project = model::default_project();
        project.end_hold_secs = c.secs;
        const auto warning = short_video_length_warning(project, c.shapes);
        if (!c.time) {
            EXPECT_FALSE(warning.has_value()) << c.secs;
            // Moves on to the next case, as there is no text to compare and `c.time` is null.
            continue;
        }
        ASSERT_TRUE(warning.has_value()) << c.secs;
        EXPECT_EQ(*warning, fmt::format("This video is {}. Shorts and Reels only show videos up to 3:00 to people who "
                                        "don't follow you, so a shorter cut will reach more viewers.",
                                        c.time));
    }
}

TEST(ShortVideoWarning, EndlessVideoGetsNoWarning) {
    model::Project project = model::default_project();
    // An infinite length is above the limit too, but has no minutes and seconds to name, so it
    // must give no warning even for a tall video.
    project.end_hold_secs = std::numeric_limits<float>::infinity();
    const std::vector<model::VideoShape> tall{model::VideoShape::Tall};
    EXPECT_FALSE(short_video_length_warning(project, tall).has_value());
}

}  // namespace
}  // namespace ovrane::mcp::testing
