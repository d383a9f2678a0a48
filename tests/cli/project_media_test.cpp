// A project made by the tools in a subfolder keeps finding its narration and
// pictures from any working folder, and media that can't be read is said,
// not passed off: the real program, espeak-ng, ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "entry_support.hpp"
#include "export/export_support.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;

// Runs `ovrane tool NAME ARGS...` in `dir` and expects it to succeed.
void tool(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "tool");
    const EntryRun run = run_ovrane(args, {}, dir);
    ASSERT_EQ(run.code, 0) << args[1] << ": " << run.err;
}

// The lines of the error output that say a file can't be read.
std::vector<std::string> unreadable_lines(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find_first_of("\r\n", start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.find("can't be read") != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

TEST(ProjectMedia, AProjectInASubfolderFindsItsMediaFromItsOwnFolderAndSaysWhatIsMissing) {
    TempFolder dir;
    const fs::path proj = dir.path / "proj";
    const std::string project = "proj/mini.strovel";
    const std::string quick[] = {"move_secs=0.2", "draw_secs=0.4", "pause_secs=0.2"};
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"create_project", "path=" + project}));
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"set_scene", project, "end_hold_secs=0.2", "zoom_out_at_end=false"}));
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"add_text", project, "text=Hi", quick[0], quick[1], quick[2]}));
    // The agent names the picture from the project's folder, not its own.
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "mcp" / "picture.png", proj / "pic.png");
    ASSERT_NO_FATAL_FAILURE(
        tool(dir.path, {"add_image", project, "path=pic.png", "width=200", quick[0], quick[1], quick[2]}));
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"add_narration", project, "index=0", "text=Hello there."}));

    // The file names its media from its own folder.
    const std::string stored = test_support::slurp(proj / "mini.strovel");
    EXPECT_NE(stored.find("\"audio\": \"mini media/narration-1.wav\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"path\": \"pic.png\""), std::string::npos) << stored;
    ASSERT_TRUE(fs::is_regular_file(proj / "mini media" / "narration-1.wav"));

    // Exported from the project's own folder, the video has the voice.
    EntryRun voiced = run_ovrane({"mini.strovel", "--export", "voiced.mp4", "--quality", "360"}, {}, proj);
    ASSERT_EQ(voiced.code, 0) << voiced.err;
    EXPECT_EQ(unreadable_lines(voiced.err), std::vector<std::string>{}) << voiced.err;
    EXPECT_EQ(export_testing::probe_video(proj / "voiced.mp4").audio_codec, "aac");

    // A file written before paths were kept beside the project named its clip
    // from the folder its writer ran in; from there it is still found.
    std::string older = stored;
    older.replace(older.find("mini media/narration-1.wav"), 26, "proj/mini media/narration-1.wav");
    test_support::spit(proj / "older.strovel", older);
    EntryRun old_run = run_ovrane({"proj/older.strovel", "--export", "older.mp4", "--quality", "360"}, {}, dir.path);
    ASSERT_EQ(old_run.code, 0) << old_run.err;
    EXPECT_EQ(export_testing::probe_video(dir.path / "older.mp4").audio_codec, "aac");

    // With the clip and the picture gone, the export still runs and says, once
    // each, which file is missing and what the video lacks.
    fs::remove(proj / "mini media" / "narration-1.wav");
    fs::remove(proj / "pic.png");
    const std::string clip_note = "The narration clip \"" + (proj / "mini media" / "narration-1.wav").string() +
                                  "\" can't be read, so its voice is left out.";
    const std::string picture_note = "The picture \"" + (proj / "pic.png").string() +
                                     "\" can't be read, so an empty placeholder box stands in for it.";
    EntryRun silent =
        run_ovrane({"mini.strovel", "--export", "silent.mp4", "--quality", "360", "--shape", "wide,square"}, {}, proj);
    ASSERT_EQ(silent.code, 0) << silent.err;
    EXPECT_TRUE(silent.out.starts_with("Saved silent (wide).mp4, silent (square).mp4 in ")) << silent.out;
    EXPECT_EQ(unreadable_lines(silent.err), (std::vector<std::string>{clip_note, picture_note})) << silent.err;
    EXPECT_EQ(export_testing::probe_video(proj / "silent (wide).mp4").audio_codec, "");

    // A still has no sound to lose: only the picture is named.
    EntryRun still = run_ovrane({"mini.strovel", "--still", "look.png", "--preview-at", "1"}, {}, proj);
    ASSERT_EQ(still.code, 0) << still.err;
    EXPECT_EQ(unreadable_lines(still.err), std::vector<std::string>{picture_note}) << still.err;
    EXPECT_TRUE(fs::is_regular_file(proj / "look.png"));
}

// A hand-edited project may name a pipe or a device as its picture, music or
// narration clip. Opening a pipe nobody writes waits for a writer, and a device
// never ends: the still and the export must not hang on them (not even until
// killed) but carry on without them and say so, like a missing file.
TEST(ProjectMedia, APipeOrADeviceNamedAsMediaIsSaidAndNeverWaitedOn) {
    TempFolder dir;
    const std::string quick[] = {"move_secs=0.2", "draw_secs=0.4", "pause_secs=0.2"};
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"create_project", "path=p.strovel"}));
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"set_scene", "p.strovel", "end_hold_secs=0.2", "zoom_out_at_end=false"}));
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"add_text", "p.strovel", "text=Hi", quick[0], quick[1], quick[2]}));
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "mcp" / "picture.png", dir.path / "pic.png");
    ASSERT_NO_FATAL_FAILURE(
        tool(dir.path, {"add_image", "p.strovel", "path=pic.png", "width=200", quick[0], quick[1], quick[2]}));
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"add_narration", "p.strovel", "index=0", "text=Hello there."}));

    // The picture and the clip become pipes; the music is a device.
    const fs::path clip = dir.path / "p media" / "narration-1.wav";
    for (const fs::path& pipe : {dir.path / "pic.png", clip}) {
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << pipe;
    }
    std::string stored = test_support::slurp(dir.path / "p.strovel");
    const std::string music_key = "\"music\": null";
    ASSERT_NE(stored.find(music_key), std::string::npos) << stored;
    stored.replace(stored.find(music_key), music_key.size(), "\"music\": \"/dev/zero\"");
    test_support::spit(dir.path / "p.strovel", stored);

    const std::string picture_note = "The picture \"" + (dir.path / "pic.png").string() +
                                     "\" can't be read, so an empty placeholder box stands in for it.";
    const std::string clip_note = "The narration clip \"" + clip.string() + "\" can't be read, so its voice is left out.";
    const std::string music_note = "The music file \"/dev/zero\" can't be read, so the video has no music.";

    EntryRun still = run_ovrane({"p.strovel", "--still", "look.png", "--preview-at", "1"}, {}, dir.path);
    ASSERT_EQ(still.code, 0) << still.err;
    EXPECT_EQ(unreadable_lines(still.err), std::vector<std::string>{picture_note}) << still.err;
    EXPECT_TRUE(fs::is_regular_file(dir.path / "look.png"));

    EntryRun video = run_ovrane({"p.strovel", "--export", "v.mp4", "--quality", "360"}, {}, dir.path);
    ASSERT_EQ(video.code, 0) << video.err;
    EXPECT_EQ(unreadable_lines(video.err), (std::vector<std::string>{clip_note, picture_note, music_note})) << video.err;
    EXPECT_EQ(export_testing::probe_video(dir.path / "v.mp4").audio_codec, "");
}

// A picture or a vector picture that has grown past what its kind may be (a
// sparse 2 GB file) is left out, and said, as one that became a pipe is:
// through the still and the agent's still.
TEST(ProjectMedia, PicturesThatGrewPastTheirLimitAreSaidAsPipesAre) {
    TempFolder dir;
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"create_project", "path=p.strovel"}));
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "mcp" / "picture.png", dir.path / "pic.png");
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "thorvg" / "bands.svg", dir.path / "shape.svg");
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"add_image", "p.strovel", "path=pic.png", "width=200"}));
    ASSERT_NO_FATAL_FAILURE(tool(dir.path, {"add_image", "p.strovel", "path=shape.svg", "width=200"}));
    std::vector<std::string> notes;
    for (const char* name : {"pic.png", "shape.svg"}) {
        const fs::path grown = dir.path / name;
        fs::remove(grown);
        test_support::spit(grown, "");
        fs::resize_file(grown, std::uintmax_t(2) << 30);  // sparse
        notes.push_back("The picture \"" + grown.string() +
                        "\" can't be read, so an empty placeholder box stands in for it.");
    }

    EntryRun still = run_ovrane({"p.strovel", "--still", "look.png", "--preview-at", "5"}, {}, dir.path);
    ASSERT_EQ(still.code, 0) << still.err;
    EXPECT_EQ(unreadable_lines(still.err), notes) << still.err;
    EXPECT_TRUE(fs::is_regular_file(dir.path / "look.png"));

    EntryRun agent = run_ovrane({"tool", "render_frame", "p.strovel", "out=agent.png", "time=5"}, {}, dir.path);
    ASSERT_EQ(agent.code, 0) << agent.err;
    const nlohmann::json answer = nlohmann::json::parse(agent.out, nullptr, false);
    EXPECT_EQ(answer.value("notes", nlohmann::json()), nlohmann::json(notes)) << agent.out;
}

}  // namespace
