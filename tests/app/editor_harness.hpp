#pragma once
// The editor driven headless: the application object built by new_app and
// its frame update run inside the harness, with injected input.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/editor_app.hpp"
#include "gui/harness.hpp"
#include "windows/update.hpp"

namespace ovrane::test {

struct EditorUnderTest {
    gui::Harness harness;
    std::unique_ptr<app::EditorApp> app;
    gui::AppCallbacks callbacks;

    explicit EditorUnderTest(const app::StartOptions& options = {}) {
        app = app::new_app(options, harness.ui);
        callbacks.update = [this](gui::Ui& ui) { windows::update(*app, ui); };
    }
    void frame(float dt = 1.0f / 60.0f) { harness.frame(callbacks, dt); }
    void press(gui::Key key) {
        harness.ui.input.keys.push_back({key});
        frame();
    }
    bool click(std::string_view label) { return harness.click(label, callbacks); }
};

// The editor under test that waits for background work through the window's
// repaint requests.
struct WakingEditor : EditorUnderTest {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;

    explicit WakingEditor(const app::StartOptions& options = {}) : EditorUnderTest(options) {
        harness.ui.paint->set_repaint_callback([this] {
            std::lock_guard lock(mutex);
            ++wakes;
            woken.notify_all();
        });
    }
    ~WakingEditor() { harness.ui.paint->set_repaint_callback({}); }
    WakingEditor(const WakingEditor&) = delete;
    WakingEditor& operator=(const WakingEditor&) = delete;

    // Runs frames until `done` holds; between frames waits for a worker's
    // repaint request. The deadline is only reached by a hang.
    template <class Done>
    bool frames_until(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < deadline) {
            int seen = 0;
            {
                std::lock_guard lock(mutex);
                seen = wakes;
            }
            frame();
            if (done()) return true;
            std::unique_lock lock(mutex);
            woken.wait_until(lock, deadline, [&] { return wakes != seen; });
        }
        return false;
    }
};

}  // namespace ovrane::test
