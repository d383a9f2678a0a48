// The still and export modes, run as the real program on tiny projects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/headless.hpp"
#include "entry_support.hpp"
#include "export/file_guard.hpp"
#include "jobs/job_record.hpp"
#include "model/guarded_project.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::test;
namespace fs = std::filesystem;
using model::VideoShape;
using cli::short_video_warning;

// Programs under test run with a temporary folder as their working directory, so a fixture is
// named by its path from OVRANE_FIXTURES, not relative to that folder.
std::string fixture(const std::string& name) { return (fs::path(OVRANE_FIXTURES) / "cli" / name).string(); }

// Matches don't overlap, because the search resumes after the whole of the last one: "aa" is found
// twice in "aaaa". The part must not be empty, since the position would then never move on and the
// loop would not end.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Width and height from a PNG file's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Zeroed first, so a missing or cut-off file reads as 0 by 0 and fails the size comparison
    // instead of giving stray values. The 24 bytes are the 8-byte signature, the first chunk's
    // length and type, then width and height.
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // PNG stores its numbers with the high byte first. The bytes 0, 0, 1, 104 give 256 + 104 =
    // 360. The bytes are unsigned and widened before the shift, so a value of 128 or more can't
    // turn negative.
    auto be32 = [&](int at) {
        return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16) |
               (std::uint32_t(header[at + 2]) << 8) | std::uint32_t(header[at + 3]);
    };
    return {be32(16), be32(20)};
}

// Read in binary so that pictures can be compared byte for byte. A file that can't be opened gives
// an empty string, so a caller has to establish by the exit code or by a check for emptiness that
// there was something to read.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "width,height" of a video's picture, as ffprobe reads it.
std::string video_size(const fs::path& path) {
    platform::Command probe;
    probe.program = "ffprobe";
    // Only the first video stream is asked about, and p=0 drops the section name that would
    // otherwise stand before the two numbers.
    probe.args = {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0",
                  path.string()};
    auto output = platform::run(probe);
    // A probe that can't start or that fails gives a word no size can equal, so the caller's
    // comparison fails and shows it.
    if (!output || !output->success()) return "unreadable";
    // The output ends with a line break, which has to go before the text can equal something like
    // "640,360".
    std::string size = output->out;
    while (!size.empty() && (size.back() == '\n' || size.back() == '\r')) size.pop_back();
    return size;
}

// A warning needs both a shape other than wide and a length strictly above 180 seconds. Exactly
// 180 gives none, and neither does an empty list of shapes, however long the video.
TEST(ShortVideoWarning, OnlyForShortFormShapesPastThreeMinutes) {
    const std::string tail =
        ". Shorts and Reels only show videos up to 3:00 to people who don't follow you, so a shorter cut will reach "
        "more viewers.";
    EXPECT_EQ(short_video_warning({VideoShape::Tall}, 200.0f), "This video is 3:20" + tail);
    // One short-form shape in the list is enough, even beside wide. The length is shown rounded to
    // the nearest second: 239.7 becomes 240, or 4:00, where cutting it off would show 3:59.
    EXPECT_EQ(short_video_warning({VideoShape::Wide, VideoShape::Square}, 239.7f), "This video is 4:00" + tail);
    // The limit is tested on the exact length, not on the rounded one. 180.4 is over it and warns,
    // although the sentence then shows 3:00.
    EXPECT_EQ(short_video_warning({VideoShape::Square}, 180.4f), "This video is 3:00" + tail);
    // Seconds are padded to two digits: 605 is 10 minutes and 5 seconds, shown as 10:05.
    EXPECT_EQ(short_video_warning({VideoShape::Tall}, 605.0f), "This video is 10:05" + tail);
    EXPECT_EQ(short_video_warning({VideoShape::Tall}, 180.0f), std::nullopt);
    EXPECT_EQ(short_video_warning({VideoShape::Wide}, 900.0f), std::nullopt);
    EXPECT_EQ(short_video_warning({}, 900.0f), std::nullopt);
}

TEST(ExportMode, SetupProblemsExitWithTwoBeforeAnythingStarts) {
    TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The second case expects only the wrong name in the message, not the whole list it came from.
    // In the third, nothing is left between the commas once the blanks are gone, which counts as
    // giving no shape.
    const std::vector<Case> cases = {
        {{"--export", "out.mp4"}, "Give the project to export, e.g. ovrane talk.strovel --export talk.mp4\n"},
        {{fixture("one_second.strovel"), "--export", "out.mp4", "--shape", "wide,round"},
         "Unknown shape 'round'. Use wide (16:9), tall (9:16), square (1:1) or all.\n"},
        {{fixture("one_second.strovel"), "--export", "out.mp4", "--shape", " , "},
         "Give a shape: wide, tall, square or all.\n"},
    };
    for (const Case& c : cases) {
        EntryRun run = run_ovrane(c.args, {}, dir.path);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // Every case ran in this one folder, so a single look at the end covers them all.
    EXPECT_TRUE(fs::is_empty(dir.path)) << "a setup failure wrote something";
}

// A file that isn't a project is refused by both modes with the reason
// open_project gives: the reader's message with its line and column, or why
// the file can't be read at all.
TEST(HeadlessModes, ABadProjectIsRefusedWithTheReadersReason) {
    TempFolder dir;
    struct Bad {
        std::string name;
        std::string text;
        std::string says;  // a part of the reason
    };
    // The line break in wrong_type.strovel puts the bad value on the second line, which shows that
    // the reader counts lines and doesn't report the first one each time.
    const std::vector<Bad> files = {
        {"truncated.strovel", R"({"format": "strovel/1", "elements": [)", " at line 1 column "},
        {"wrong_type.strovel", "{\"format\": \"strovel/1\",\n \"elements\": 7}", " at line 2 column "},
        {"not_json.strovel", "a shopping list", " at line 1 column "},
        {"huge.strovel", "", "it is larger than a project may be (64 MB)"},
        {"missing.strovel", "", "missing.strovel: "},
        {"folder.strovel", "", "it is a folder"},
    };
    for (const Bad& bad : files) {
        const fs::path path = dir.path / bad.name;
        // One byte over the limit is the smallest size that must be refused. Growing the file with
        // resize_file avoids building that much text in memory.
        if (bad.name == "huge.strovel") {
            std::ofstream(path) << "{";
            fs::resize_file(path, model::kMaxProjectFileBytes + 1);
        } else if (bad.name == "folder.strovel") {
            fs::create_directory(path);
        } else if (bad.name != "missing.strovel") {
            std::ofstream(path) << bad.text;
        }
        // The reader is called directly first, and its error becomes the text expected from the
        // program. Rewording a reason therefore breaks this test only if the part in `says` is
        // lost.
        const auto read = model::read_project_file(path);
        ASSERT_FALSE(read) << bad.name;
        EXPECT_NE(read.error().find(bad.says), std::string::npos) << read.error();
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{"--still", "a.png"}, std::vector<std::string>{"--export", "out.mp4"}}) {
            std::vector<std::string> args{path.string()};
            args.insert(args.end(), mode.begin(), mode.end());
            EntryRun run = run_ovrane(args, {}, dir.path);
            // The same unreadable project ends a still with 1 but an export with 2, the code
            // export mode keeps for problems found before it starts.
            EXPECT_EQ(run.code, mode[0] == "--still" ? 1 : 2) << bad.name << " " << mode[0];
            EXPECT_EQ(run.err, read.error() + "\n") << bad.name << " " << mode[0];
            EXPECT_EQ(run.out, "");
        }
    }
    EXPECT_FALSE(fs::exists(dir.path / "a.png"));
    EXPECT_FALSE(fs::exists(dir.path / "out.mp4"));
}

TEST(ExportMode, TwoShapesWriteTwoFilesAndOneSavedLine) {
    TempFolder dir;
    EntryRun run = run_ovrane({fixture("one_second.strovel"), "--export", "clip.mp4", "--quality", "240", "--shape",
                               "wide,tall"},
                              {}, dir.path);
    ASSERT_EQ(run.code, 0) << run.err;
    // regex_match must cover all of the output, so this also fixes the order of the two names and
    // rules out further lines on standard output.
    EXPECT_TRUE(std::regex_match(run.out, std::regex(R"(Saved clip \(wide\)\.mp4, clip \(tall\)\.mp4 in \d+\.\d s\n)")))
        << run.out;
    EXPECT_EQ(count_of(run.out, "Saved"), 1u);
    // Progress goes to standard error, each update beginning with a carriage return so that it
    // redraws the same line. The closing line break checked below keeps later output off that
    // line.
    EXPECT_NE(run.err.find("\rRendering frame "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" of 25"), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    EXPECT_EQ(run.err.find("This video is"), std::string::npos);
    // With two shapes, each file carries its shape's name before the extension, and the plain name
    // that was asked for is not written.
    EXPECT_FALSE(fs::exists(dir.path / "clip.mp4"));
    // Quality below the smallest size exports at a 360-pixel short side.
    EXPECT_EQ(video_size(dir.path / "clip (wide).mp4"), "640,360");
    EXPECT_EQ(video_size(dir.path / "clip (tall).mp4"), "360,640");
}

TEST(ExportMode, AFailedExportExitsWithOneAndItsMessage) {
    TempFolder dir;
    // The setup is sound here and the export itself finds nothing to do, hence exit code 1 and not
    // 2. The message is matched at the end of the output, which leaves room for progress text
    // before it.
    EntryRun run = run_ovrane({fixture("nothing.strovel"), "--export", "clip.gif"}, {}, dir.path);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with("There's nothing to export yet. Add something to the board first.\n")) << run.err;
    EXPECT_FALSE(fs::exists(dir.path / "clip.gif"));
}

TEST(ExportMode, LongShortFormVideosAreWarnedAboutOnceAndStillExported) {
    TempFolder dir;
    // The output cannot be made (a file stands where its folder should be), so
    // the export starts and fails fast instead of rendering 200 seconds.
    std::ofstream(dir.path / "blocked") << "in the way";
    struct Case {
        std::string shapes;
        std::size_t warnings;
    };
    // "all" includes both tall and square and must still warn only once. "wide" is just as long
    // and must not warn.
    for (const Case& c : std::vector<Case>{{"tall", 1}, {"all", 1}, {"wide", 0}}) {
        EntryRun run = run_ovrane({fixture("long_talk.strovel"), "--export", "blocked/frames", "--quality", "360",
                                   "--shape", c.shapes},
                                  {}, dir.path);
        EXPECT_EQ(run.code, 1) << c.shapes << ": " << run.err;
        EXPECT_EQ(count_of(run.err, "This video is 3:20. Shorts and Reels only show videos up to 3:00 to people who "
                                    "don't follow you, so a shorter cut will reach more viewers.\n"),
                  c.warnings)
            << c.shapes << ": " << run.err;
        // The failure came from the export itself, after the warning.
        EXPECT_EQ(run.err.find("isn't an Ovrane project"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
}

// A record as the program writes it before starting a job process; the job
// process runs with the test's own data folder.
jobs::JobInfo start_record(const std::string& id) {
    // The id is what ties this record to the --job argument and to the later read_job. Project and
    // output are made-up paths: the tests pass the real ones on the command line and check only
    // the outcome fields.
    jobs::JobInfo job;
    job.id = id;
    job.project = "/somewhere/talk.strovel";
    job.out = "/somewhere/talk.mp4";
    job.quality = 360;
    job.shape = "wide";
    job.started = job.updated = jobs::unix_now();
    jobs::write_job(job);
    return job;
}

TEST(ExportMode, AsAJobItRecordsEveryOutcome) {
    TempFolder dir;

    // Even a mistake in the arguments has to end up in the record, which must be marked finished.
    // The recorded message is the sentence from the terminal without its line break.
    start_record("setup");
    EntryRun setup = run_ovrane({"--export", "out.mp4", "--job", "setup"}, {}, dir.path);
    EXPECT_EQ(setup.code, 2);
    auto failed = jobs::read_job("setup");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->state, "failed");
    EXPECT_EQ(failed->message, "Give the project to export, e.g. ovrane talk.strovel --export talk.mp4");
    EXPECT_TRUE(failed->finished);

    start_record("done");
    EntryRun done = run_ovrane({fixture("one_second.strovel"), "--export", "clip.gif", "--job", "done"}, {}, dir.path);
    EXPECT_EQ(done.code, 0) << done.err;
    EXPECT_EQ(done.err, "") << "a job wrote progress lines to the terminal";
    auto finished = jobs::read_job("done");
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->state, "done");
    EXPECT_TRUE(std::regex_match(finished->message, std::regex(R"(Saved clip\.gif in \d+\.\d s)"))) << finished->message;
    // The record and standard output carry the same sentence, so the time in it can't differ
    // between the two.
    EXPECT_EQ(done.out, finished->message + "\n");
    EXPECT_EQ(finished->total, 13u);  // one second at 12.5 frames a second
    // 12.5 frames come out as 13 whole ones. The last progress written must have reached the
    // total, not stopped at an earlier update.
    EXPECT_EQ(finished->frame, finished->total);

    // Asked to stop before it could finish 200 seconds of frames.
    start_record("stop");
    // The request is made before the process starts, so it is already waiting and the result
    // doesn't depend on timing.
    ASSERT_TRUE(jobs::request_job_cancel("stop"));
    EntryRun stopped =
        run_ovrane({fixture("long_talk.strovel"), "--export", "frames", "--quality", "360", "--job", "stop"}, {}, dir.path);
    EXPECT_EQ(stopped.code, 1);
    EXPECT_EQ(stopped.err, "Cancelled.\n");
    EXPECT_EQ(stopped.out, "");
    auto cancelled = jobs::read_job("stop");
    ASSERT_TRUE(cancelled);
    // A cancelled job shares exit code 1 with a failed export, so the state in the record is what
    // tells them apart.
    EXPECT_EQ(cancelled->state, "cancelled");
    EXPECT_EQ(cancelled->message, "Cancelled.");
    // The stop request must be gone once the job has ended, so that it can't outlive the run it
    // was meant for.
    EXPECT_FALSE(fs::exists(jobs::job_sibling_path("stop", "cancel")));
}

TEST(StillMode, WritesOnePictureInTheProjectsOwnShapeUnlessTold) {
    TempFolder dir;
    // No shape is given, so the project's own tall one applies: 360 is the short side, and 640 the
    // height.
    EntryRun own = run_ovrane({fixture("tall_star.strovel"), "--still", "own.png", "--quality", "360"}, {}, dir.path);
    ASSERT_EQ(own.code, 0) << own.err;
    EXPECT_EQ(own.out, "");
    EXPECT_EQ(own.err, "");
    EXPECT_EQ(png_size(dir.path / "own.png"), std::make_pair(360u, 640u));

    // Also covers two further things: "Landscape" is accepted as a name for wide, and the folder
    // "sub", which doesn't exist yet, is created for the picture.
    EntryRun wide = run_ovrane({fixture("tall_star.strovel"), "--still", "sub/wide.png", "--quality", "360", "--shape",
                                "Landscape"},
                               {}, dir.path);
    ASSERT_EQ(wide.code, 0) << wide.err;
    EXPECT_EQ(png_size(dir.path / "sub" / "wide.png"), std::make_pair(640u, 360u));
}

TEST(StillMode, AnUnreadablePreviewTimeRendersTheStart) {
    TempFolder dir;
    for (auto [name, at] : std::vector<std::pair<std::string, std::string>>{
             {"zero.png", "0"}, {"soon.png", "soon"}, {"later.png", "0.9"}}) {
        EntryRun run = run_ovrane({fixture("tall_star.strovel"), "--still", name, "--quality", "360", "--preview-at", at},
                                  {}, dir.path);
        ASSERT_EQ(run.code, 0) << run.err;
    }
    // Comparing bytes works because the same moment must render to the same file on each run.
    EXPECT_EQ(file_bytes(dir.path / "soon.png"), file_bytes(dir.path / "zero.png"));
    // Without this check the one above would also pass if --preview-at were ignored altogether.
    EXPECT_NE(file_bytes(dir.path / "later.png"), file_bytes(dir.path / "zero.png"));
}

TEST(StillMode, FailuresExitWithOneAndTheirMessage) {
    TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // A still is one picture, so it takes exactly one shape. "all" and a list, both valid for an
    // export, are refused here and quoted whole as a single unknown name. These mistakes exit with
    // 1, unlike the same kind in export mode.
    const std::vector<Case> cases = {
        {{"--still", "a.png"}, "Give the project first.\n"},
        {{fixture("tall_star.strovel"), "--still", "a.png", "--shape", "all"},
         "Unknown shape 'all'. Use wide, tall or square.\n"},
        {{fixture("tall_star.strovel"), "--still", "a.png", "--shape", "wide,tall"},
         "Unknown shape 'wide,tall'. Use wide, tall or square.\n"},
    };
    for (const Case& c : cases) {
        EntryRun run = run_ovrane(c.args, {}, dir.path);
        EXPECT_EQ(run.code, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(dir.path / "a.png"));
}

// A project of one text: a single line of words of about `bytes` bytes,
// without a line break.
std::string one_line_project(std::size_t bytes) {
    model::Project project = model::default_project();
    std::string line;
    // The loop stops at the first size that reaches `bytes`, and the longest piece, such as
    // "word999 of a line ", has 18 characters. The text runs over by 17 at most, so the 64 spare
    // bytes keep it from being reallocated.
    line.reserve(bytes + 64);
    for (int i = 0; line.size() < bytes; ++i) line += "word" + std::to_string(i % 1000) + " of a line ";
    model::Element e;
    e.id = 1;
    e.kind = model::TextKind{std::move(line), 56.0f, "Clean"};
    // Drawing and pause add up to 0.4 seconds, which keeps the number of frames in the export
    // small.
    e.draw_secs = 0.3f;
    e.pause_secs = 0.1f;
    e.move_secs = 0.0f;
    project.elements.push_back(std::move(e));
    // The next free id has to lie past the one already used by the text.
    project.next_id = 2;
    return model::write_project_pretty(project);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would carry on.
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers map more address space than any cap allows"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// A still and an export of a text that is one 8 MB line, in an address space
// of a little over a gigabyte: each ends as a program does, with its output
// or with the sentence that says the project is too large, never by a signal
// with a crash report.
TEST(HeadlessModes, OneLongLineUnderAMemoryCapEndsWithAPictureOrAMessage) {
    SKIP_UNDER_SANITIZERS();
    TempFolder dir;
    const fs::path project = dir.path / "line.strovel";
    {
        // The inner block closes the stream, so the whole file is on disk before the program opens
        // it.
        std::ofstream out(project, std::ios::binary);
        out << one_line_project(std::size_t(8) << 20);
    }
    // Only the start of the sentence is fixed, because the rest depends on the project's size.
    const std::string too_large = "This project is too large to draw: it holds 1 items in ";
    struct Case {
        std::vector<std::string> args;
        fs::path output;
    };
    // Five seconds is well past the 0.4 the text takes, so the still is of the finished text and
    // not of its first strokes.
    const Case cases[] = {
        {{project.string(), "--still", "line.png", "--quality", "360", "--preview-at", "5"}, dir.path / "line.png"},
        {{project.string(), "--export", "line.gif", "--quality", "240"}, dir.path / "line.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        // prlimit sets the address space limit in bytes and then runs the program under it. The
        // "--" ends prlimit's own options, so that --still and --export reach the program.
        std::vector<std::string> args = {"--as=1200000000", "--", ovrane_binary().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        platform::Command command{.program = "prlimit", .args = args, .working_dir = dir.path};
        auto ran = platform::run(command, platform::RunOptions{.input = std::nullopt, .timeout = std::chrono::minutes(4)});
        ASSERT_TRUE(ran) << ran.error();
        // The status holds Exited only if the process ended by itself. Anything else gives a null
        // pointer, which must stop the test before the exit code is read.
        const auto* exited = std::get_if<platform::Exited>(&ran->status);
        ASSERT_NE(exited, nullptr) << "ended by a signal: " << ran->err.substr(0, 400);
        // Either ending is accepted, since whether the drawing fits under the cap is not fixed. A
        // success must leave a file with something in it; a failure must leave none.
        if (exited->code == 0) {
            EXPECT_GT(fs::file_size(c.output), 0u);
        } else {
            EXPECT_EQ(exited->code, 1) << ran->err.substr(0, 400);
            EXPECT_TRUE(ran->err.starts_with(too_large)) << ran->err.substr(0, 400);
            EXPECT_FALSE(fs::exists(c.output));
        }
    }
}

}  // namespace

namespace {

// The example project of the README: it must stay a readable project that
// shows the program's range.
TEST(ExampleProject, ReadsAndHoldsWhatTheReadmePromises) {
    // Two steps up from the fixtures folder lead to the folder that holds "examples": from
    // root/tests/fixtures, that is root.
    fs::path example = fs::path(OVRANE_FIXTURES).parent_path().parent_path() / "examples" / "explainer.strovel";
    std::string text = file_bytes(example);
    ASSERT_FALSE(text.empty()) << example;
    auto project = ovrane::model::parse_project_json(text);
    ASSERT_TRUE(project) << project.error().display();

    std::set<std::string> fonts;
    int drawings = 0, cards = 0;
    // A set keeps equal centres once, so a size of two or more means the camera really goes to
    // different places. Elements without a camera of their own add nothing.
    std::set<std::pair<float, float>> camera_centres;
    for (const auto& element : project->elements) {
        if (auto* t = std::get_if<ovrane::model::TextKind>(&element.kind)) fonts.insert(t->font);
        if (std::holds_alternative<ovrane::model::DrawingKind>(element.kind)) ++drawings;
        if (std::holds_alternative<ovrane::model::WebKind>(element.kind)) ++cards;
        if (element.camera) camera_centres.insert({element.camera->center[0], element.camera->center[1]});
    }
    // The fonts must match exactly, so adding or dropping one in the example means changing this
    // line too. The drawings and camera centres only have a lower bound.
    EXPECT_EQ(fonts, (std::set<std::string>{"Clean", "Typewriter", "Handwriting (pen)"}));
    EXPECT_GE(drawings, 2);
    EXPECT_EQ(cards, 1);
    EXPECT_GE(camera_centres.size(), 2u) << "the camera never moves";
    float length = ovrane::model::video_length(*project);
    EXPECT_GT(length, 5.0f);
    EXPECT_LT(length, 60.0f);
}

}  // namespace

namespace {

// A helper that dies on every frame of 200 pixels or more: the notes'
// small trial draws the picture, the frames can't. Each door that paints
// frames says which picture is an empty box in them.
TEST(PictureDoors, APictureGivenUpWhileFramesArePaintedIsNamedByEveryDoor) {
    TempFolder dir;
    const fs::path picture = dir.path / "flag.svg";
    // The unnamed stream closes at the end of the statement, so the picture is complete before
    // anything reads it.
    std::ofstream(picture) << "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
                              "<rect width='300' height='200' fill='#2050d0'/></svg>";
    model::Project project = model::default_project();
    model::Element flag;
    flag.id = 1;
    flag.kind = model::VectorKind{picture.string(), 300, 200, 0, 0};
    flag.reveal = model::Reveal::Instant;
    flag.draw_secs = 0.1f;
    flag.scale = 2.0f;
    project.elements = {flag};
    project.end_hold_secs = 0.5f;
    project.next_id = 2;
    const fs::path file = dir.path / "flag.strovel";
    std::ofstream(file) << model::write_project_pretty(project);
    const std::vector<platform::EnvEdit> dying{{"OVRANE_HELPER_TEST_FAULT", "die@200"}};
    // Ends before the reason, so the test doesn't depend on how that is worded.
    const std::string note = "The picture \"" + picture.string() + "\" can't be drawn: ";

    EntryRun still = run_ovrane({file.string(), "--still", "still.png", "--quality", "360"}, dying, dir.path);
    EXPECT_EQ(still.code, 0) << still.err;
    // A picture that can't be drawn is reported but doesn't fail the run, hence exit code 0 with
    // the note.
    EXPECT_EQ(count_of(still.err, note), 1u) << still.err;

    EntryRun frames = run_ovrane({file.string(), "--export", "frames", "--quality", "360"}, dying, dir.path);
    EXPECT_EQ(frames.code, 0) << frames.err;
    // An export paints many frames with the same missing picture, yet the note must come once and
    // not once per frame.
    EXPECT_EQ(count_of(frames.err, note), 1u) << frames.err;

    start_record("dying");
    EntryRun job = run_ovrane({file.string(), "--export", "clip.gif", "--job", "dying"}, dying, dir.path);
    EXPECT_EQ(job.code, 0) << job.err;
    auto finished = jobs::read_job("dying");
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->state, "done");
    // For a job the note has to be in the record's final message, and the state is still "done".
    EXPECT_EQ(count_of(finished->message, note), 1u) << finished->message;

    // Without the fault the same doors draw it and say nothing of it.
    EntryRun drawn = run_ovrane({file.string(), "--still", "drawn.png", "--quality", "360"}, {}, dir.path);
    EXPECT_EQ(drawn.code, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "");
}

}  // namespace
