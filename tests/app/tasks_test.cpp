/*
 * Checks that the editor runs at most one background task per key and that an answer clears that
 * key again. start_task lists an entry and runs the job, the answer comes back through
 * app.task_rx, and apply_task_result takes off the entries whose key equals task_key of the answer
 * and shows the outcome in app.status.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/editor_harness.hpp"
#include "app/results.hpp"
#include "app/tasks.hpp"

namespace ovrane::app {
namespace {

TEST(BackgroundTasks, AListedKeyIsNotStartedTwiceAndItsAnswerTakesEveryEntryOff) {
    test::EditorUnderTest editor;
    EditorApp& app = *editor.app;
    std::atomic<int> runs = 0;
    const auto music = [&runs] {
        ++runs;
        return TaskResult{task::MusicReady{std::unexpected(std::string("No composer here"))}};
    };
    app.tasks.push_back({"Making music…", "music"});  // as if one were already running
    start_task(app, "music", "Making music…", music);
    EXPECT_EQ(app.tasks.size(), 1u);

    app.tasks.clear();
    start_task(app, "music", "Making music…", music);
    start_task(app, "music", "Making music…", music);  // ignored while listed
    ASSERT_EQ(app.tasks, (std::vector<TaskEntry>{{"Making music…", "music"}}));
    // The limit makes a job that never answers fail the test instead of hanging it.
    auto answer = app.task_rx.receive_timeout(std::chrono::minutes(2));
    ASSERT_TRUE(answer);
    // Three calls to start_task gave one run, as the first and the third met a listed key.
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(task_key(*answer), "music");

    // Two answers for one key in one frame: the first takes every entry with
    // the key off, the second finds none and is still applied.
    app.tasks.push_back({"Making music…", "music"});
    // This entry has another key and must survive, so removal cannot simply empty the list.
    app.tasks.push_back({"Testing this computer…", "device"});
    apply_task_result(app, editor.harness.ui, std::move(*answer));
    EXPECT_EQ(app.tasks, (std::vector<TaskEntry>{{"Testing this computer…", "device"}}));
    EXPECT_EQ(app.status, "No composer here");
    apply_task_result(app, editor.harness.ui, task::ServiceDone{"Service stopped"});
    EXPECT_EQ(app.status, "Service stopped");
    EXPECT_EQ(app.service_state, ServiceState::Unknown);
    EXPECT_EQ(app.tasks.size(), 1u);
}

TEST(BackgroundTasks, EveryAnswerNamesTheKeyOfItsTask) {
    EXPECT_EQ(task_key(task::AiJobDone{"kokoro", {}}), "install:kokoro");
    EXPECT_EQ(task_key(task::AiJobDone{"cleanup", {}}), "install:cleanup");
    // A failed answer needs its key too, or its entry would stay listed and block every later
    // start.
    EXPECT_EQ(task_key(task::SpeechReady{42, "", "", "", std::unexpected(std::string())}), "narr:42");
    EXPECT_EQ(task_key(task::DeviceReport{}), "device");
    EXPECT_EQ(task_key(task::ThorvgReady{std::unexpected(std::string())}), "thorvg");
    EXPECT_EQ(task_key(task::CardEngineReady{std::unexpected(std::string())}), "cards");
}

}  // namespace
}  // namespace ovrane::app
