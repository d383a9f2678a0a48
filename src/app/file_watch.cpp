#include "app/file_watch.hpp"

#include <system_error>

#include "app/history.hpp"

namespace ovrane::app {

bool take_in_file_version(EditorApp& app, gui::Ui& ui, FileVersion theirs) {
    // Known from now on, so each change of the file is taken over (or warned
    // about) once.
    app.file_seen = theirs.stamp;
    if (theirs.project && model::projects_equal(*theirs.project, app.project)) return true;
    if (app.unsaved) {
        set_status(app, ui, theirs.project && app.saved_version ? SAVE_KEEPS_BOTH : CHANGED_ON_DISK);
        return false;
    }
    if (!theirs.project) return false;
    // Our version goes on the undo stack, so one undo brings it back; the
    // redo stack stays as it was.
    push_undo(app, std::move(app.project));
    app.project = std::move(*theirs.project);
    app.undo_snapshot = model::clone_project(app.project);
    mark_saved(app);
    if (app.selection && *app.selection >= app.project.elements.size()) app.selection.reset();
    set_status(app, ui, UPDATED_FROM_FILE);
    return true;
}

void file_watch_step(EditorApp& app, gui::Ui& ui) {
    const double now = ui.input.time;
    if (now - app.last_file_check < FILE_CHECK_INTERVAL_SECS) return;
    app.last_file_check = now;
    if (!app.project_path) return;
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(*app.project_path, ec);
    if (ec) return;
    // Two saves within one tick of the file system's clock leave the same
    // time; a new length still tells them apart.
    const auto size = std::filesystem::file_size(*app.project_path, ec);
    const bool same_size = ec || !app.file_seen || app.file_seen->size == size;
    if (app.file_mtime == mtime && same_size) return;
    app.file_mtime = mtime;
    auto theirs = read_file_version(*app.project_path);
    if (!theirs) return;
    // Touched, or saved again unchanged: nothing to take over or warn about.
    if (app.file_seen && platform::same_content(theirs->stamp, *app.file_seen)) {
        app.file_seen = theirs->stamp;
        return;
    }
    take_in_file_version(app, ui, std::move(*theirs));
}

}  // namespace ovrane::app
