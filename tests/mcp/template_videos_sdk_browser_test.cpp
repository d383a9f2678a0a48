// An agent builds one video from each of the 12 templates through the
// official MCP client over standard input and output: a fresh project, the
// template from its examples, the automatic cinematic pass, the review and an
// MP4 export (cards drawn by the real browser). Every video must play, and one
// frame of each goes onto a contact sheet in the build folder for a person to
// look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "mcp/mcp_tools_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "model/timing.hpp"
#include "platform/process.hpp"
#include "snippets/templates.hpp"

namespace ovrane::mcp::testing {
namespace {

// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kTemplatesInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_templates";
const fs::path kContactSheet = fs::path(OVRANE_BINARY_DIR) / "template_contact_sheet.png";
// The smallest picture the export paints: twelve videos at 720 take minutes
// on a busy machine, and what is checked here is that every one plays.
constexpr int kQuality = 360;

// The number of items template `id` builds from its examples on a fresh
// project (the same in every process on this computer).
std::size_t template_item_count(const fs::path& dir, const std::string& id) {
    McpSession probe = new_mcp_session((dir / ("probe-" + id + ".strovel")).string());
    const ToolOutcome built = call_tool(probe, "create_from_template", json{{"template", id}});
    EXPECT_TRUE(built) << (built ? std::string() : built.error());
    return probe.project.elements.size();
}

json answer_of(const json& result) {
    EXPECT_EQ(result["isError"], false) << result.dump();
    return json::parse(result["content"][0]["text"].get<std::string>());
}

// The frame at `secs` of `video` as a PNG.
void grab_frame(const fs::path& video, double secs, const fs::path& png) {
    platform::Command grab;
    grab.program = "ffmpeg";
    grab.args = {"-v", "error", "-y", "-ss", fmt::format("{:.2f}", secs), "-i", video.string(), "-frames:v", "1",
                 png.string()};
    auto grabbed = platform::run(grab, {.timeout = std::chrono::minutes(1)});
    ASSERT_TRUE(grabbed && grabbed->success()) << (grabbed ? grabbed->err : grabbed.error());
}

// Asks for the job's record until it leaves "running" (as an agent polls;
// the deadline only stops a hang).
json follow_job(const std::string& id) {
    McpSession asker = new_mcp_session(std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(15);
    for (;;) {
        const ToolOutcome status = call_tool(asker, "job_status", json{{"id", id}});
        if (!status) return json{{"error", status.error()}};
        if ((*status)["state"] != "running" || std::chrono::steady_clock::now() > deadline) return *status;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Exports running side by side at most: each draws its cards in a browser of
// its own, and twelve browsers with their painters on a two-core machine can
// hold a card's page past the engine's time limit.
constexpr std::size_t kSideBySide = 4;

TEST(TemplateVideosThroughTheSdk, EveryTemplateDirectedReviewedAndExportedPlays) {
    const fs::path dir = test_support::scratch_dir("sdk-templates");
    const fs::path frames = dir / "frames";
    fs::create_directories(frames);
    const std::size_t total = snippets::TEMPLATES.size();
    std::chrono::steady_clock::duration scenario_time{};
    for (std::size_t first = 0; first < total; first += kSideBySide) {
        const std::size_t last = std::min(total, first + kSideBySide);
        json calls = json::array();
        // Where each template's answers start, and how many items it has.
        std::vector<std::size_t> starts;
        std::vector<std::size_t> counts;
        for (std::size_t t = first; t < last; ++t) {
            const std::string id(snippets::TEMPLATES[t].id);
            starts.push_back(calls.size());
            counts.push_back(template_item_count(dir, id));
            calls.push_back({{"name", "create_project"}, {"arguments", {{"path", (dir / (id + ".strovel")).string()}}}});
            calls.push_back({{"name", "create_from_template"}, {"arguments", {{"template", id}}}});
            calls.push_back({{"name", "auto_direct"}, {"arguments", json::object()}});
            calls.push_back({{"name", "review_production"}, {"arguments", json::object()}});
            // Quick items and a short closing hold keep the videos short: the
            // pictures stay as directed.
            calls.push_back({{"name", "set_scene"}, {"arguments", {{"end_hold_secs", 0.6}}}});
            for (std::size_t index = 0; index < counts.back(); ++index)
                calls.push_back(
                    {{"name", "update_element"},
                     {"arguments", {{"index", index}, {"draw_secs", 0.4}, {"pause_secs", 0.1}, {"move_secs", 0.2}}}});
            // In the background: the group's exports run side by side.
            calls.push_back({{"name", "export_video"},
                             {"arguments",
                              {{"out", (dir / (id + ".mp4")).string()}, {"quality", kQuality}, {"background", true}}}});
        }
        const auto began = std::chrono::steady_clock::now();
        auto ran = run_sdk_scenario(kTemplatesInstall, calls, dir, std::chrono::minutes(20));
        scenario_time += std::chrono::steady_clock::now() - began;
        ASSERT_TRUE(ran) << ran.error();
        ASSERT_EQ(ran->size(), calls.size());

        for (std::size_t t = first; t < last; ++t) {
            const std::string id(snippets::TEMPLATES[t].id);
            SCOPED_TRACE(id);
            const json* results = &(*ran)[starts[t - first]];
            const std::size_t count = counts[t - first];
            const json built = answer_of(results[1]);
            EXPECT_EQ(built["items"].size(), count);
            EXPECT_FALSE(built["beats"].empty());
            EXPECT_EQ(built["shape"], "wide");
            const json directed = answer_of(results[2]);
            EXPECT_FALSE(directed["changes"].empty());
            EXPECT_EQ(directed["changes"].back(), "Added Corporate background music from the built-in composer.");
            const json review = answer_of(results[3]);
            EXPECT_EQ(directed["score"], review["score"]);
            EXPECT_EQ(directed["remaining_issues"], review["issues"]);
            const json started = answer_of(results[5 + count]);
            ASSERT_EQ(started["jobs"].size(), 1u);
            const json finished = follow_job(started["jobs"][0]["job"].get<std::string>());
            ASSERT_EQ(finished["state"], "done") << finished.dump();
            ASSERT_EQ(finished["frame"], finished["total"]);
            auto saved = load_project_file((dir / (id + ".strovel")).string());
            ASSERT_TRUE(saved) << saved.error();
            const double secs = model::video_length(*saved);

            const fs::path video = dir / (id + ".mp4");
            expect_h264_video(video, 640, 360, secs);
            // The closing hold, with the whole board in view.
            grab_frame(video, secs - 0.5, frames / fmt::format("frame-{:02}.png", t));
        }
    }
    // For the person reading the log: how long the agent's part took.
    ::testing::Test::RecordProperty(
        "scenario_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(scenario_time).count()));

    platform::Command sheet;
    sheet.program = "ffmpeg";
    sheet.args = {"-v", "error", "-y", "-i", (frames / "frame-%02d.png").string(), "-vf",
                  "tile=4x3:padding=8:margin=8:color=gray", "-frames:v", "1", kContactSheet.string()};
    auto made = platform::run(sheet, {.timeout = std::chrono::minutes(1)});
    ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error());
    EXPECT_TRUE(fs::exists(kContactSheet));
}

}  // namespace
}  // namespace ovrane::mcp::testing
