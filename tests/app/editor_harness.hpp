#pragma once
// The editor driven headless: the application object built by new_app and
// its frame update run inside the harness, with injected input.
#include <memory>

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

}  // namespace ovrane::test
