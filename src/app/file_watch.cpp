#include "app/file_watch.hpp"

#include <system_error>

#include "app/history.hpp"

namespace ovrane::app {

void file_watch_step(EditorApp& app, gui::Ui& ui) {
    const double now = ui.input.time;
    if (now - app.last_file_check < FILE_CHECK_INTERVAL_SECS) return;
    app.last_file_check = now;
    if (!app.project_path) return;
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(*app.project_path, ec);
    if (ec || app.file_mtime == mtime) return;
    // Known from now on, so each change of the file is looked at (or warned
    // about) once.
    app.file_mtime = mtime;
    if (app.unsaved) {
        set_status(app, ui, "The file changed on disk; save to keep your version, or reopen to see theirs.");
        return;
    }
    auto theirs = read_project_file(*app.project_path);
    if (!theirs || model::projects_equal(*theirs, app.project)) return;
    // Our version goes on the undo stack, so one undo brings it back; the
    // redo stack stays as it was.
    push_undo(app, std::move(app.project));
    app.project = std::move(*theirs);
    app.undo_snapshot = model::clone_project(app.project);
    mark_saved(app);
    if (app.selection && *app.selection >= app.project.elements.size()) app.selection.reset();
    set_status(app, ui, "Updated from the file (an agent may be working on it)");
}

}  // namespace ovrane::app
