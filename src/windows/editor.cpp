#include "windows/editor.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "app/autosave.hpp"
#include "app/editor_export.hpp"
#include "app/preview.hpp"
#include "app/shape_cards.hpp"
#include "gui/native_frame.hpp"
#include "icon/icon.hpp"
#include "web/card_render.hpp"
#include "windows/update.hpp"

namespace ovrane::windows {

namespace {

// For the tests of the real window, which cannot click it: with
// OVRANE_TEST_EXPORT_TO set, the editor behaves as if the export window's
// save dialog had answered that path (for the shapes in
// OVRANE_TEST_EXPORT_SHAPES, a list such as "tall,square"), then closes the
// window once the outcome is shown, or, with OVRANE_TEST_CLOSE=painting, as
// soon as the export has painted a frame.
struct TestExport {
    std::filesystem::path to;
    std::vector<model::VideoShape> shapes;
    bool close_while_painting = false;
    bool sent = false;
    bool started = false;
};

std::optional<TestExport> test_export_from_environment() {
    const char* to = std::getenv("OVRANE_TEST_EXPORT_TO");
    if (!to || !*to) return std::nullopt;
    TestExport seam;
    seam.to = to;
    if (const char* words = std::getenv("OVRANE_TEST_EXPORT_SHAPES")) {
        auto parsed = model::parse_shape_list(words);
        if (auto* list = std::get_if<std::vector<model::VideoShape>>(&parsed)) seam.shapes = std::move(*list);
    }
    const char* close = std::getenv("OVRANE_TEST_CLOSE");
    seam.close_while_painting = close && std::string_view(close) == "painting";
    return seam;
}

void test_export_step(app::EditorApp& app, gui::Ui& ui, TestExport& seam) {
    const auto close = [&](int status) {
        app.exit_status = status;
        app.quit_allowed = true;
        ui.viewport.close = true;
    };
    if (!seam.sent) {
        app.export_shapes_chosen = seam.shapes;
        (void)app.dialog_tx.send(app::DialogResult{app::dialog::ExportTo{seam.to}});
        seam.sent = true;
        ui.viewport.request_repaint();
        return;
    }
    if (!seam.started) {
        seam.started = true;
        // Refused before it began: the status line says why.
        if (!app.export_run) {
            fmt::print(stderr, "{}\n", app.status.value_or(""));
            return close(1);
        }
    }
    if (app.export_run) {
        if (!seam.close_while_painting) return;
        if (app.export_run->progress->frame.load() > 0) return close(0);
        ui.viewport.request_repaint();
        return;
    }
    const std::string status = app.status.value_or("");
    fmt::print(stderr, "{}\n", status);
    // Asked to close mid-export, it ended first: nothing was left to hand off.
    close(status.rfind("Saved ", 0) == 0 && !seam.close_while_painting ? 0 : 1);
}

}  // namespace

void on_exit(app::EditorApp& app) {
    app::stop_preview(app);
    if (auto run = std::exchange(app.export_run, std::nullopt))
        app::hand_off_export(std::move(*run), app::handoff_file_path(), app::background_job_starter());
    // Stopped first: closing the card engine waits for the render that runs.
    app::stop_shape_cards(app);
    web::close_card_engine();
    // The document is safe or given up: this editor's autosave goes.
    if (app.autosave_enabled) app::autosave_document_saved(app);
}

int run_editor(const app::StartOptions& options) {
    gui::NativeOptions native;
    native.icon = icon::render_app_icon(256);
    native.focus_on_open = !options.screenshot_path;
    std::shared_ptr<app::EditorApp> editor;
    std::optional<TestExport> test_export = test_export_from_environment();
    auto outcome = gui::run_native_frame(native, [&](gui::Ui& ui) {
        editor = app::new_app(options, ui);
        return gui::AppCallbacks{[&](gui::Ui& frame_ui) {
                                     update(*editor, frame_ui);
                                     if (test_export) test_export_step(*editor, frame_ui, *test_export);
                                 },
                                 [&] { on_exit(*editor); }};
    });
    if (!outcome) {
        fmt::print(stderr, "Error: {}\n", outcome.error());
        return 1;
    }
    return editor ? editor->exit_status : 0;
}

}  // namespace ovrane::windows
