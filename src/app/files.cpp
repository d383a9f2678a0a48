#include "app/files.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/autosave.hpp"
#include "app/dialogs.hpp"
#include "app/history.hpp"
#include "foundation/unicode.hpp"
#include "model/media_paths.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "platform/shared_file.hpp"

namespace ovrane::app {

namespace {

void start_new_document(EditorApp& app) {
    app.project = model::default_project();
    app.undo_snapshot = model::clone_project(app.project);
    app.undo_stack.clear();
    app.redo_stack.clear();
    app.project_path.reset();
    mark_saved(app);
    app.selection.reset();
    autosave_document_saved(app);
}

}  // namespace

void run_pending_action(EditorApp& app, gui::Ui& ui, PendingAction action) {
    switch (action) {
        case PendingAction::Nothing:
            break;
        case PendingAction::NewProject:
            start_new_document(app);
            break;
        case PendingAction::OpenDialog:
            start_open_project_dialog(app);
            break;
        case PendingAction::Quit:
            app.quit_allowed = true;
            ui.viewport.close = true;
            break;
        case PendingAction::OpenDropped:
            if (app.pending_open_path) {
                const std::filesystem::path path = std::move(*app.pending_open_path);
                app.pending_open_path.reset();
                open_project_document(app, ui, path);
            }
            break;
    }
}

void save_current_project(EditorApp& app, gui::Ui& ui, PendingAction action) {
    if (!app.project_path) return save_project_as(app, action);
    const std::filesystem::path path = *app.project_path;
    if (write_project_file(app, ui, path)) run_pending_action(app, ui, action);
}

void save_project_as(EditorApp& app, PendingAction action) { start_save_project_dialog(app, action); }

bool write_project_file(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path) {
    commit_undo_step(app);
    auto text = model::project_save_text(model::with_stored_media_paths(app.project, path));
    // Agents change the file under this lock, from their read to their save:
    // the editor's save never lands between the two, and the time read back
    // below is the editor's own write, not a later one it would then miss.
    auto lock = text ? platform::lock_for_replacing(path) : std::unexpected(text.error());
    std::expected<void, std::string> written =
        lock ? platform::write_file_replacing(path, *text) : std::unexpected(lock.error());
    if (!written) {
        set_status(app, ui,
                   fmt::format("Couldn't save {}: {}", foundation::utf8_lossy(path.string()), written.error()));
        return false;
    }
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(path, ec);
    app.file_mtime = ec ? std::nullopt : std::optional(mtime);
    app.project_path = path;
    mark_saved(app);
    set_status(app, ui, fmt::format("Saved {}", foundation::utf8_lossy(path.filename().string())));
    autosave_document_saved(app);
    return true;
}

bool open_project_document(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path) {
    if (!open_project_file(app, path)) {
        set_status(app, ui, NOT_A_PROJECT);
        return false;
    }
    return true;
}

void ask_before(EditorApp& app, gui::Ui& ui, PendingAction action) {
    commit_undo_step(app);
    if (app.unsaved)
        app.pending_prompt = action;
    else
        run_pending_action(app, ui, action);
}

}  // namespace ovrane::app
