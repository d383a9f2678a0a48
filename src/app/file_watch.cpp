#include "app/file_watch.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "app/history.hpp"
#include "gui/text_fields.hpp"
#include "mcp/description.hpp"
#include "model/project_merge.hpp"

namespace ovrane::app {

namespace {

// After the document was replaced by another version of its file: the
// selection stays with its item, wherever that now stands, and goes with it
// when it was removed. A field being edited keeps the keyboard while its item
// stays, changed or not: the field takes the item's new text before it draws
// (it never writes its old text back), and what is typed next lands in it.
// Only a field whose item is gone lets go.
void keep_selection_on_its_item(EditorApp& app, const model::Project& before) {
    if (!app.selection) return;
    const std::size_t at = *app.selection;
    app.selection.reset();
    if (at >= before.elements.size()) return gui::end_text_editing();
    const model::Element& item = before.elements[at];
    const auto& now = app.project.elements;
    const auto found = std::ranges::find(now, item.id, &model::Element::id);
    if (found == now.end()) return gui::end_text_editing();
    app.selection = std::size_t(found - now.begin());
}

// What the status says when unsaved edits keep `theirs` out and a save will
// carry them over onto it. A save applies the other program's removal of an
// item the user changed (typing into its field, say) as a removal, so the
// user hears it now, while the item still shows, with the way back.
std::string kept_out_words(const EditorApp& app, const model::Project& theirs) {
    const model::CarryReport report = model::carry_change_over(*app.saved_version, app.project, theirs).report;
    std::vector<std::string> removed;
    for (const model::RemovedWhileChanged& gone : report.removed_while_changed) {
        if (gone.changed_by != model::Writer::Mine) continue;
        const auto& now = app.project.elements;
        const auto at = std::ranges::find(now, gone.item.id, &model::Element::id);
        if (at != now.end())
            removed.push_back(fmt::format("{} ({})", at - now.begin() + 1, mcp::item_words(*at)));
    }
    if (removed.empty()) return SAVE_KEEPS_BOTH;
    const bool one = removed.size() == 1;
    return fmt::format(REMOVED_WHILE_YOURS, fmt::arg("items", (one ? "item " : "items ") + listed(removed)),
                       fmt::arg("it", one ? "it" : "them"));
}

}  // namespace

bool take_in_file_version(EditorApp& app, gui::Ui& ui, FileVersion theirs) {
    // Known from now on, so each change of the file is taken over (or warned
    // about) once.
    app.file_seen = theirs.stamp;
    if (theirs.project && model::projects_equal(*theirs.project, app.project)) {
        app.file_ahead = false;
        return true;
    }
    if (app.unsaved) {
        app.file_ahead = theirs.project.has_value();
        set_status(app, ui,
                   theirs.project && app.saved_version ? kept_out_words(app, *theirs.project) : CHANGED_ON_DISK);
        return false;
    }
    app.file_ahead = false;
    if (!theirs.project) return false;
    // Our version goes on the undo stack, so one undo brings it back; the
    // redo stack stays as it was.
    push_undo(app, std::move(app.project));
    app.project = std::move(*theirs.project);
    app.undo_snapshot = model::clone_project(app.project);
    mark_saved(app);
    app.kept_change.reset();
    keep_selection_on_its_item(app, app.undo_stack.back());
    const std::string renumbered = renumbered_words(theirs.renumbered, app.project);
    set_status(app, ui, renumbered.empty() ? std::string(UPDATED_FROM_FILE)
                                           : std::string(UPDATED_FROM_FILE) + "; " + renumbered);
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
    // A version kept out by edits since undone is taken over now, as it would
    // have been had there been no edits.
    const bool clean_again = app.file_ahead && !app.unsaved;
    if (app.file_mtime == mtime && same_size && !clean_again) return;
    app.file_mtime = mtime;
    auto theirs = read_file_version(*app.project_path, app.saved_version ? &*app.saved_version : nullptr);
    if (!theirs) return;
    // Touched, or saved again unchanged: nothing to take over or warn about.
    if (!clean_again && app.file_seen && platform::same_content(theirs->stamp, *app.file_seen)) {
        app.file_seen = theirs->stamp;
        return;
    }
    take_in_file_version(app, ui, std::move(*theirs));
}

}  // namespace ovrane::app
