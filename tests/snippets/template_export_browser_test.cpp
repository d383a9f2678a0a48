// Every video template built with its examples and exported by the real
// program to an MP4 (cards through the headless browser), checked with
// ffprobe; the last frame of each video (the closing view of the whole board)
// goes into the build folder's "template-stills" for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cli/entry_support.hpp"
#include "export/export_support.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "scene/decode_picture.hpp"
#include "snippets/snippet_support.hpp"
#include "snippets/templates.hpp"
#include "support/test_files.hpp"

namespace ovrane::snippets {
namespace {

namespace fs = std::filesystem;

// Keeps the exports short (painting takes about a second per second of
// video here): every item moves, draws and pauses in a fifth of a second, and
// cards are shown still (capturing every frame of an animated card takes the
// browser many seconds a card).
void shorten(model::Project& project) {
    for (model::Element& e : project.elements) {
        e.move_secs = std::min(e.move_secs, 0.05f);
        e.draw_secs = std::min(e.draw_secs, 0.1f);
        e.pause_secs = std::min(e.pause_secs, 0.05f);
        if (auto* web = std::get_if<model::WebKind>(&e.kind)) web->card.animate = false;
    }
    project.end_hold_secs = 0.2f;
}

// The video's last frame as a PNG, by ffmpeg.
bool save_last_frame(const fs::path& video, const fs::path& picture) {
    platform::Command command;
    command.program = "ffmpeg";
    command.args = {"-v", "error", "-sseof", "-0.1", "-i", video.string(), "-frames:v", "1", "-update", "1",
                    "-y", picture.string()};
    command.std_in = platform::StdioNull{};
    auto out = platform::run(command);
    return out && out->success();
}

TEST(TemplateExport, EveryTemplateExportsAnMp4AndAStill) {
    const fs::path stills = fs::path(OVRANE_BINARY_DIR) / "template-stills";
    fs::create_directories(stills);
    const fs::path work = test_support::scratch_dir("template-export");
    for (const TemplateDef& def : TEMPLATES) {
        const std::string id(def.id);
        model::Project project = testing::empty_project(model::VideoShape::Wide);
        ASSERT_TRUE(build_from_template(project, id, {}, testing::measure()).has_value()) << id;
        shorten(project);
        const fs::path project_path = work / (id + ".strovel");
        test_support::spit(project_path, model::write_project_pretty(project));

        const fs::path video = work / (id + ".mp4");
        const test::EntryRun exported =
            test::run_ovrane({project_path.string(), "--export", video.string(), "--quality", "360"});
        ASSERT_EQ(exported.code, 0) << id << ": " << exported.err;
        const export_testing::VideoInfo info = export_testing::probe_video(video);
        EXPECT_EQ(info.codec, "h264") << id;
        EXPECT_EQ(info.width, 640) << id;
        EXPECT_EQ(info.height, 360) << id;
        EXPECT_NEAR(info.duration, model::video_length(project), 0.5) << id;

        const fs::path still = stills / (id + ".png");
        fs::remove(still);
        ASSERT_TRUE(save_last_frame(video, still)) << id;
        const auto picture = scene::decode_picture_file(still);
        ASSERT_TRUE(picture.has_value()) << id;
        EXPECT_EQ(picture->width, 640u) << id;
    }
}

}  // namespace
}  // namespace ovrane::snippets
