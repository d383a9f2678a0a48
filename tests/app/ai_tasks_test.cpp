// The voice and music engine's editor tasks: the install log's tail, the
// clean-up, the repair and how their results reach the status line. The
// installers are fakes (no package index or model hub here).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "app/ai_tasks.hpp"
#include "app/results.hpp"
#include "app/tasks.hpp"
#include "editor_harness.hpp"

namespace ovrane::app {
namespace {

using namespace ovrane::ai_testing;
using Strings = std::vector<std::string>;

// Sparse, so it counts as a big environment without taking disk space.
void big_file(const fs::path& path, std::uintmax_t bytes) {
    spit(path, "");
    fs::resize_file(path, bytes);
}

// Each test starts from an emptied AI folder, since the folder outlives a single test. gtest
// builds the fixture, and with it `fakes`, before `SetUp`, so a test writes the files it needs in
// its own body.
class AiTasksFakeInstallers : public testing::Test {
public:
    void SetUp() override { clear_ai_folder(); }
    fs::path ai() const { return ai::ai_dir(); }
    // An old environment of 60 MB with the folders the installs leave.
    void old_setup(const std::string& wanted) {
        // `wanted` becomes the text of `wanted.txt`, which holds one model id per line and decides
        // whether a clean-up may go ahead.
        big_file(ai() / "venv" / "lib" / "big.so", 60'000'000);
        for (const char* dir : {"bootstrap", "heartlib", "yue2", "hf-cache", "models"}) spit(ai() / dir / "x", "x");
        spit(ai() / "wanted.txt", wanted);
        spit(ai() / "install.log", "old log\n");
    }
    FakeInstallers fakes;
};

TEST_F(AiTasksFakeInstallers, InstallLogTail) {
    // The folder was just cleared, so there is no log, and that gives an empty list rather than an
    // error.
    EXPECT_EQ(install_log_tail(8), Strings{});
    // Carriage returns are dropped, an empty line in the middle is kept, and the last line counts
    // even without a line break.
    spit(ai() / "install.log", "one\r\ntwo\n\nthree");
    EXPECT_EQ(install_log_tail(8), (Strings{"one", "two", "", "three"}));
    std::string twenty;
    for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
    spit(ai() / "install.log", twenty);
    EXPECT_EQ(install_log_tail(8), (Strings{"line 13", "line 14", "line 15", "line 16", "line 17", "line 18",
                                            "line 19", "line 20"}));
    // Only the end of a long log is read: a line cut by the 64 KB window is
    // left out, the whole lines after it are there.
    spit(ai() / "install.log", std::string(200'000, 'x') + "\n" + std::string(70'000, 'y') + "\nlast\n");
    EXPECT_EQ(install_log_tail(8), (Strings{"last"}));
    spit(ai() / "install.log", std::string(100'000, 'z') + "\nend\n");
    EXPECT_EQ(install_log_tail(8), (Strings{"end"}));
}

TEST_F(AiTasksFakeInstallers, CleanupRemovesTheOldSetupWithTheYue2Folder) {
    old_setup("kokoro");
    // The `yue` folder is added by hand because `old_setup` doesn't make it; the clean-up has to
    // remove it along with `yue2`.
    spit(ai() / "yue" / "x", "x");
    const task::AiJobDone done = run_ai_cleanup_task();
    EXPECT_EQ(done.job, "cleanup");
    // gtest evaluates the streamed part just when the check fails, so `error()` is not called on a
    // result that holds a value.
    EXPECT_TRUE(done.result.has_value()) << done.result.error();
    for (const char* name : {"venv", "bootstrap", "heartlib", "yue", "yue2", "hf-cache", "models", "wanted.txt"})
        EXPECT_FALSE(fs::exists(ai() / name)) << name;
    // The log survives the clean-up, so what earlier installs wrote can still be read.
    EXPECT_TRUE(fs::exists(ai() / "install.log"));
}

TEST_F(AiTasksFakeInstallers, CleanupWhileAModelNeedsTheSetupRemovesNothing) {
    // `kokoro` alone lets the clean-up run, as the test above shows; `omnivoice` is what blocks
    // it. The refusal must come before anything is deleted, hence the checks on two separate
    // folders.
    old_setup("kokoro\nomnivoice");
    const task::AiJobDone done = run_ai_cleanup_task();
    EXPECT_EQ(done.result, std::unexpected(std::string("The Python setup is still used by a model.")));
    EXPECT_TRUE(fs::exists(ai() / "venv" / "lib" / "big.so"));
    EXPECT_TRUE(fs::exists(ai() / "yue2"));
}

TEST_F(AiTasksFakeInstallers, RepairRebuildsAndReinstallsOnlyCatalogueModels) {
    fakes.uv();
    fakes.venv("3 12");
    // A marker inside the old environment; it is gone afterwards if the environment was really
    // rebuilt and not reused.
    spit(ai() / "venv" / "stale", "");
    // Two of these lines are catalogue ids. The option-like line, the path and the empty line must
    // be skipped, while the space after `chatterbox` must not stop it from being recognised.
    spit(ai() / "wanted.txt", "omnivoice\n--index-url=http://evil\n../x\n\nchatterbox \n");
    const task::AiJobDone done = run_ai_repair_task();
    EXPECT_EQ(done.job, "repair");
    EXPECT_TRUE(done.result.has_value()) << done.result.error();
    EXPECT_FALSE(fs::exists(ai() / "venv" / "stale"));
    Strings installed;
    for (const Strings& run : fakes.runs("uv"))
        if (run.size() > 1 && run[0] == "pip") installed.push_back(run.back());
    // The last argument of each pip run, in order. Each model brings `soundfile` and `torchaudio`
    // before its own package, and the models follow the order in `wanted.txt`.
    EXPECT_EQ(installed, (Strings{"soundfile", "torchaudio", "omnivoice", "soundfile", "torchaudio", "chatterbox-tts"}));
    const std::string log = slurp(ai() / "install.log");
    EXPECT_EQ(log.find("evil"), std::string::npos);
}

// With no `wanted.txt` a repair still succeeds and leaves a Python behind. Once pip fails and a
// model is wanted, the error has to point to the install log.
TEST_F(AiTasksFakeInstallers, RepairWithoutWantedModelsMakesTheEnvironment) {
    fakes.uv();
    EXPECT_TRUE(run_ai_repair_task().result.has_value());
    EXPECT_TRUE(fs::exists(ai::venv_python()));
    fakes.pip_fails();
    spit(ai() / "wanted.txt", "omnivoice");
    const task::AiJobDone failed = run_ai_repair_task();
    ASSERT_FALSE(failed.result.has_value());
    EXPECT_NE(failed.result.error().find("See the install log"), std::string::npos);
}

// A finished job leaves the task list and sets the status. Success also starts a device check,
// while a failure shows its own error text and starts none. An id that isn't known falls back to
// the word "Model".
TEST(AiJobResults, StatusAndAFreshDeviceCheck) {
    test::EditorUnderTest editor;
    EditorApp& a = *editor.app;
    gui::Ui& ui = editor.harness.ui;
    struct Case {
        task::AiJobDone done;
        std::string status;
        bool checks_device;
    };
    const Case cases[] = {
        {{"omnivoice", {}}, "OmniVoice is ready", true},
        {{"nothing-known", {}}, "Model is ready", true},
        {{"cleanup", {}}, "Removed the old Python setup", true},
        {{"repair", {}}, "AI setup repaired", true},
        {{"heartmula", std::unexpected(std::string("A setup step failed (PyTorch)."))},
         "A setup step failed (PyTorch).", false},
    };
    for (const Case& c : cases) {
        a.tasks = {{"x", "install:" + c.done.job}};
        // Cleared so that the report checked below must come from this case's device check.
        a.device.reset();
        apply_task_result(a, ui, c.done);
        EXPECT_EQ(a.status, c.status);
        EXPECT_FALSE(task_listed(a, "install:" + c.done.job));
        ASSERT_EQ(task_listed(a, "device"), c.checks_device) << c.status;
        if (!c.checks_device) continue;
        // No frame runs here, so the test takes the report from the channel and applies it itself.
        // The time limit keeps a stuck check from hanging the test.
        auto report = a.task_rx.receive_timeout(std::chrono::minutes(2));
        ASSERT_TRUE(report.has_value());
        apply_task_result(a, ui, std::move(*report));
        ASSERT_TRUE(a.device.has_value());
        EXPECT_EQ(a.device->installed.size(), 9u);
        EXPECT_TRUE(a.device->installed.at("composer"));
        EXPECT_TRUE(a.tasks.empty());
    }
}

TEST(AiTasks, OneTaskPerKeyAndTheInstallLabels) {
    test::EditorUnderTest editor;
    EditorApp& a = *editor.app;
    // Listed keys: nothing starts, so no thread runs here.
    a.tasks = {{"busy", "install:omnivoice"}, {"busy", "install:repair"}, {"busy", "install:cleanup"},
               {"busy", "device"}};
    start_voice_install(a, "omnivoice");
    start_ai_repair(a);
    start_ai_cleanup(a);
    start_device_check(a);
    // Still four, so none of the calls added a second entry for a key that was already listed.
    EXPECT_EQ(a.tasks.size(), 4u);
    EXPECT_EQ(model_title("yue2", "model"), "YuE2 3B");
    // For an unknown id the second argument is returned as it is.
    EXPECT_EQ(model_title("nope", "model"), "model");
}

}  // namespace
}  // namespace ovrane::app
