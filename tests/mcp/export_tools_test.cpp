// Stills, foreground and background exports, and the job tools, through the
// tool dispatcher.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "jobs/job_record.hpp"
#include "mcp/description.hpp"
#include "mcp/export_tools.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "model/new_element.hpp"
#include "model/timing.hpp"
#include "support/large_pictures.hpp"
#include "thorvg/draw_helper.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::mcp::testing {
namespace {

// The width and height in a PNG file's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path) {
    const std::string bytes = test_support::slurp(path);
    auto be32 = [&](std::size_t at) {
        // Each byte passes through uint8_t because a plain char of 0x80 or more can be negative
        // and would spread its sign over the higher bits. Bytes 00 00 02 D0 give 2 * 256 + 208 =
        // 720.
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    // The 8-byte signature, then the length and type of the IHDR chunk at 4 bytes each, put the
    // width at 16 and the height at 20. Fewer than 24 bytes can't hold both, so the answer is 0 by
    // 0, which no expected size matches.
    if (bytes.size() < 24) return {0, 0};
    return {be32(16), be32(20)};
}

// Stands in for this program as the background job (the test program can't
// be one): it notes its arguments and ends.
fs::path write_fake_program(const fs::path& dir) {
    const fs::path script = dir / "fake-ovrane.sh";
    // The script finds its folder through $0, so its notes land beside it whatever the working
    // directory. It appends, so several jobs can share the file, and it leaves the job records
    // alone.
    test_support::spit(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/fake-runs\"\n");
    // Without the run permission the script could not be started as a program.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Gives each test a session with one short text whose timings are fractions of a second, which
// keeps the number of frames to render low. The element goes straight into the project in memory,
// so the project file is not written until a tool saves it.
class ExportToolsTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        model::Element e = model::new_element(session.project, model::TextKind{"Short", 60.0f, "Clean"}, {0, 0});
        e.draw_secs = 0.4f;
        e.pause_secs = 0.1f;
        e.move_secs = 0.1f;
        session.project.elements.push_back(e);
        session.project.end_hold_secs = 0.2f;
        session.project.zoom_out_at_end = false;
    }
};

TEST_F(ExportToolsTest, RenderFrameSavesFirstAndRendersAt720) {
    EXPECT_EQ(failure(call_tool(session, "render_frame", json::object())), "out is required");
    // The save comes before everything else.
    expect_file_holds_session();
    EXPECT_EQ(failure(call_tool(session, "render_frame", args(R"({"out": "x.png", "shape": "round"})"))),
              "Unknown shape 'round'. Use wide, tall or square.");

    const std::string out = (dir / "frame.png").string();
    // Capitals and the word portrait are accepted, and the answer gives the plain word tall. The
    // short side is 720 pixels in both shapes.
    const json tall = ok(call_tool(session, "render_frame", json{{"out", out}, {"shape", "PORTRAIT"}, {"time", 0.3}}));
    // The whole answer is compared, so an extra key would fail here as well.
    EXPECT_EQ(tall, (json{{"notes", json::array()}, {"picture", out}, {"shape", "tall"}, {"time", float_json(0.3f)}}));
    EXPECT_EQ(png_size(out), (std::pair<std::uint32_t, std::uint32_t>{720, 1280}));
    // Given neither shape nor time, the still of this project comes out wide and at 0 s. It writes
    // over the tall one, so the size read below must come from this call.
    const json wide = ok(call_tool(session, "render_frame", json{{"out", out}}));
    EXPECT_EQ(wide["shape"], "wide");
    EXPECT_EQ(wide["time"], 0.0);
    EXPECT_EQ(png_size(out), (std::pair<std::uint32_t, std::uint32_t>{1280, 720}));
}

TEST_F(ExportToolsTest, ForegroundExportOfTwoShapes) {
    EXPECT_EQ(failure(call_tool(session, "export_video", json::object())), "out is required");
    // One unknown word fails the whole call, even beside a valid shape, and the error quotes only
    // that word.
    EXPECT_EQ(failure(call_tool(session, "export_video", args(R"({"out": "a.gif", "shape": "tall,round"})"))),
              "Unknown shape 'round'. Use wide (16:9), tall (9:16), square (1:1) or all.");
    // A text "true" is no flag: the export runs here, answers the videos and
    // says the text was ignored.
    const json answer = ok(call_tool(session, "export_video",
                                     json{{"out", (dir / "clip.gif").string()}, {"shape", "tall square"},
                                          {"quality", 360}, {"background", "true"}}));
    // A space separates shapes as well as a comma does. With several shapes, each file gets its
    // shape in brackets before the extension: clip.gif becomes clip (tall).gif.
    EXPECT_EQ(answer["videos"], (json::array({{{"shape", "tall"}, {"video", (dir / "clip (tall).gif").string()}},
                                              {{"shape", "square"}, {"video", (dir / "clip (square).gif").string()}}})));
    EXPECT_EQ(answer["notes"], json::array({"background \"true\" was ignored: give true or false."}));
    EXPECT_EQ(answer["secs"], float_json(model::video_length(session.project)));
    EXPECT_GT(fs::file_size(dir / "clip (tall).gif"), 100u);
    EXPECT_GT(fs::file_size(dir / "clip (square).gif"), 100u);
}

TEST_F(ExportToolsTest, FakeProgramBackgroundExportStartsOneJobPerShape) {
    // While this guard lives, background jobs start the script in place of the real program.
    test_support::EnvGuard fake_program("APPIMAGE", write_fake_program(dir).string());
    const json answer = ok(call_tool(session, "export_video",
                                     json{{"out", (dir / "talk.mp4").string()}, {"shape", "all"}, {"quality", 720.0},
                                          {"background", true}}));
    EXPECT_EQ(answer["tip"],
              "Each video renders in its own process and keeps going if this connection closes. Check them with "
              "job_status.");
    EXPECT_EQ(answer["notes"], json::array({"quality 720.0 was ignored: give 720, 1080 or 2160."}));
    ASSERT_EQ(answer["jobs"].size(), 3u);
    // The word all expands in this fixed order, and the jobs are answered in the same order.
    const char* shapes[] = {"wide", "tall", "square"};
    for (std::size_t i = 0; i < 3; ++i) {
        const json& started = answer["jobs"][i];
        EXPECT_EQ(started["shape"], shapes[i]);
        EXPECT_EQ(started["state"], "running");
        const json status = ok(call_tool(session, "job_status", json{{"id", started["job"]}}));
        EXPECT_EQ(status["out"], started["out"]);
        EXPECT_EQ(status["project"], file.string());
        // A quality written as a fraction is no whole number: the default.
        EXPECT_EQ(status["quality"], 1080);
        // An exact count of the fields, to be changed along with the status answer.
        EXPECT_EQ(status.size(), 14u);
    }
    EXPECT_EQ(answer["jobs"][1]["out"], (dir / "talk (tall).mp4").string());

    // The script may have ended already, but it never updated its record, so the job still counts
    // as running and can be cancelled.
    const std::string id = answer["jobs"][0]["job"];
    EXPECT_EQ(ok(call_tool(session, "cancel_job", json{{"id", id}})), (json{{"cancelling", id}}));
    // Cancelling is only a request, left as a file that belongs to the job, which is why the
    // answer says cancelling and not cancelled.
    EXPECT_TRUE(fs::exists(jobs::job_sibling_path(id, "cancel")));

    std::vector<std::string> listed;
    const json all_jobs = ok(call_tool(session, "list_jobs", json::object()));
    for (const json& job : all_jobs["jobs"]) listed.push_back(job["id"]);
    // The list is searched rather than compared whole, so records from other tests do no harm.
    for (const json& started : answer["jobs"])
        EXPECT_NE(std::ranges::find(listed, started["job"].get<std::string>()), listed.end());
}

TEST_F(ExportToolsTest, FakeProgramBackgroundExportNamesMediaThatCantBeRead) {
    test_support::EnvGuard fake_program("APPIMAGE", write_fake_program(dir).string());
    const std::string clip = (dir / "gone.wav").string();
    const std::string picture = (dir / "gone.png").string();
    // Neither gone.wav nor gone.png is ever written, so both paths lead nowhere.
    session.project.elements[0].narration = model::Narration{"Short.", "system", "", clip, 1.0f, 0.0f};
    session.project.elements.push_back(
        model::new_element(session.project, model::ImageKind{picture, 200.0f, 100.0f}, {300.0f, 0.0f}));
    const std::string clip_note = "The narration clip \"" + clip + "\" can't be read, so its voice is left out.";
    const std::string picture_note =
        "The picture \"" + picture + "\" can't be read, so an empty placeholder box stands in for it.";
    // Every shape loses the same: each note once. A GIF has no voice to lose.
    const json video = ok(call_tool(session, "export_video",
                                    json{{"out", "talk.mp4"}, {"shape", "wide,tall"}, {"background", true}}));
    EXPECT_EQ(video["notes"], json::array({clip_note, picture_note}));
    // A relative out ends up in the test's folder as a full path, with the shape added to the
    // name.
    EXPECT_EQ(video["jobs"][1]["out"], (dir / "talk (tall).mp4").string());
    const json gif = ok(call_tool(session, "export_video", json{{"out", "talk.gif"}, {"background", true}}));
    EXPECT_EQ(gif["notes"], json::array({picture_note}));
}

// Pictures that open but can't be drawn are named with the reason by the
// still and by the export, each once: one cut short (told only by decoding
// it, which painting does) and one too large for its decoder (told by its
// head, so also before painting, as a background export answers at once).
TEST_F(ExportToolsTest, PicturesThatCantBeDecodedAreNamedByEveryDoor) {
    test_support::EnvGuard fake_program("APPIMAGE", write_fake_program(dir).string());
    const fs::path whole = dir / "whole.png";
    std::vector<std::uint8_t> row(600 * 3);
    // Varied bytes rather than one flat colour: 7919 leaves 138 when divided by 251, so the row
    // starts 0, 138, 25.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i * 7919 % 251);
    ASSERT_TRUE(test_support::write_rows_png(whole, 600, 400, row));
    const std::string bytes = test_support::slurp(whole);
    const std::string cut = (dir / "cut.png").string();
    // The first half keeps the header whole, so the size can still be read and only the pixel data
    // runs out.
    test_support::spit(cut, bytes.substr(0, bytes.size() / 2));
    // An interlaced PNG of 10000 x 10000: its head alone.
    std::string head = bytes.substr(0, 33);
    // The 33 bytes kept are the signature and the complete 25-byte IHDR chunk. Bytes 00 00 27 10
    // give 39 * 256 + 16 = 10000 for width and height. The explicit length of 4 is needed because
    // the leading zero byte would otherwise end the string.
    for (int at : {16, 20}) head.replace(std::size_t(at), 4, std::string("\0\0\x27\x10", 4));
    // Byte 28 is the interlace method, the last IHDR field. The chunk's checksum in bytes 29 to 32
    // is left as it was, so the size in the expected note has to be read without relying on it.
    head[28] = 1;
    const std::string interlaced = (dir / "interlaced.png").string();
    test_support::spit(interlaced, head);
    session.project.elements.push_back(
        model::new_element(session.project, model::ImageKind{cut, 300.0f, 200.0f}, {300.0f, 0.0f}));
    session.project.elements.push_back(
        model::new_element(session.project, model::ImageKind{interlaced, 300.0f, 300.0f}, {-300.0f, 0.0f}));
    const std::string cut_note = "The picture \"" + cut + "\" can't be drawn: the file is cut short, so it shows as an empty box.";
    // 10000 x 10000 is 100 million pixels, above the 67 million named in the note.
    const std::string interlaced_note =
        "The picture \"" + interlaced +
        "\" can't be drawn: it is too large to decode (10000 x 10000 pixels; an interlaced PNG may have up to 67 "
        "million), so it shows as an empty box.";
    // The notes are expected in the order of the elements, although the interlaced picture is the
    // one that can be told before painting.
    const json notes = json::array({cut_note, interlaced_note});

    const json still = ok(call_tool(session, "render_frame", json{{"out", "frame.png"}, {"time", 30}}));
    EXPECT_EQ(still["notes"], notes);
    const json video = ok(call_tool(session, "export_video", json{{"out", "talk.gif"}}));
    EXPECT_EQ(video["notes"], notes);
    const json started = ok(call_tool(session, "export_video", json{{"out", "later.gif"}, {"background", true}}));
    // Decoded in this process, the cut one is known before its job paints.
    EXPECT_EQ(started["notes"], notes);
}

TEST_F(ExportToolsTest, JobToolsReadTheRecords) {
    const std::uint64_t now = jobs::unix_now();
    jobs::JobInfo stale{.id = "mcpstale0001", .project = "/p.strovel", .out = "/o.mp4", .quality = 720,
                        .shape = "wide", .frame = 3, .total = 10, .pid = 1, .started = now - 60, .updated = now - 40,
                        .finished = std::nullopt};
    jobs::write_job(stale);
    // Copied from the stale record, so it needs an id of its own to be a separate job.
    jobs::JobInfo done = stale;
    done.id = "mcpdone00001";
    done.state = "done";
    done.updated = now;
    done.finished = now;
    jobs::write_job(done);

    const json status = ok(call_tool(session, "job_status", args(R"({"id": "mcpstale0001"})")));
    // The test never put this state in the record: an unfinished job last updated 40 s ago is
    // reported as stopped. Its finish time stays null and its frame count is kept.
    EXPECT_EQ(status["state"], "stopped");
    EXPECT_EQ(status["message"], std::string(jobs::kStoppedMessage));
    EXPECT_EQ(status["finished"], nullptr);
    EXPECT_EQ(status["frame"], 3);

    EXPECT_EQ(failure(call_tool(session, "job_status", json::object())), "id is required");
    // An id that is a number counts as missing and is not turned into text.
    EXPECT_EQ(failure(call_tool(session, "cancel_job", args(R"({"id": 7})"))), "id is required");
    EXPECT_EQ(failure(call_tool(session, "job_status", args(R"({"id": "nojob"})"))), "No job nojob.");
    // An id is matched whole: characters a file name can't hold name no job.
    EXPECT_EQ(failure(call_tool(session, "job_status", args(R"({"id": "mcp/done0.0001"})"))),
              "No job mcp/done0.0001.");
    // Both odd ids come close to a real one: mcp/done0.0001 without its slash and dot is
    // mcpdone00001, and this one ends in it. Cleaning up the id or taking its last part would
    // reach the wrong job.
    EXPECT_EQ(failure(call_tool(session, "cancel_job", args(R"({"id": "../mcpdone00001"})"))),
              "No job ../mcpdone00001.");
    EXPECT_EQ(failure(call_tool(session, "cancel_job", args(R"({"id": "mcpdone00001"})"))),
              "Job mcpdone00001 isn't running (it's done).");
    // Unlike render_frame, the job tools don't save the project, so its file must still not exist.
    EXPECT_FALSE(fs::exists(file));
}


// A helper that dies on every frame of 200 pixels or more: the agent's still
// and video say which picture is an empty box in them, and a later call,
// the helper sound again, draws it and says nothing.
TEST_F(ExportToolsTest, APictureGivenUpWhileFramesArePaintedIsNamedAndTriedAgainByTheNextCall) {
    ::setenv("STROV_THORVG", (fs::path(OVRANE_BINARY_DIR) / "libovrane-vector.so").c_str(), 1);
    // The engine may have been looked for before the variable above was set, so a reload gets a
    // second chance to find it.
    ASSERT_TRUE(thorvg::thorvg_available() || thorvg::thorvg_reload());
    ASSERT_TRUE(thorvg::draw_helper_program());
    const fs::path picture = dir / "flag.svg";
    test_support::spit(picture, "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
                                "<rect width='300' height='200' fill='#2050d0'/></svg>");
    model::Element flag = model::new_element(session.project, model::VectorKind{picture.string(), 300, 200, 0, 0}, {0, 0});
    // Shown at once, so the picture is already there at 0 s, the time of a still that names none.
    flag.reveal = model::Reveal::Instant;
    // Doubled, the flag covers 600 x 400 units of the board. On a still 1280 pixels wide of a
    // 1920-wide board that is 400 x 267 pixels, above the 200 at which the helper dies.
    flag.scale = 2.0f;
    session.project.elements = {flag};
    const std::string note = "The picture \"" + picture.string() + "\" can't be drawn: ";
    // Counts the notes about this picture by their opening words, leaving the reason after the
    // colon open.
    auto named = [&](const json& answer) {
        return std::ranges::count_if(answer["notes"], [&](const json& n) { return n.get<std::string>().starts_with(note); });
    };
    {
        test_support::EnvGuard dying{"OVRANE_HELPER_TEST_FAULT", "die@200"};
        thorvg::end_draw_helper();  // the next helper reads the variable
        const json still = ok(call_tool(session, "render_frame", json{{"out", (dir / "still.png").string()}}));
        EXPECT_EQ(named(still), 1) << still.dump();
        const json video = ok(call_tool(session, "export_video", json{{"out", (dir / "clip.gif").string()}}));
        // The video paints the picture in many frames but names it once, and names it again
        // although the still already did.
        EXPECT_EQ(named(video), 1) << video.dump();
    }
    // The guard has ended with the block above, so the next helper starts without the fault.
    // Ending the helper inside the block would let a new one pick the fault up again.
    thorvg::end_draw_helper();
    const json again = ok(call_tool(session, "render_frame", json{{"out", (dir / "again.png").string()}}));
    // An empty list shows that giving up on a picture lasts for one call and is not remembered by
    // the session.
    EXPECT_EQ(again["notes"], json::array()) << again.dump();
}

}  // namespace
}  // namespace ovrane::mcp::testing
