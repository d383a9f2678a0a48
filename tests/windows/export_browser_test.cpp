// Exports from the real editor window under Xvfb. A test cannot click the
// window, so the editor is told through OVRANE_TEST_EXPORT_TO what the save
// dialog would have answered; everything from there on (the export worker,
// the outcome, closing, the hand-off to background jobs) is the program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../cli/entry_support.hpp"
#include "../cli/running_support.hpp"
#include "app/editor_app.hpp"
#include "jobs/job_record.hpp"
#include "model/project_file.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
namespace fs = std::filesystem;

// A project of one short text item: a video of draw + 0.5 seconds.
fs::path tiny_project(const fs::path& dir, float draw = 0.5f) {
    model::Project p = app::starter_project();
    p.elements.resize(1);
    // Fading in, nothing moves: every frame is painted once, without blur.
    p.elements[0].reveal = model::Reveal::Fade;
    p.elements[0].move_secs = 0.0f;
    p.elements[0].draw_secs = draw;
    p.elements[0].pause_secs = 0.5f;
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.0f;
    const fs::path file = dir / "talk.strovel";
    test_support::spit(file, model::write_project_pretty(p));
    return file;
}

platform::Output editor_export(const fs::path& project, const fs::path& to, std::vector<platform::EnvEdit> env,
                               std::vector<std::string> extra = {}) {
    platform::Command command;
    command.program = "xvfb-run";
    command.args = {"-a", "-s", "-screen 0 1600x1000x24", test::ovrane_binary().string(), project.string()};
    command.args.insert(command.args.end(), extra.begin(), extra.end());
    command.env = std::move(env);
    command.env.push_back({"OVRANE_TEST_EXPORT_TO", to.string()});
    auto run = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = std::chrono::minutes(3)});
    if (!run) {
        ADD_FAILURE() << run.error();
        return {};
    }
    return std::move(*run);
}

// ffprobe's "codec,width,height" of the first video stream.
std::string probe(const fs::path& video) {
    platform::Command command;
    command.program = "ffprobe";
    command.args = {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height",
                    "-of", "csv=p=0", video.string()};
    auto out = platform::run(command);
    if (!out || !out->success()) return "unreadable";
    std::string text = out->out;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

TEST(EditorExportWindow, Mp4IsAnH264VideoOf1920By1080) {
    test::TempFolder temp;
    const fs::path project = tiny_project(temp.path);
    const platform::Output run = editor_export(project, temp.path / "talk.mp4", {});
    ASSERT_TRUE(run.success()) << run.err;
    EXPECT_NE(run.err.find("Saved " + (temp.path / "talk.mp4").string()), std::string::npos) << run.err;
    EXPECT_EQ(probe(temp.path / "talk.mp4"), "h264,1920,1080");
}

TEST(EditorExportWindow, TallAndSquareGifsAndAPngFolder) {
    test::TempFolder temp;
    const fs::path project = tiny_project(temp.path);
    const platform::Output gifs =
        editor_export(project, temp.path / "talk.gif", {{"OVRANE_TEST_EXPORT_SHAPES", "tall,square"}});
    ASSERT_TRUE(gifs.success()) << gifs.err;
    EXPECT_EQ(probe(temp.path / "talk (tall).gif"), "gif,360,640");
    EXPECT_EQ(probe(temp.path / "talk (square).gif"), "gif,360,360");
    EXPECT_FALSE(fs::exists(temp.path / "talk.gif"));

    const platform::Output frames = editor_export(project, temp.path / "talk frames", {}, {"--quality", "360"});
    ASSERT_TRUE(frames.success()) << frames.err;
    EXPECT_EQ(test_support::files_in(temp.path / "talk frames").size(), 25u) << "one second at 25 frames a second";
    EXPECT_EQ(probe(temp.path / "talk frames" / "frame_00001.png"), "png,640,360");
}

TEST(EditorExportWindow, ClosingMidExportHandsTheShapeToABackgroundJob) {
    test::TempFolder temp;
    // Long enough at full size that the window closes well before the last
    // frame: it closes in the first frame after one was painted.
    const fs::path project = tiny_project(temp.path, 2.0f);
    const fs::path out = temp.path / "talk.mp4";
    const platform::Output run = editor_export(project, out, {{"OVRANE_TEST_CLOSE", "painting"}});
    ASSERT_TRUE(run.success()) << run.err;

    // One job for the one shape, reading the hand-off file beside its record.
    std::optional<jobs::JobInfo> job;
    ASSERT_TRUE(test::eventually([&] {
        for (const jobs::JobInfo& j : jobs::load_jobs())
            if (j.out == out.string()) job = j;
        return job && job->state != "running";
    })) << "the job never finished";
    EXPECT_EQ(job->state, "done") << job->message;
    EXPECT_EQ(job->shape, "wide");
    EXPECT_EQ(job->quality, 1080u);
    EXPECT_EQ(fs::path(job->project).parent_path(), jobs::jobs_dir());
    EXPECT_EQ(fs::path(job->project).filename().string().rfind("handoff-", 0), 0u) << job->project;
    EXPECT_EQ(probe(out), "h264,1920,1080");
}

}  // namespace
