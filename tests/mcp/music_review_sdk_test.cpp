// An agent narrates a short video with the computer's voice, makes music,
// follows the review and directs it twice through the official MCP client:
// the review hears voices that run ahead of their pictures, the director
// holds the pictures for them and agrees with the review after, a second
// pass changes nothing, and the composed music is made again to the video's
// length whenever a tool changes it, while a music file of the user's own is
// only reported when it is too short. Real espeak-ng.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "export/wav.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "model/timing.hpp"
#include "platform/fs.hpp"
#include "voice/music.hpp"

namespace ovrane::mcp::testing {
namespace {

// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kMusicReviewInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_music_review";

json answer_of(const json& result) {
    EXPECT_EQ(result["isError"], false) << result.dump();
    return json::parse(result["content"][0]["text"].get<std::string>());
}

// The findings whose message contains `words`.
std::vector<json> findings_with(const json& issues, std::string_view words) {
    std::vector<json> out;
    for (const json& finding : issues)
        if (finding["message"].get<std::string>().find(words) != std::string::npos) out.push_back(finding);
    return out;
}

// Samples per channel of a 16-bit stereo WAV file with a 44-byte header.
std::uintmax_t wav_samples(const fs::path& file) {
    return (fs::file_size(file) - exporting::kWavHeaderBytes) / 4;
}

TEST(MusicAndReviewThroughTheSdk, TheDirectorHoldsPicturesForVoicesAndTheMusicKeepsUp) {
    const fs::path dir = test_support::scratch_dir("sdk-music-review");
    const fs::path project = dir / "tea.strovel";
    // Five seconds of silence: music of the user's own, shorter than the video.
    const fs::path own_music = dir / "loop.wav";
    test_support::spit(own_music, exporting::wav_header(5 * 44100 * 4) + std::string(5 * 44100 * 4, '\0'));

    const std::string quick = R"("draw_secs": 0.4, "pause_secs": 0.2, "move_secs": 0.2)";
    json calls = json::array({{{"name", "create_project"}, {"arguments", {{"path", project.string()}}}}});
    for (const char* text : {"Why does tea go bitter?", "Water", "Leaves"})
        calls.push_back({{"name", "add_text"}, {"arguments", json::parse(R"({"text": ")" + std::string(text) +
                                                                          R"(", )" + quick + "}")}});
    // A long line over a quick first item: it is still being spoken when
    // item 1, the next narrated item, comes.
    calls.push_back({{"name", "add_narration"},
                     {"arguments",
                      {{"index", 0},
                       {"text", "Tea goes bitter when the water is too hot or the leaves sit in it for far too long."}}}});
    calls.push_back({{"name", "add_narration"}, {"arguments", {{"index", 1}, {"text", "Pour it just off the boil."}}}});
    calls.push_back({{"name", "make_music"}, {"arguments", args(R"({"mood": "Calm"})")}});  // 6
    calls.push_back({{"name", "review_production"}, {"arguments", json::object()}});      // 7
    calls.push_back({{"name", "auto_direct"}, {"arguments", json::object()}});            // 8
    calls.push_back({{"name", "get_project"}, {"arguments", json::object()}});            // 9
    calls.push_back({{"name", "review_production"}, {"arguments", json::object()}});      // 10
    calls.push_back({{"name", "auto_direct"}, {"arguments", json::object()}});            // 11
    calls.push_back({{"name", "get_project"}, {"arguments", json::object()}});            // 12
    calls.push_back({{"name", "update_element"}, {"arguments", args(R"({"index": 2, "pause_secs": 6})")}});  // 13
    calls.push_back({{"name", "review_production"}, {"arguments", json::object()}});      // 14
    calls.push_back({{"name", "set_scene"}, {"arguments", {{"music", own_music.string()}}}});  // 15
    calls.push_back({{"name", "review_production"}, {"arguments", json::object()}});      // 16
    calls.push_back({{"name", "update_element"}, {"arguments", args(R"({"index": 2, "pause_secs": 2})")}});  // 17

    auto ran = run_sdk_scenario(kMusicReviewInstall, calls, dir, std::chrono::minutes(5));
    ASSERT_TRUE(ran) << ran.error();
    const json& results = *ran;
    ASSERT_EQ(results.size(), calls.size());

    // Before directing: item 0's voice talks over item 1, whose voice then
    // starts late; each names its item as "item" does.
    const json first_review = answer_of(results[7]);
    const auto over = findings_with(first_review["issues"], "Item 0's voice lasts");
    ASSERT_EQ(over.size(), 1u) << first_review.dump(2);
    EXPECT_EQ(over[0]["item"], 0);
    EXPECT_EQ(over[0]["severity"], "medium");
    const auto late = findings_with(first_review["issues"], "Item 1's pictures wait");
    ASSERT_EQ(late.size(), 1u) << first_review.dump(2);
    EXPECT_EQ(late[0]["item"], 1);
    // Music made without a length lasts as long as the video.
    EXPECT_TRUE(findings_with(first_review["issues"], "The music lasts").empty());

    // Directed: the pictures wait for the voice, and the review agrees.
    const json directed = answer_of(results[8]);
    const std::vector<std::string> changes = directed["changes"];
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [](const std::string& line) {
        return line.starts_with("Held ") && line.ends_with(" item(s) on screen until the voice before the next one ends.");
    })) << directed.dump(2);
    const json second_review = answer_of(results[10]);
    EXPECT_EQ(directed["remaining_issues"], second_review["issues"]);
    EXPECT_EQ(directed["score"], second_review["score"]);
    for (const char* words : {"voice lasts", "pictures wait", "long pauses", "The music lasts"})
        EXPECT_TRUE(findings_with(second_review["issues"], words).empty()) << words << second_review.dump(2);
    EXPECT_GT(second_review["length_secs"], first_review["length_secs"]);

    // A second pass changes nothing and scores the same.
    const json again = answer_of(results[11]);
    EXPECT_EQ(again["score"], directed["score"]);
    EXPECT_EQ(again["remaining_issues"], directed["remaining_issues"]);
    EXPECT_EQ(answer_of(results[12]), answer_of(results[9]));

    // A tool that lengthens the video has the composed music made again to it.
    const fs::path composed = answer_of(results[6])["music"].get<std::string>();
    const json lengthened = answer_of(results[14]);
    EXPECT_GT(lengthened["length_secs"], second_review["length_secs"]);
    EXPECT_EQ(wav_samples(composed),
              voice::composer_length(std::max(lengthened["length_secs"].get<float>(), 10.0f)));
    EXPECT_TRUE(findings_with(lengthened["issues"], "The music lasts").empty());

    // Music of the user's own is reported when it is shorter than the video,
    // and never rewritten.
    const auto own = findings_with(answer_of(results[16])["issues"], "The music lasts 5.0 s but the video runs");
    ASSERT_EQ(own.size(), 1u) << answer_of(results[16]).dump(2);
    EXPECT_EQ(own[0]["severity"], "medium");
    EXPECT_TRUE(own[0]["item"].is_null());
    EXPECT_EQ(wav_samples(own_music), 5u * 44100u);
    EXPECT_EQ(wav_samples(composed),
              voice::composer_length(std::max(lengthened["length_secs"].get<float>(), 10.0f)));
}

}  // namespace
}  // namespace ovrane::mcp::testing
