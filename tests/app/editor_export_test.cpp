// The editor's own exports with an export of the test's own in place of the
// engine: which shapes run in which order, what the user reads afterwards,
// an export that throws, and what the closing editor hands to background
// jobs in each state an export can be in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "app/editor_export.hpp"
#include "app/editor_harness.hpp"
#include "cli/crash.hpp"
#include "foundation/data_dir.hpp"
#include "model/project_file.hpp"
#include "platform/temporaries.hpp"
#include "support/test_files.hpp"

namespace ovrane::app {
namespace {

namespace fs = std::filesystem;
using model::VideoShape;
using namespace std::chrono_literals;

// What the stand-in export does for one output.
enum class Act {
    Saves,          // writes the file at once (unless already asked to stop)
    Paints,         // paints until asked to stop
    Encodes,        // frames all painted: completes the file once asked to stop
    Fails,          // a failure message
    Throws,         // an exception
    HangsPainting,  // never looks at the stop flag
    HangsEncoding,  // frames painted, then never answers
};

// An export whose behaviour is scripted per output: acts[i] is played for output i. The function
// from fn() holds its own copy of the acts and shares the flag and the call list, so it can go on
// running after this object is gone.
struct FakeExport {
    std::vector<Act> acts;
    // The index of each output whose act has reached its state.
    platform::Sender<std::size_t> reached_tx;
    platform::Receiver<std::size_t> reached_rx;
    // Shared because a hanging act may still be polling it when the hand-off has given up waiting
    // and this object is destroyed.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    // The outputs asked for, in order. Nothing locks the list, so read it only while no export is
    // running.
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

    explicit FakeExport(std::vector<Act> a) : acts(std::move(a)) {
        auto [tx, rx] = platform::Channel<std::size_t>::unbounded();
        reached_tx = std::move(tx);
        reached_rx = std::move(rx);
    }
    // Lets a hanging act return; without this it would poll for ever.
    ~FakeExport() { release->store(true); }

    ExportFn fn() {
        return [acts = acts, tx = reached_tx, release = release, calls = calls](
                   const model::Project&, const std::string& output, std::uint32_t, VideoShape,
                   exporting::ExportProgress& progress) -> std::expected<exporting::ExportOutcome, std::string> {
            // The function runs once per output, and the shared progress says which one this is.
            // An index past the script makes acts.at throw, which shows up as a crashed export.
            const std::size_t i = progress.shape_index.load();
            calls->push_back(output);
            // Polls every millisecond and has no time limit, so whoever uses it must make sure
            // that the flag is set in the end.
            const auto wait_for = [](const std::atomic<bool>& flag) {
                while (!flag.load()) std::this_thread::sleep_for(1ms);
            };
            const auto save = [&]() -> exporting::ExportOutcome {
                test_support::spit(output, "video");
                return exporting::Saved{output};
            };
            progress.total.store(10);
            switch (acts.at(i)) {
                case Act::Saves:
                    // Looked at before writing: an output reached after the stop request must
                    // leave no file, because the hand-off test expects such outputs to be handed
                    // on.
                    if (progress.cancel.load()) return exporting::Cancelled{};
                    return save();
                case Act::Paints:
                    // Set before the index is sent, so a test that has received the index knows
                    // that painting has begun.
                    progress.frame.store(1);
                    (void)tx.send(i);
                    wait_for(progress.cancel);
                    progress.frames_done.store(true);  // as the frame loop does on its way out
                    return exporting::Cancelled{};
                case Act::Encodes:
                    // Also set before the send: the test closes the editor as soon as it receives
                    // the index, and the frames must count as painted by then.
                    progress.frames_done.store(true);
                    (void)tx.send(i);
                    wait_for(progress.cancel);
                    // The stop request is what lets this act finish, and it finishes with a
                    // complete file, not with Cancelled.
                    return save();
                case Act::Fails:
                    (void)tx.send(i);
                    return std::unexpected(std::string("The disk is full."));
                case Act::Throws: throw std::runtime_error("broken invariant");
                case Act::HangsPainting:
                    (void)tx.send(i);
                    // Waits for release and not for cancel, so the stop request goes unanswered
                    // and the hand-off has to reach its time limit.
                    wait_for(*release);
                    return exporting::Cancelled{};
                case Act::HangsEncoding:
                    // The one difference from HangsPainting, and it changes the result: an output
                    // with its frames painted is not handed on even though it never answers.
                    progress.frames_done.store(true);
                    (void)tx.send(i);
                    wait_for(*release);
                    return exporting::Cancelled{};
            }
            return exporting::Cancelled{};
        };
    }
};

// The first n shapes in the order exports run them, so that index i means the same output in the
// acts and in the run; n must be at most 3.
std::vector<VideoShape> first_shapes(std::size_t n) {
    const std::vector<VideoShape> all{VideoShape::Wide, VideoShape::Tall, VideoShape::Square};
    return {all.begin(), all.begin() + std::ptrdiff_t(n)};
}

// Frames until the running export's outcome has been shown.
void frames_until_done(test::EditorUnderTest& editor) {
    const auto end = std::chrono::steady_clock::now() + 2min;
    // The run is cleared from within a frame, so waiting alone would never end it. The deadline
    // turns a hang into a failed test.
    while (editor.app->export_run && std::chrono::steady_clock::now() < end) {
        editor.frame();
        if (editor.app->export_run) std::this_thread::yield();
    }
    ASSERT_FALSE(editor.app->export_run) << "the export never ended";
}

TEST(EditorExport, ShapesRunWideTallSquareAndTheOutcomeIsTheStatusLine) {
    const fs::path dir = test_support::scratch_dir("editor_export_order");
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    // With nothing ticked, the project's own shape is exported.
    EXPECT_EQ(export_shapes(app, {}), std::vector<VideoShape>{app.project.shape});
    // Out of order and with a repeat on purpose: Square, Wide, Square has to become Wide, Square.
    const std::vector<VideoShape> ticked{VideoShape::Square, VideoShape::Wide, VideoShape::Square};
    EXPECT_EQ(export_shapes(app, ticked), (std::vector<VideoShape>{VideoShape::Wide, VideoShape::Square}));

    FakeExport fake({Act::Saves, Act::Saves});
    app.export_shapes_chosen = ticked;
    start_editor_export(app, editor.harness.ui, dir / "talk.mp4", fake.fn());
    ASSERT_TRUE(app.export_run);
    // A second start while this one runs is refused and leaves it running.
    start_editor_export(app, editor.harness.ui, dir / "other.mp4", fake.fn());
    EXPECT_EQ(app.status, "A video is already being saved.");
    frames_until_done(editor);
    // With several shapes each file name gets its shape, so talk.mp4 becomes "talk (wide).mp4" and
    // "talk (square).mp4". Just two calls also show that the refused start exported nothing.
    EXPECT_EQ(*fake.calls, (std::vector<std::string>{(dir / "talk (wide).mp4").string(),
                                                     (dir / "talk (square).mp4").string()}));
    EXPECT_EQ(app.status, fmt::format("Saved talk (wide).mp4, talk (square).mp4 in {}", dir.string()));

    // A single shape keeps the chosen name as it is, and the .gif extension decides the output
    // kind.
    FakeExport one({Act::Saves});
    app.export_shapes_chosen.clear();
    start_editor_export(app, editor.harness.ui, dir / "one.gif", one.fn());
    ASSERT_TRUE(app.export_run);
    EXPECT_EQ(app.export_run->kind, exporting::OutputKind::Gif);
    frames_until_done(editor);
    EXPECT_EQ(app.status, fmt::format("Saved {}", (dir / "one.gif").string()));

    FakeExport failing({Act::Fails});
    start_editor_export(app, editor.harness.ui, dir / "two.mp4", failing.fn());
    frames_until_done(editor);
    EXPECT_EQ(app.status, "The disk is full.");
}

TEST(EditorExport, AnExceptionLeavesACrashReportAndAFailureTextAndTheEditorGoesOn) {
    const fs::path dir = test_support::scratch_dir("editor_export_throws");
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    FakeExport fake({Act::Saves, Act::Throws});
    app.export_shapes_chosen = {VideoShape::Wide, VideoShape::Tall};
    start_editor_export(app, editor.harness.ui, dir / "talk.mp4", fake.fn());
    frames_until_done(editor);
    EXPECT_EQ(app.status, std::string(EXPORT_CRASHED_TEXT));
    EXPECT_TRUE(fs::exists(dir / "talk (wide).mp4")) << "the first shape's file stays";
    std::vector<cli::CrashFileEntry> reports = cli::list_crash_files(fs::directory_iterator(foundation::logs_dir()));
    // The folder may hold other reports as well, so it is enough that one of them contains the
    // exception's text.
    EXPECT_TRUE(std::ranges::any_of(reports, [](const cli::CrashFileEntry& r) {
        return test_support::slurp(r.path).find("broken invariant") != std::string::npos;
    }));
    editor.frame();  // still running
}

TEST(EditorExport, ATargetThatIsTheProjectFileIsRefused) {
    const fs::path dir = test_support::scratch_dir("editor_export_self");
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    const fs::path file = dir / "talk.strovel";
    test_support::spit(file, model::write_project_pretty(app.project));
    app.project_path = file;
    FakeExport fake({Act::Saves});
    // Another spelling of the same file counts too.
    start_editor_export(app, editor.harness.ui, dir / "." / "talk.strovel", fake.fn());
    EXPECT_FALSE(app.export_run);
    ASSERT_TRUE(app.status);
    EXPECT_NE(app.status->find("is the project file itself; choose another name"), std::string::npos) << *app.status;
    // The refusal comes before the export function is called, and the project file below still has
    // its old content.
    EXPECT_TRUE(fake.calls->empty());
    EXPECT_EQ(test_support::slurp(file), model::write_project_pretty(app.project));
}

// The closing editor's decisions, one row per state of the export.
TEST(EditorExportHandOff, WhatIsLeftGoesToBackgroundJobs) {
    struct Row {
        const char* state;
        std::vector<Act> acts;
        std::optional<std::size_t> close_at;  // the output whose state is reached before closing
        std::vector<std::size_t> handed;
    };
    // An output that is still painting or has failed is handed on together with those after it;
    // one whose frames are painted is not, only those after it. In "second of three painting",
    // output 0 is saved, 1 is painting and 2 has not begun, which gives {1, 2}.
    const std::vector<Row> rows = {
        {"one shape painting", {Act::Paints}, 0, {0}},
        {"second of three painting", {Act::Saves, Act::Paints, Act::Saves}, 1, {1, 2}},
        {"first of three painting", {Act::Paints, Act::Saves, Act::Saves}, 0, {0, 1, 2}},
        {"last of three encoding", {Act::Saves, Act::Saves, Act::Encodes}, 2, {}},
        {"first of two encoding", {Act::Encodes, Act::Saves}, 0, {1}},
        {"second of two failed", {Act::Saves, Act::Fails}, 1, {1}},
        {"hangs while painting", {Act::Saves, Act::HangsPainting}, 1, {1}},
        {"hangs while encoding the second of three", {Act::Saves, Act::HangsEncoding, Act::Saves}, 1, {2}},
    };
    const fs::path dir = test_support::scratch_dir("editor_export_handoff");
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        // A folder per row, named by the row's index, so that files from one row cannot count in
        // the checks of another.
        const fs::path folder = dir / std::to_string(&row - rows.data());
        fs::create_directories(folder);
        FakeExport fake(row.acts);
        app.export_shapes_chosen = first_shapes(row.acts.size());
        app.export_quality = 720;
        start_editor_export(app, editor.harness.ui, folder / "talk.mp4", fake.fn());
        ASSERT_TRUE(app.export_run);
        // Takes the run out of the editor as closing does and leaves export_run empty; otherwise
        // the next row's start would be refused as a second export.
        ExportRun run = std::move(*std::exchange(app.export_run, std::nullopt));
        // Copied, like the project text below, because the run is moved into the hand-off and
        // cannot be read afterwards.
        const ExportOutputs outputs = run.outputs;
        const std::string project_json = model::write_project_compact(run.project);
        if (row.close_at) {
            // Closing earlier could stop an output before its act has reached the state under
            // test. Acts that save at once send nothing, so the first index to arrive is the one
            // in close_at.
            auto reached = fake.reached_rx.receive_timeout(2min);
            ASSERT_TRUE(reached);
            ASSERT_EQ(*reached, *row.close_at);
        }
        std::vector<BackgroundShape> started;
        const fs::path handoff = folder / "handoff-1.strovel";
        // The callback only records the jobs, so no background process is started. The short waits
        // keep the rows that hang brief.
        const auto handed = hand_off_export(std::move(run), handoff,
                                            [&](const BackgroundShape& job) { started.push_back(job); },
                                            HandOffWaits{50ms, 50ms});
        EXPECT_EQ(handed, row.handed);
        std::vector<BackgroundShape> expected;
        // One job per handed output, in order. For {1, 2} of three these are the tall and the
        // square file, both at quality 720 and both reading the same hand-off file.
        for (std::size_t i : row.handed) expected.push_back({handoff, outputs[i].second, 720, outputs[i].first});
        EXPECT_EQ(started, expected);
        // Never a shape whose file the export completed.
        for (std::size_t i : row.handed) EXPECT_FALSE(fs::exists(outputs[i].second)) << i;
        // The hand-off file is written only when a job will need it, and it holds the project as
        // the run had it.
        EXPECT_EQ(fs::exists(handoff), !row.handed.empty());
        if (!row.handed.empty()) {
            EXPECT_EQ(test_support::slurp(handoff), project_json);
        }
        for (const fs::path& file : test_support::files_in(folder))
            EXPECT_FALSE(platform::temporary_owner(file.filename().string())) << file << " was left";
    }
}

TEST(EditorExportHandOff, AHandOffFileThatCannotBeWrittenStartsNoJob) {
    const fs::path dir = test_support::scratch_dir("editor_export_handoff_fail");
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    FakeExport fake({Act::Paints});
    start_editor_export(app, editor.harness.ui, dir / "talk.mp4", fake.fn());
    ASSERT_TRUE(app.export_run);
    // Waits until painting has begun, so that there is an output left to hand on and the empty
    // result below can only come from the failed write.
    ASSERT_TRUE(fake.reached_rx.receive_timeout(2min));
    int started = 0;
    // The folder "missing" is never created, so writing the hand-off file fails.
    const auto handed = hand_off_export(std::move(*std::exchange(app.export_run, std::nullopt)),
                                        dir / "missing" / "handoff-1.strovel", [&](const BackgroundShape&) { ++started; });
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(handed.empty());
}

}  // namespace
}  // namespace ovrane::app
