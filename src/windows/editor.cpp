#include "windows/editor.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "app/preview.hpp"
#include "gui/native_frame.hpp"
#include "icon/icon.hpp"
#include "windows/update.hpp"

namespace ovrane::windows {

int run_editor(const app::StartOptions& options) {
    gui::NativeOptions native;
    native.icon = icon::render_app_icon(256);
    native.focus_on_open = !options.screenshot_path;
    std::shared_ptr<app::EditorApp> editor;
    auto outcome = gui::run_native_frame(native, [&](gui::Ui& ui) {
        editor = app::new_app(options, ui);
        return gui::AppCallbacks{[&](gui::Ui& frame_ui) { update(*editor, frame_ui); },
                                 [&] { app::stop_preview(*editor); }};
    });
    if (!outcome) {
        fmt::print(stderr, "Error: {}\n", outcome.error());
        return 1;
    }
    return editor ? editor->exit_status : 0;
}

}  // namespace ovrane::windows
