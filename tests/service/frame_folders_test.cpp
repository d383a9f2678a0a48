// An export named as a folder writes its PNG frames only into a new folder,
// an empty one, or one holding nothing but the frames of an earlier export
// (replaced whole); a folder holding anything else is refused with what it
// holds, and left as it was. Through every door that exports: the agent's
// over stdio and HTTP (foreground and background), `ovrane tool` and
// `ovrane P --export`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doors_support.hpp"
#include "support/png_writer.hpp"
#include "support/test_files.hpp"

namespace ovrane::test {
namespace {

namespace fs = std::filesystem;

// The names in the folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::path& file : test_support::files_in(folder)) names.push_back(file.filename().string());
    std::ranges::sort(names);
    return names;
}

void write_frame(const fs::path& file) {
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    ASSERT_EQ(test_support::write_png_file(file, pixels.data(), 4, 4, 4), "");
}

// A door that exports the project into a folder: the tool's answer.
struct ExportDoor {
    std::string name;
    std::function<ToolAnswer(const fs::path& folder)> run;
};

TEST(FrameFolders, FramesGoOnlyIntoANewEmptyOrFramesOnlyFolderThroughEveryDoor) {
    const fs::path dir = test_support::scratch_dir("frame-folders");
    const fs::path project = dir / "talk.strovel";
    const Door tool = command_line_door(dir, project);
    ASSERT_FALSE(tool.call("create_project", {{"path", project.string()}}).failed);
    ASSERT_FALSE(tool.call("set_scene", {{"end_hold_secs", 0.1}, {"zoom_out_at_end", false}}).failed);
    ASSERT_FALSE(tool.call("add_text", {{"text", "Hi"}, {"draw_secs", 0.2}, {"pause_secs", 0.1}}).failed);

    const Door stdio = stdio_door(dir);
    const Door http = http_door();
    ASSERT_FALSE(stdio.call("open_project", {{"path", project.string()}}).failed);
    ASSERT_FALSE(http.call("open_project", {{"path", project.string()}}).failed);
    auto agent_export = [](const Door& door, bool background) {
        return [&door, background](const fs::path& folder) {
            json arguments{{"out", folder.string()}, {"quality", 360}};
            if (background) arguments["background"] = true;
            return door.call("export_video", arguments);
        };
    };
    const std::vector<ExportDoor> doors = {
        {"agent over stdio", agent_export(stdio, false)},
        {"agent over HTTP", agent_export(http, false)},
        {"ovrane tool", agent_export(tool, false)},
        {"ovrane --export",
         [&](const fs::path& folder) {
             EntryRun run = run_ovrane({project.string(), "--export", folder.string(), "--quality", "360"}, {}, dir,
                                       std::chrono::minutes(3));
             return ToolAnswer{run.code != 0, run.code == 0 ? run.out : run.err};
         }},
    };
    // Only refusals go through the background job: a video started in the
    // background is the job's, told apart by its own tests.
    const ExportDoor background{"agent's background job", agent_export(stdio, true)};

    for (std::size_t n = 0; n < doors.size() + 1; ++n) {
        const ExportDoor& door = n < doors.size() ? doors[n] : background;
        SCOPED_TRACE(door.name);
        const fs::path place = dir / ("door-" + std::to_string(n));

        // Someone's folder: refused, naming what it holds, and left alone.
        const fs::path theirs = place / "theirs";
        fs::create_directories(theirs / "notes");
        test_support::spit(theirs / "a.txt", "mine");
        test_support::spit(theirs / "c.md", "mine too");
        write_frame(theirs / "b.png");
        write_frame(theirs / "frame_00001.png");
        const std::vector<std::string> held = names_in(theirs);
        const ToolAnswer refused = door.run(theirs);
        EXPECT_TRUE(refused.failed);
        EXPECT_NE(refused.text.find("Can't write frames into " + theirs.string() +
                                    ": it holds other files (a.txt, b.png, c.md, \u2026); choose a new or empty folder."),
                  std::string::npos)
            << refused.text;
        EXPECT_EQ(names_in(theirs), held);
        if (n == doors.size()) continue;

        // A new folder and an empty one take the frames.
        const fs::path fresh = place / "fresh";
        const ToolAnswer made = door.run(fresh);
        ASSERT_FALSE(made.failed) << made.text;
        const std::vector<std::string> frames = names_in(fresh);
        ASSERT_GT(frames.size(), 2u);
        EXPECT_EQ(frames.front(), "frame_00001.png");
        const fs::path empty = place / "empty";
        fs::create_directories(empty);
        ASSERT_FALSE(door.run(empty).failed);
        EXPECT_EQ(names_in(empty), frames);

        // An earlier export's frames are replaced whole: one past the new
        // count goes too.
        const fs::path earlier = place / "earlier";
        fs::create_directories(earlier);
        write_frame(earlier / "frame_00001.png");
        write_frame(earlier / "frame_99999.png");
        const ToolAnswer replaced = door.run(earlier);
        EXPECT_FALSE(replaced.failed) << replaced.text;
        EXPECT_EQ(names_in(earlier), frames);
    }
}

}  // namespace
}  // namespace ovrane::test
