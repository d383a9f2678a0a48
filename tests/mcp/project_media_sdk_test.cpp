// An agent that names files relative to its project, through the official
// MCP client: what it adds is found from the project's folder, answers name
// absolute paths, and a clip, picture or music file that later goes missing
// is named in the review, the still and the export instead of being passed
// off. Real espeak-ng, ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "mcp/mcp_tools_support.hpp"
#include "mcp/sdk_scenario.hpp"

namespace ovrane::mcp::testing {
namespace {

// A folder of its own, so no other client test installs into it meanwhile.
const fs::path kProjectMediaInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_project_media";

// The tool's answer is JSON carried as text inside the first content block, so it is parsed a
// second time here. A failed call is recorded but does not stop the helper: its plain sentence
// then goes to json::parse, which throws, and gtest reports that too.
json answer_of(const json& result) {
    EXPECT_EQ(result["isError"], false) << result.dump();
    return json::parse(result["content"][0]["text"].get<std::string>());
}

// Errors are plain sentences rather than JSON, so the text is returned as it stands for comparing
// word for word.
std::string error_of(const json& result) {
    EXPECT_EQ(result["isError"], true) << result.dump();
    return result["content"][0]["text"].get<std::string>();
}

// The kinds of the streams in a video, as "video" and "audio".
std::vector<std::string> stream_kinds(const fs::path& video) {
    platform::Command probe;
    probe.program = "ffprobe";
    probe.args = {"-v", "error", "-show_entries", "stream=codec_type", "-of", "json", video.string()};
    auto probed = platform::run(probe, {.timeout = std::chrono::minutes(1)});
    EXPECT_TRUE(probed && probed->success()) << (probed ? probed->err : probed.error());
    std::vector<std::string> kinds;
    // EXPECT_TRUE above only records a failure, so this return is what keeps a probe that never
    // ran, or that failed, from being dereferenced and parsed. The caller then sees an empty list,
    // which matches neither expected set of streams.
    if (!probed || !probed->success()) return kinds;
    const json facts = json::parse(probed->out);
    for (const json& stream : facts["streams"]) kinds.push_back(stream["codec_type"]);
    return kinds;
}

// The arguments are taken by value and moved in, so a temporary can be passed without a copy and a
// named object such as `text` stays usable by the caller.
json call(const char* name, json arguments) { return json{{"name", name}, {"arguments", std::move(arguments)}}; }

TEST(ProjectMediaThroughTheSdk, PathsFollowTheProjectAndMissingMediaIsNamed) {
    const fs::path dir = test_support::scratch_dir("sdk-project-media");
    const fs::path proj = dir / "proj";
    fs::create_directories(proj);
    // The picture is put only in `proj`, so the relative "pic.png" used below is found only if it
    // is resolved from the project's folder and not from the folder the service runs in.
    fs::copy_file(mcp_fixture("picture.png"), proj / "pic.png");
    // Short drawing, pause and move times keep the exported video, and so the test, short.
    const json quick = args(R"({"draw_secs": 0.4, "pause_secs": 0.2, "move_secs": 0.2})");
    json text = quick;
    text["text"] = "Hi";
    json image = quick;
    image["path"] = "pic.png";
    image["width"] = 200;

    // The service runs in `dir`; the project lives in `dir/proj`.
    const json making = json::array({
        call("create_project", {{"path", "proj/mini.strovel"}}),
        call("set_scene", args(R"({"end_hold_secs": 0.2, "zoom_out_at_end": false})")),
        call("set_scene", {{"music", "no-such-tune.wav"}}),
        call("add_text", text),
        call("add_image", image),
        call("add_narration", {{"index", 0}, {"text", "Hello there."}}),
        call("make_music", {{"mood", "Calm"}, {"seconds", 3}}),
        call("render_frame", {{"out", "look.png"}, {"time", 1}}),
        call("export_video", {{"out", "mini.mp4"}, {"quality", 360}}),
        call("get_project", json::object()),
    });
    // Results are read by position in `making`, so a call inserted there shifts each index below
    // it. The call at index 2 is meant to fail, and those after it must still run. Items are
    // counted separately: the text is item 0 and the picture item 1.
    auto made = run_sdk_scenario(kProjectMediaInstall, making, dir, std::chrono::minutes(4));
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ(made->size(), making.size());
    const json& results = *made;

    EXPECT_EQ(error_of(results[2]), "Can't read the music file \"" + (proj / "no-such-tune.wav").string() +
                                        "\": No such file or directory (os error 2).");
    // The file name is taken from the answer because the test does not fix it; only its folder is
    // known, the project's stem "mini" followed by " media".
    const fs::path music = answer_of(results[6])["music"].get<std::string>();
    EXPECT_EQ(music.parent_path(), proj / "mini media");
    EXPECT_TRUE(fs::is_regular_file(music));
    EXPECT_EQ(answer_of(results[7]), (json{{"notes", json::array()},
                                           {"picture", (proj / "look.png").string()},
                                           {"shape", "wide"},
                                           {"time", 1.0}}));
    EXPECT_TRUE(fs::is_regular_file(proj / "look.png"));
    const json exported = answer_of(results[8]);
    EXPECT_EQ(exported["videos"], (json::array({{{"shape", "wide"}, {"video", (proj / "mini.mp4").string()}}})));
    EXPECT_EQ(exported["notes"], json::array());
    // The narration and the music are what give this video its audio stream; the export made after
    // both are gone is compared with this one.
    EXPECT_EQ(stream_kinds(proj / "mini.mp4"), (std::vector<std::string>{"video", "audio"}));
    const json description = answer_of(results[9]);
    EXPECT_EQ(description["items"][1]["item"]["path"], (proj / "pic.png").string());
    EXPECT_EQ(description["music"], music.string());

    // The file names every medium from its own folder.
    const std::string stored = test_support::slurp(proj / "mini.strovel");
    // The search includes both quotes, so only a whole relative path matches. An absolute path
    // ending in pic.png has a slash before the name where the opening quote is wanted, and would
    // not be found.
    for (const std::string& path :
         {std::string("pic.png"), std::string("mini media/narration-1.wav"), "mini media/" + music.filename().string()})
        EXPECT_NE(stored.find("\"" + path + "\""), std::string::npos) << path << " in " << stored;

    // The clip, the picture and the music go; another session opens the
    // project and is told about each, in play order.
    const fs::path clip = proj / "mini media" / "narration-1.wav";
    // All three files go only after the first session has saved the project, so the second one
    // opens a project that still names them.
    fs::remove(clip);
    fs::remove(proj / "pic.png");
    fs::remove(music);
    const std::string clip_note =
        "The narration clip \"" + clip.string() + "\" can't be read, so its voice is left out.";
    const std::string picture_note = "The picture \"" + (proj / "pic.png").string() +
                                     "\" can't be read, so an empty placeholder box stands in for it.";
    const std::string music_note =
        "The music file \"" + music.string() + "\" can't be read, so the video has no music.";
    const json checking = json::array({
        call("open_project", {{"path", "proj/mini.strovel"}}),
        call("review_production", json::object()),
        call("render_frame", {{"out", "look-again.png"}, {"time", 1}}),
        call("export_video", {{"out", "silent.mp4"}, {"quality", 360}}),
    });
    auto checked = run_sdk_scenario(kProjectMediaInstall, checking, dir, std::chrono::minutes(4));
    ASSERT_TRUE(checked) << checked.error();
    ASSERT_EQ(checked->size(), checking.size());

    const json review = answer_of((*checked)[1]);
    // The review may raise other issues as well, so only a lower bound is set. It also guards the
    // begin() + 3 below, which needs at least three entries.
    ASSERT_GE(review["issues"].size(), 3u);
    const json want_first = json::array({
        {{"severity", "high"}, {"item", 0}, {"message", clip_note},
         {"fix", "Record the line again with add_narration, or remove it with remove_narration."}},
        {{"severity", "high"}, {"item", 1}, {"message", picture_note},
         {"fix", "Put the picture file back, or add the picture again with add_image and remove this item."}},
        {{"severity", "high"}, {"item", nullptr}, {"message", music_note},
         {"fix", "Put the music file back, make new music with make_music, or remove it with set_scene music ''."}},
    });
    // The music belongs to no single item, so its issue carries a null item, while the clip and
    // the picture name the items that use them.
    EXPECT_EQ(json(std::vector<json>(review["issues"].begin(), review["issues"].begin() + 3)), want_first);
    EXPECT_LE(review["score"].get<int>(), 25);

    // A still has no sound, so only the picture is noted, though the clip and the music are
    // missing too.
    EXPECT_EQ(answer_of((*checked)[2])["notes"], json::array({picture_note}));
    EXPECT_TRUE(fs::is_regular_file(proj / "look-again.png"));
    const json silent = answer_of((*checked)[3]);
    EXPECT_EQ(silent["notes"], json::array({clip_note, picture_note, music_note}));
    // With the clip and the music both gone, nothing is left to hear, and the video has no audio
    // stream at all instead of a silent one.
    EXPECT_EQ(stream_kinds(proj / "silent.mp4"), std::vector<std::string>{"video"});
}

}  // namespace
}  // namespace ovrane::mcp::testing
