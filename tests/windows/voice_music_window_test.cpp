// The "Voice & music on this computer" window in the editor: the model rows
// in their order with their ratings, the device summary, and an install
// through the fake installers (no package index or model hub here) to
// "{} is ready" and the fresh device check.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ai/environment.hpp"
#include "ai/fake_installers.hpp"
#include "app/editor_app.hpp"
#include "app/editor_harness.hpp"
#include "app/tasks.hpp"
#include "voice/catalogue.hpp"
#include "windows/voice_music_window.hpp"

namespace ovrane::windows {
namespace {

using namespace ovrane::ai_testing;
using Names = std::vector<std::string>;

class VoiceMusicWindowFakeInstallers : public testing::Test {
public:
    void SetUp() override {
        clear_ai_folder();
        // An item is selected so the scene settings (with a "Music" section of
        // their own) are not beside the window.
        editor.app->selection = 0;
        editor.app->windows.voice_music = true;
        editor.frame();
    }
    bool shows(std::string_view label) const { return editor.harness.find(label) != nullptr; }
    float top_of(const std::string& label) const {
        const gui::WidgetRecord* w = editor.harness.find(label);
        EXPECT_NE(w, nullptr) << label;
        return w ? w->rect[1] : 0.0f;
    }
    // Catalogue titles in the order the window lays them out.
    Names titles_in_order() const {
        std::vector<std::pair<float, std::string>> rows;
        for (const voice::ModelInfo& m : voice::model_catalogue()) rows.emplace_back(top_of(m.title), m.title);
        std::sort(rows.begin(), rows.end());
        Names titles;
        for (auto& [y, title] : rows) titles.push_back(title);
        return titles;
    }
    // Waits for the next task message (a deadline only a hang reaches) and
    // hands it to the editor's next frame.
    app::TaskResult next_result() {
        auto message = editor.app->task_rx.receive_timeout(std::chrono::minutes(3));
        EXPECT_TRUE(message.has_value());
        if (!message) return app::task::ServiceDone{};
        editor.app->task_tx.send(*message);
        editor.frame();
        return *message;
    }
    FakeInstallers fakes;
    test::EditorUnderTest editor;
};

TEST_F(VoiceMusicWindowFakeInstallers, RowsBeforeTheDeviceCheck) {
    EXPECT_TRUE(shows("Testing this computer…"));
    EXPECT_EQ(titles_in_order(), (Names{"Kokoro 82M", "OmniVoice", "Computer voice (built in)", "Kitten TTS nano 0.8",
                                        "Chatterbox", "HeartMuLa oss 3B", "YuE2 3B", "Built-in composer",
                                        "ACE-Step 1.5"}));
    EXPECT_LT(top_of("Voices"), top_of("Kokoro 82M"));
    EXPECT_LT(top_of("Chatterbox"), top_of("Music"));
    EXPECT_LT(top_of("Music"), top_of("HeartMuLa oss 3B"));
    for (const char* badge : {"Runs well here", "Runs, but slowly", "Too heavy for this computer"})
        EXPECT_FALSE(shows(badge)) << badge;
    for (const char* id : {"kokoro", "omnivoice", "kitten", "chatterbox", "heartmula", "yue2"}) {
        EXPECT_TRUE(shows(std::string("⬇ Install##") + id)) << id;
        EXPECT_FALSE(shows(std::string("Install anyway##") + id)) << id;
    }
    EXPECT_TRUE(shows("✔ Ready, nothing to install##system"));
    EXPECT_TRUE(shows("✔ Ready, nothing to install##composer"));
    EXPECT_TRUE(shows("Set up by hand##acestep"));
    EXPECT_TRUE(shows("About this model##acestep"));
    EXPECT_FALSE(shows("About this model##system"));
    EXPECT_TRUE(shows("asked for##kokoro"));
    EXPECT_FALSE(shows("asked for##kitten"));
    EXPECT_FALSE(shows("Install log"));
}

TEST_F(VoiceMusicWindowFakeInstallers, SummaryRatingsAndTheOldSetup) {
    app::task::DeviceReport device;
    device.report.os = "linux x86_64";
    device.report.cores = 4;
    device.report.ram_gb = 8.0f;
    device.report.free_disk_gb = 100.0f;
    device.report.python = "Python 3.11.2";
    device.report.unused_python_gb = 2.46f;
    device.installed = {{"kokoro", true}};
    editor.app->device = device;
    editor.frame();
    EXPECT_FALSE(shows("Testing this computer…"));
    EXPECT_TRUE(shows("linux x86_64 · 4 cores · 8 GB memory · 100 GB free disk"));
    EXPECT_TRUE(shows("Graphics: no separate graphics card found, so AI runs on the processor"));
    EXPECT_TRUE(shows("Python: Python 3.11.2 · Computer voice: not found"));
    EXPECT_TRUE(shows("The old Python voice setup (2.5 GB) isn't needed any more."));
    EXPECT_TRUE(shows("✔ Installed##kokoro"));
    // No system voice and no graphics card: the computer voice and the big
    // music models are too heavy, yet still offered.
    EXPECT_TRUE(shows("Install anyway##heartmula"));
    EXPECT_TRUE(shows("Install anyway##yue2"));
    EXPECT_TRUE(shows("Too heavy for this computer"));
    EXPECT_TRUE(shows("Runs well here"));

    // "Remove it" starts the clean-up, which fails (nothing to remove here)
    // and says so in the status line; the log shows while it runs.
    ASSERT_TRUE(editor.click("Remove it"));
    EXPECT_TRUE(app::task_listed(*editor.app, "install:cleanup"));
    next_result();
    EXPECT_EQ(editor.app->status, "The Python setup is still used by a model.");
    EXPECT_FALSE(shows("Install log"));

    // "Test again" forgets the report until the new one arrives.
    ASSERT_TRUE(editor.click("Test again"));
    EXPECT_FALSE(editor.app->device.has_value());
    EXPECT_TRUE(app::task_listed(*editor.app, "device"));
    editor.frame();
    EXPECT_TRUE(shows("Testing this computer…"));
    next_result();
    EXPECT_TRUE(editor.app->device.has_value());
    EXPECT_FALSE(shows("Testing this computer…"));
}

TEST_F(VoiceMusicWindowFakeInstallers, InstallThroughToReady) {
    // The fake uv waits for the test's go-ahead before it makes the
    // environment, so the running install can be looked at.
    const fs::path go = fakes.dir() / "go";
    fakes.program("uv", "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n" + fake_uv_body(fakes.dir()));
    ASSERT_TRUE(editor.click("⬇ Install##omnivoice"));
    const std::vector<app::TaskEntry> running{{"Installing OmniVoice…", "install:omnivoice"}};
    EXPECT_EQ(editor.app->tasks, running);
    // The row is busy now: no button, no second task.
    editor.frame();
    EXPECT_FALSE(shows("⬇ Install##omnivoice"));
    EXPECT_TRUE(shows("Installing… this can take a while##omnivoice"));
    EXPECT_TRUE(shows("Install log"));
    EXPECT_EQ(editor.app->tasks, running);
    // The log's lines appear as the install thread writes them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!shows("--- Installing OmniVoice ---##log0") && std::chrono::steady_clock::now() < deadline)
        editor.frame();
    EXPECT_TRUE(shows("--- Installing OmniVoice ---##log0"));

    test_support::spit(go, "");
    next_result();
    EXPECT_EQ(editor.app->status, "OmniVoice is ready");
    EXPECT_TRUE(app::task_listed(*editor.app, "device"));
    EXPECT_FALSE(shows("Install log"));
    EXPECT_EQ(slurp(ai::ai_dir() / "wanted.txt"), "omnivoice");

    const app::TaskResult report = next_result();
    ASSERT_TRUE(std::holds_alternative<app::task::DeviceReport>(report));
    EXPECT_TRUE(editor.app->tasks.empty());
    EXPECT_TRUE(shows("✔ Installed##omnivoice"));
    EXPECT_FALSE(shows("⬇ Install##omnivoice"));
}

}  // namespace
}  // namespace ovrane::windows

namespace ovrane::windows {
namespace {

// Every model's description shows whole, on as many lines as it takes and
// inside the window, at the smallest window and a large one.
TEST(VoiceMusicWindowWords, ModelDescriptionsShowWholeAtEverySize) {
    for (const auto& [width, height] : {std::pair{960.0f, 600.0f}, std::pair{1920.0f, 1080.0f}}) {
        SCOPED_TRACE(std::to_string(int(width)));
        test::EditorUnderTest editor;
        editor.harness.width = width;
        editor.harness.height = height;
        editor.app->selection = 0;
        editor.app->windows.voice_music = true;
        editor.frame();
        editor.frame();
        bool some_wrapped = false;
        for (const voice::ModelInfo& m : voice::model_catalogue()) {
            const gui::WidgetRecord* w = editor.harness.find(m.description);
            ASSERT_TRUE(w) << m.id;
            EXPECT_EQ(w->shown, "") << m.id;
            EXPECT_LE(w->rect[2], w->panel[2] + 0.5f) << m.id;
            some_wrapped = some_wrapped || w->rect[3] - w->rect[1] > ImGui::GetTextLineHeight() * 1.5f;
        }
        EXPECT_TRUE(some_wrapped) << "long descriptions take more than one line";
    }
}

// On a computer without a graphics card every model's hardware note (what it
// needs and how it would run here) shows whole, inside the window, at the
// smallest window and a large one: none ends cut with "…".
TEST(VoiceMusicWindowWords, HardwareNotesShowWholeAtEverySize) {
    app::task::DeviceReport device;
    device.report.os = "linux x86_64";
    device.report.cpu = "AMD Ryzen 9 7950X 16-Core Processor";
    device.report.cores = 32;
    device.report.ram_gb = 62.0f;
    device.report.free_disk_gb = 812.0f;
    device.report.python = "Python 3.11.2";
    device.report.system_voice = "espeak-ng";
    for (const auto& [width, height] : {std::pair{960.0f, 600.0f}, std::pair{1920.0f, 1080.0f}}) {
        SCOPED_TRACE(std::to_string(int(width)));
        test::EditorUnderTest editor;
        editor.harness.width = width;
        editor.harness.height = height;
        editor.app->device = device;
        editor.app->windows.voice_music = true;
        editor.frame();
        editor.frame();
        int notes = 0;
        for (const voice::ModelInfo& m : voice::model_catalogue()) {
            const voice::ModelRating rating = voice::rate_model(device.report, m);
            for (const std::string& note : {rating.reason, m.note}) {
                if (note.empty()) continue;
                const gui::WidgetRecord* w = nullptr;
                for (const gui::WidgetRecord& r : editor.harness.ui.widgets)
                    if (r.label == note || r.label == note + "##" + m.id) w = &r;
                ASSERT_TRUE(w) << m.id << ": " << note;
                ++notes;
                EXPECT_EQ(w->shown, "") << m.id << " shows " << w->shown;
                EXPECT_LE(w->rect[2], w->panel[2] + 0.5f) << m.id;
            }
        }
        EXPECT_GT(notes, 3);
    }
}

}  // namespace
}  // namespace ovrane::windows
