// An agent makes cards through the official MCP client over standard input
// and output: it lists the templates, adds a chart from comma-separated
// numbers, a big number and a card of its own HTML, previews each, renders
// the whole frame and exports an MP4 with the cards on the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mcp/mcp_tools_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"
#include "scene/decode_picture.hpp"
#include "web/card_render.hpp"

namespace ovrane::mcp::testing {
namespace {

// A folder of its own, so this test never installs into the folder another
// client test is installing into at the same time.
const fs::path kCardsInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_cards";
// Set to a folder to keep the previews and a frame of the video for a person
// to look at.
constexpr const char* kPicturesEnv = "OVRANE_TEST_CARD_PICTURES";

json result_json(const json& result) {
    EXPECT_EQ(result["isError"], false) << result.dump();
    return json::parse(result["content"][0]["text"].get<std::string>());
}

// The share of the picture's pixels that are not fully transparent.
double covered_share(const scene::DecodedPicture& picture) {
    std::size_t covered = 0;
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4) covered += picture.rgba[i] != 0;
    return static_cast<double>(covered) / static_cast<double>(std::max<std::size_t>(picture.pixel_count(), 1));
}

// The share of the picture's pixels that are darker than middle grey, and
// of those in the cards' orange (the first colour of their palette).
double dark_share(const scene::DecodedPicture& picture) {
    std::size_t dark = 0;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        dark += picture.rgba[i] + picture.rgba[i + 1] + picture.rgba[i + 2] < 3 * 128;
    return static_cast<double>(dark) / static_cast<double>(std::max<std::size_t>(picture.pixel_count(), 1));
}
double orange_share(const scene::DecodedPicture& picture) {
    std::size_t orange = 0;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        orange += picture.rgba[i] > 180 && picture.rgba[i + 1] < 140 && picture.rgba[i + 2] < 100;
    return static_cast<double>(orange) / static_cast<double>(std::max<std::size_t>(picture.pixel_count(), 1));
}

void keep_for_a_person(const fs::path& picture) {
    if (const char* folder = std::getenv(kPicturesEnv)) {
        fs::create_directories(folder);
        fs::copy_file(picture, fs::path(folder) / picture.filename(), fs::copy_options::overwrite_existing);
    }
}

TEST(CardToolsThroughTheSdk, AgentAddsAndPreviewsCardsAndTheVideoExports) {
    const fs::path dir = test_support::scratch_dir("sdk-cards");
    const fs::path project = dir / "drinks.strovel";
    const json quick = {{"pause_secs", 0.2}, {"move_secs", 0.2}};
    auto with_quick = [&](json arguments) {
        arguments.update(quick);
        return arguments;
    };
    auto preview = [&](int index) {
        return json{{"name", "preview_card"},
                    {"arguments", {{"index", index}, {"out", (dir / fmt::format("card-{}.png", index)).string()}}}};
    };
    json calls = json::array({
        {{"name", "create_project"}, {"arguments", {{"path", project.string()}, {"title", "Drinks"}}}},
        {{"name", "set_scene"}, {"arguments", args(R"({"end_hold_secs": 0.6, "zoom_out_at_end": true})")}},
        {{"name", "list_cards"}, {"arguments", json::object()}},
        {{"name", "add_card"},
         {"arguments", with_quick({{"template", "chart"},
                                   {"title", "What we drink"},
                                   {"data", "Tea, 45\nCoffee, 30\nWater, 25"},
                                   {"style", "bars"},
                                   {"animate", false},
                                   {"x", -400},
                                   {"y", -150}})}},
        {{"name", "add_card"},
         {"arguments", with_quick({{"template", "Big Number"},
                                   {"fields", {{"value", "1,200+"}, {"label", "cups of tea a day"}}},
                                   {"x", 500},
                                   {"y", -200}})}},
        {{"name", "add_html"},
         {"arguments", with_quick({{"html", "<div class=\"box\">Own <b>HTML</b> says 42</div>"},
                                   {"css", ".box{font-size:64px;padding:24px;border:6px solid var(--c1);"
                                           "color:var(--ink)}"},
                                   {"width", 760},
                                   {"x", 400},
                                   {"y", 300}})}},
        preview(0),
        preview(1),
        preview(2),
        {{"name", "render_frame"}, {"arguments", {{"out", (dir / "frame.png").string()}, {"time", 30}}}},
        {{"name", "export_video"}, {"arguments", {{"out", (dir / "drinks.mp4").string()}, {"quality", 360}}}},
        {{"name", "get_project"}, {"arguments", json::object()}},
    });
    auto ran = run_sdk_scenario(kCardsInstall, calls, dir, std::chrono::minutes(4));
    ASSERT_TRUE(ran) << ran.error();
    const json& results = *ran;
    ASSERT_EQ(results.size(), calls.size());

    const json listed = result_json(results[2]);
    EXPECT_EQ(listed["cards"].size(), 13u);
    EXPECT_TRUE(listed["engine"].is_string()) << listed["engine"];

    struct Expected {
        std::size_t item;
        std::string template_key;
        bool animate;   // asked for
        bool animated;  // what the rendering found
        double width;
    };
    const Expected cards[] = {
        {0, "chart", false, false, 1100.0}, {1, "stat", true, true, 900.0}, {2, "html", true, false, 760.0}};
    for (const Expected& card : cards) {
        SCOPED_TRACE(card.template_key);
        // The add calls come third, the previews sixth.
        const json added = result_json(results[card.item + 3]);
        ASSERT_TRUE(added.contains("card")) << added.dump();
        EXPECT_EQ(added["card"]["animated"], card.animated);
        EXPECT_EQ(added["card"]["width"], card.width);
        EXPECT_EQ(added["tip"], "Look at it with preview_card (just the card) or render_frame (the whole frame).");

        const fs::path picture = dir / fmt::format("card-{}.png", card.item);
        EXPECT_EQ(result_json(results[card.item + 6]), (json{{"picture", picture.string()}}));
        keep_for_a_person(picture);
        // Pictures are drawn at a higher density than board units, cards
        // without motion more so.
        const double density = card.animate ? web::kAnimatedCardScale : web::kStillCardScale;
        const auto size = web::png_size(test_support::slurp(picture));
        ASSERT_TRUE(size.has_value());
        EXPECT_NEAR((*size)[0], card.width * density, 1.0);
        EXPECT_NEAR((*size)[1], added["card"]["height"].get<double>() * density, 2.0);
        auto decoded = scene::decode_picture_file(picture);
        ASSERT_TRUE(decoded.has_value());
        // Content on a transparent background that lets the board through.
        const double share = covered_share(*decoded);
        EXPECT_GT(share, 0.02);
        EXPECT_LT(share, 0.98);
        EXPECT_EQ(decoded->rgba[3], 0);
    }

    const json description = result_json(results[11]);
    ASSERT_EQ(description["items"].size(), 3u);
    for (const json& entry : description["items"]) EXPECT_EQ(entry["item"]["type"], "card") << entry.dump();

    // The whole frame with all three cards, and the video.
    EXPECT_EQ(result_json(results[9])["picture"], (dir / "frame.png").string());
    keep_for_a_person(dir / "frame.png");
    const fs::path video = dir / "drinks.mp4";
    EXPECT_EQ(result_json(results[10])["videos"][0]["video"], video.string());

    expect_h264_video(video, 640, 360, description["total_secs"].get<double>());

    // The video's last frame.
    const fs::path last = dir / "last-frame.png";
    platform::Command grab;
    grab.program = "ffmpeg";
    grab.args = {"-v", "error", "-sseof", "-0.1", "-i", video.string(), "-frames:v", "1", "-y", last.string()};
    auto grabbed = platform::run(grab, {.timeout = std::chrono::minutes(1)});
    ASSERT_TRUE(grabbed && grabbed->success()) << (grabbed ? grabbed->err : grabbed.error());
    keep_for_a_person(last);
    // Both show the cards on the light board: ink-dark letters and the
    // orange of the bars, the number and the frame, none of which an empty
    // board has.
    for (const fs::path& picture : {dir / "frame.png", last}) {
        SCOPED_TRACE(picture.filename().string());
        auto frame = scene::decode_picture_file(picture);
        ASSERT_TRUE(frame.has_value());
        EXPECT_GT(dark_share(*frame), 0.01);
        EXPECT_GT(orange_share(*frame), 0.01);
    }
}

}  // namespace
}  // namespace ovrane::mcp::testing
