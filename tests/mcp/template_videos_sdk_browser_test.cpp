// An agent builds one video from each of the 12 templates through the
// official MCP client over standard input and output: a fresh project, the
// template from its examples, the automatic cinematic pass, the review and an
// MP4 export (cards drawn by the real browser). Every video must play, and one
// frame of each goes onto a contact sheet in the build folder for a person to
// look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mcp/mcp_tools_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "platform/process.hpp"
#include "snippets/templates.hpp"

namespace ovrane::mcp::testing {
namespace {

// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kTemplatesInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_templates";
const fs::path kContactSheet = fs::path(OVRANE_BINARY_DIR) / "template_contact_sheet.png";
// The calls each template's video takes.
constexpr std::size_t kCallsPerTemplate = 5;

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

TEST(TemplateVideosThroughTheSdk, EveryTemplateDirectedReviewedAndExportedPlays) {
    const fs::path dir = test_support::scratch_dir("sdk-templates");
    json calls = json::array();
    for (const snippets::TemplateDef& row : snippets::TEMPLATES) {
        const std::string id(row.id);
        calls.push_back({{"name", "create_project"}, {"arguments", {{"path", (dir / (id + ".strovel")).string()}}}});
        calls.push_back({{"name", "create_from_template"}, {"arguments", {{"template", id}}}});
        calls.push_back({{"name", "auto_direct"}, {"arguments", json::object()}});
        calls.push_back({{"name", "review_production"}, {"arguments", json::object()}});
        calls.push_back(
            {{"name", "export_video"}, {"arguments", {{"out", (dir / (id + ".mp4")).string()}, {"quality", 720}}}});
    }
    auto ran = run_sdk_scenario(kTemplatesInstall, calls, dir, std::chrono::minutes(20));
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_EQ(ran->size(), calls.size());

    const fs::path frames = dir / "frames";
    fs::create_directories(frames);
    for (std::size_t t = 0; t < snippets::TEMPLATES.size(); ++t) {
        const std::string id(snippets::TEMPLATES[t].id);
        SCOPED_TRACE(id);
        const json* results = &(*ran)[t * kCallsPerTemplate];
        const json built = answer_of(results[1]);
        EXPECT_EQ(built["items"][0], 0);
        EXPECT_FALSE(built["beats"].empty());
        EXPECT_EQ(built["shape"], "wide");
        const json directed = answer_of(results[2]);
        EXPECT_FALSE(directed["changes"].empty());
        const json review = answer_of(results[3]);
        EXPECT_EQ(directed["score"], review["score"]);
        EXPECT_EQ(directed["remaining_issues"], review["issues"]);
        const json exported = answer_of(results[4]);
        const double secs = exported["secs"].get<double>();

        const fs::path video = dir / (id + ".mp4");
        expect_h264_video(video, 1280, 720, secs);
        // Late in the video, when most of the board has been drawn.
        grab_frame(video, secs * 0.7, frames / fmt::format("frame-{:02}.png", t));
    }

    platform::Command sheet;
    sheet.program = "ffmpeg";
    sheet.args = {"-v", "error", "-y", "-i", (frames / "frame-%02d.png").string(), "-vf",
                  "scale=480:-2,tile=4x3:padding=8:margin=8:color=gray", "-frames:v", "1", kContactSheet.string()};
    auto made = platform::run(sheet, {.timeout = std::chrono::minutes(1)});
    ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error());
    EXPECT_TRUE(fs::exists(kContactSheet));
}

}  // namespace
}  // namespace ovrane::mcp::testing
