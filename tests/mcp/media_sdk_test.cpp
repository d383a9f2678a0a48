// An agent narrates, scores, looks at and exports a short video through the
// official MCP client over standard input and output, follows background
// exports to the end and cancels one. Real espeak-ng, ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "mcp/mcp_tools_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"

namespace ovrane::mcp::testing {
namespace {

const fs::path kClientSource = mcp::testing::sdk_client_source();
// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kMediaInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_media";

// Probes a video's streams and duration. A probe that cannot run or exits with an error is
// recorded as a test failure and gives an empty object, so only the output of a successful run is
// parsed.
json ffprobe(const fs::path& video) {
    platform::Command probe;
    probe.program = "ffprobe";
    probe.args = {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height", "-show_entries",
                  "format=duration", "-of", "json", video.string()};
    auto probed = platform::run(probe, {.timeout = std::chrono::minutes(1)});
    EXPECT_TRUE(probed && probed->success()) << (probed ? probed->err : probed.error());
    return probed && probed->success() ? json::parse(probed->out) : json::object();
}

// A tool's answer travels as JSON text inside the first content item, so it needs a second parse.
// The error flag is checked first, which prints the whole result of a refused call before parsing
// can throw on a plain error message.
json answer_of(const json& result) {
    EXPECT_EQ(result["isError"], false) << result.dump();
    return json::parse(result["content"][0]["text"].get<std::string>());
}

TEST(MediaToolsThroughTheSdk, NarrateScoreRenderExportAndFollowJobs) {
    const auto installed = mcp::testing::install_sdk_client(kMediaInstall);
    ASSERT_TRUE(installed) << (installed ? std::string() : installed.error());
    // Node resolves packages from the folder of the importing script, so the scenario has to sit
    // in the install folder. Overwriting lets an edited script take effect when the folder is left
    // from an earlier run.
    fs::copy_file(kClientSource / "media_scenario.mjs", kMediaInstall / "media_scenario.mjs",
                  fs::copy_options::overwrite_existing);

    const fs::path dir = test_support::scratch_dir("sdk-media");
    const fs::path project = dir / "tea.strovel";
    // Members without braces, spliced into each text's arguments below; the short times keep the
    // exported video short.
    const std::string quick = R"("draw_secs": 0.4, "pause_secs": 0.2, "move_secs": 0.2)";
    // The order is fixed, because the checks read the results by position: 0 creates the project,
    // 1 sets the scene, 2 to 4 add texts, 5 to 7 narrate, 8 makes music, 9 renders and 10 exports.
    // A call inserted here shifts every later index.
    json calls = json::array({
        {{"name", "create_project"}, {"arguments", {{"path", project.string()}, {"title", "Tea"}}}},
        {{"name", "set_scene"},
         {"arguments", args(R"({"end_hold_secs": 0.2, "zoom_out_at_end": false, "voice_pacing": "wait"})")}},
    });
    for (const char* text : {"Leaves", "Water", "Cup"})
        calls.push_back({{"name", "add_text"}, {"arguments", json::parse(R"({"text": ")" + std::string(text) +
                                                                          R"(", )" + quick + "}")}});
    for (int index = 0; index < 3; ++index)
        calls.push_back({{"name", "add_narration"},
                         {"arguments", {{"index", index}, {"text", std::vector<std::string>{"Pick.", "Pour.", "Sip."}[index]}}}});
    calls.push_back({{"name", "make_music"}, {"arguments", args(R"({"mood": "Calm"})")}});
    calls.push_back({{"name", "render_frame"}, {"arguments", {{"out", (dir / "look.png").string()}, {"shape", "square"}, {"time", 1}}}});
    calls.push_back({{"name", "export_video"}, {"arguments", {{"out", (dir / "tea.mp4").string()}, {"quality", 360}}}});
    test_support::spit(dir / "calls.json", calls.dump());

    platform::Command client;
    client.program = "node";
    // The script gets the server program, the call list, and two outputs: one for the background
    // exports that finish, one for the export that is cancelled.
    client.args = {(kMediaInstall / "media_scenario.mjs").string(), (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(),
                   (dir / "calls.json").string(), (dir / "bg.mp4").string(), (dir / "stopped.mp4").string()};
    client.working_dir = dir;
    // The limit covers the whole scenario, background exports included.
    auto ran = platform::run(client, {.timeout = std::chrono::minutes(20)});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->out << ran->err;
    const json report = json::parse(ran->out);
    // Every line the server wrote was a JSON-RPC message.
    EXPECT_EQ(report["errors"], json::array());

    const json& results = report["results"];
    ASSERT_EQ(results.size(), calls.size());
    // Two set-up calls and three texts come first, so the narrations are results 5, 6 and 7.
    for (std::size_t i = 5; i < 8; ++i) {
        const json narrated = answer_of(results[i]);
        EXPECT_EQ(narrated["model"], "system");
        EXPECT_GT(narrated["secs"].get<double>(), 0.1);
        EXPECT_LT(narrated["plays_from"].get<double>(), narrated["plays_until"].get<double>());
    }
    const json music = answer_of(results[8]);
    EXPECT_EQ(music["beats_per_minute"], 72.0);
    EXPECT_TRUE(fs::exists(music["music"].get<std::string>()));
    const json frame = answer_of(results[9]);
    EXPECT_EQ(frame["shape"], "square");
    EXPECT_TRUE(fs::exists(dir / "look.png"));

    const json exported = answer_of(results[10]);
    ASSERT_EQ(exported["videos"].size(), 1u);
    const json facts = ffprobe(dir / "tea.mp4");
    std::vector<std::string> streams;
    for (const json& stream : facts["streams"]) streams.push_back(stream["codec_type"].get<std::string>() + "/" +
                                                                   stream["codec_name"].get<std::string>());
    // The comparison is ordered: video first, then one audio stream that carries the sound.
    EXPECT_EQ(streams, (std::vector<std::string>{"video/h264", "audio/aac"}));
    // ffprobe writes the duration as a string, hence the conversion. The slack of 0.3 s allows for
    // streams that end on whole frames rather than at the exact second.
    EXPECT_NEAR(std::stod(facts["format"]["duration"].get<std::string>()), exported["secs"].get<double>(), 0.3);

    ASSERT_EQ(report["jobs"].size(), 3u);
    for (const json& job : report["jobs"]) {
        EXPECT_EQ(job["final"]["state"], "done") << job.dump();
        EXPECT_EQ(job["final"]["frame"], job["final"]["total"]);
        // The path comes from the job itself, since the shape can be part of the file name, as in
        // "bg (tall).mp4" below. Two streams mean that the background exports kept their sound
        // too.
        const json shape_facts = ffprobe(job["final"]["out"].get<std::string>());
        EXPECT_EQ(shape_facts["streams"].size(), 2u) << job.dump();
    }
    EXPECT_TRUE(fs::exists(dir / "bg (tall).mp4"));
    const json stopped = report["cancelled"];
    // The reply to the cancel request names the job it stops, which must be the job whose final
    // state is read next.
    EXPECT_EQ(stopped["cancelling"]["cancelling"], stopped["final"]["id"]);
    EXPECT_EQ(stopped["final"]["state"], "cancelled") << stopped.dump();
    EXPECT_FALSE(fs::exists(dir / "stopped.mp4"));
}

}  // namespace
}  // namespace ovrane::mcp::testing
