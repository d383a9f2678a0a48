#include "app/files.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/autosave.hpp"
#include "app/dialogs.hpp"
#include "app/field_words.hpp"
#include "app/file_watch.hpp"
#include "app/history.hpp"
#include "app/project_media.hpp"
#include "foundation/unicode.hpp"
#include "mcp/description.hpp"
#include "model/media_paths.hpp"
#include "model/project_file.hpp"
#include "model/project_merge.hpp"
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
    app.unsaved_media.reset();
    mark_saved(app);
    app.selection.reset();
    app.file_seen.reset();
    app.file_mtime.reset();
    app.file_ahead = false;
    app.waiting_save.reset();
    app.kept_change.reset();
    // What the status said was of the document before (its save, say).
    app.status.reset();
    autosave_document_saved(app);
}

// What the status adds to "Saved NAME" after a save carried the unsaved
// edits over onto another program's version: each field both changed, named
// by its item as the editor numbers it and by what the item shows, each
// item one side removed while the other changed it, each both moved, and
// each that took a new id (in the merge, or as the file was read).
std::string carried_words(const model::CarryReport& report, const model::Project& merged,
                          const std::vector<model::Renumbered>& read_renumbered) {
    std::string said = ", keeping another program's changes to it";
    std::vector<std::string> replaced;
    for (const model::Overwritten& field : report.overwritten) {
        if (!field.item) {
            replaced.push_back(fmt::format("the setting {}", setting_words(field.field)));
            continue;
        }
        const auto at = std::ranges::find(merged.elements, *field.item, &model::Element::id);
        if (at == merged.elements.end()) continue;
        replaced.push_back(fmt::format("the {} of item {} ({})", item_field_words(field.field), at - merged.elements.begin() + 1,
                                       mcp::item_words(*at)));
    }
    if (!replaced.empty()) said += "; yours replaced theirs in " + listed(replaced);
    std::vector<std::string> yours_dropped, theirs_dropped;
    for (const model::RemovedWhileChanged& removed : report.removed_while_changed)
        (removed.changed_by == model::Writer::Mine ? yours_dropped : theirs_dropped)
            .push_back(mcp::item_words(removed.item));
    const auto items = [](const std::vector<std::string>& words) {
        return fmt::format("the item{} {}", words.size() == 1 ? "" : "s", listed(words));
    };
    if (!yours_dropped.empty())
        said += fmt::format("; the other program removed {}, which you changed", items(yours_dropped));
    if (!theirs_dropped.empty())
        said += fmt::format("; you removed {}, which the other program changed", items(theirs_dropped));
    std::vector<std::string> moved;
    for (const std::uint64_t id : report.moved_by_both)
        if (const auto at = std::ranges::find(merged.elements, id, &model::Element::id); at != merged.elements.end())
            moved.push_back(fmt::format("{} ({})", at - merged.elements.begin() + 1, mcp::item_words(*at)));
    if (moved.size() == 1)
        said += fmt::format("; you both moved item {}, which stays where you put it", moved[0]);
    else if (!moved.empty())
        said += fmt::format("; you both moved items {}, which stay where you put them", listed(moved));
    std::vector<model::Renumbered> renumbered = read_renumbered;
    renumbered.insert(renumbered.end(), report.renumbered.begin(), report.renumbered.end());
    if (const std::string words = renumbered_words(renumbered, merged); !words.empty()) said += "; " + words;
    return said;
}

// Makes the document the file's newer version `theirs` with the unsaved
// edits (what turned the version last read or written into the document)
// carried over onto it, one undo away from the document as it was, and
// answers what the status adds to "Saved NAME".
std::string carry_edits_over(EditorApp& app, const model::Project& theirs,
                             const std::vector<model::Renumbered>& read_renumbered) {
    model::CarriedOver carried = model::carry_change_over(*app.saved_version, app.project, theirs);
    push_undo(app, std::move(app.project));
    app.project = std::move(carried.project);
    app.undo_snapshot = model::clone_project(app.project);
    if (app.selection)
        app.selection = *app.selection < carried.report.mine_at.size() ? carried.report.mine_at[*app.selection]
                                                                       : std::nullopt;
    app.kept_change = KeptChange{model::clone_project(*app.saved_version), model::clone_project(theirs), {}};
    return carried_words(carried.report, app.project, read_renumbered);
}

// Whether writing `document` takes out of the file changes of another
// program an earlier save kept (the user undid that save's merge, say):
// carrying those changes over onto the document would change it.
bool takes_kept_change_out(const KeptChange& kept, const model::Project& document) {
    return !model::projects_equal(model::carry_change_over(kept.base, kept.theirs, document).project, document);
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
    save_project_to(app, ui, path, action);
}

void save_project_as(EditorApp& app, PendingAction action) { start_save_project_dialog(app, action); }

SaveOutcome write_project_file(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path) {
    commit_undo_step(app);
    take_media_along(app, path);
    const std::string name = foundation::utf8_lossy(path.filename().string());
    const auto failed = [&](const std::string& why) {
        set_status(app, ui, fmt::format("Couldn't save {}: {}", foundation::utf8_lossy(path.string()), why));
        return SaveOutcome::Failed;
    };
    auto text = model::project_save_text(model::with_stored_media_paths(app.project, path));
    if (!text) return failed(text.error());
    // Agents change the file under this lock, from their read to their save:
    // the editor's save never lands between the two, and what it reads and
    // stamps below is its own view of the file, not a later one it would
    // then miss. The window never waits for the lock: an agent's write takes
    // a moment, so the save is simply tried again.
    auto lock = platform::try_lock_for_replacing(path);
    if (!lock) return failed(lock.error());
    if (!*lock) {
        set_status(app, ui, fmt::format("Another program is writing {}; saving again in a moment", name));
        return SaveOutcome::Busy;
    }
    // The document's own file may have been changed by another program since
    // the editor last read or wrote it, even within one tick of the clock
    // the file watch looks at: such a change is never written over unseen.
    // Over unsaved edits the edits are carried over onto it, as agents carry
    // theirs; a clean document takes it over. A file that is gone or
    // unreadable is written as before.
    std::optional<std::string> kept_theirs;
    std::optional<FileVersion> theirs;
    const bool same_file = app.project_path == path;
    if (same_file) {
        theirs = read_file_version(path, app.saved_version ? &*app.saved_version : nullptr);
        const bool seen = theirs && app.file_seen && platform::same_content(theirs->stamp, *app.file_seen);
        if (theirs && !seen) app.file_mtime = file_time_of(theirs->stamp);
        // Whether the file holds another version than the one the document
        // was last read from or written as (none when that is not known:
        // recovered work).
        const bool as_last_read = theirs && theirs->project && app.saved_version &&
                                  model::projects_equal(*theirs->project, *app.saved_version);
        // Another program's version, unseen or told about and kept out by the
        // edits. The file as this editor last read or wrote it is no other
        // program's work, even where the document's version of it has moved
        // on without an edit (card sizes measured since): nothing to carry.
        const bool theirs_pending = theirs && (!seen || app.file_ahead);
        const bool moved_on = theirs_pending && theirs->project && app.saved_version && !as_last_read &&
                              !model::projects_equal(*theirs->project, app.project);
        // Without unsaved edits an unseen version is taken over, as the file
        // watch does; one seen already (the user was told while editing, then
        // undid the edits) is kept the same way as edits are.
        if (moved_on && (app.unsaved || seen)) {
            kept_theirs = carry_edits_over(app, *theirs->project, theirs->renumbered);
            text = model::project_save_text(model::with_stored_media_paths(app.project, path));
            if (!text) return failed(text.error());
        } else if (theirs && !seen && !as_last_read) {
            // The same project in other words is simply written again.
            if (!theirs->project || !model::projects_equal(*theirs->project, app.project)) {
                if (take_in_file_version(app, ui, std::move(*theirs))) return SaveOutcome::TakenOver;
                set_status(app, ui, CHANGED_ON_DISK);
                return SaveOutcome::Kept;
            }
        }
    }
    const bool takes_out =
        same_file && !kept_theirs && app.kept_change && takes_kept_change_out(*app.kept_change, app.project);
    autosave_before_write(app, path, theirs && theirs->project ? &*theirs->project : nullptr);
    if (auto written = platform::write_file_replacing(path, *text); !written) return failed(written.error());
    // Not knowing what was written only makes the next save look harder.
    auto stamp = platform::stamp_written_file(path, *text);
    app.file_seen = stamp ? std::optional(*stamp) : std::nullopt;
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(path, ec);
    app.file_mtime = ec ? std::nullopt : std::optional(mtime);
    app.project_path = path;
    mark_saved(app);
    app.file_ahead = false;
    if (kept_theirs) {
        set_status(app, ui, fmt::format("Saved {}{}", name, *kept_theirs));
        app.kept_change->said = *app.status;
    } else if (takes_out) {
        set_status(app, ui, fmt::format("Saved {}, removing another program's changes from it", name));
        app.kept_change.reset();
    } else {
        set_status(app, ui, fmt::format("Saved {}", name));
        // Another file now: what was kept in the old one is no concern of it.
        if (!same_file) app.kept_change.reset();
    }
    autosave_document_saved(app);
    return SaveOutcome::Written;
}

void save_project_to(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path, PendingAction then) {
    app.waiting_save.reset();
    switch (write_project_file(app, ui, path)) {
        case SaveOutcome::Written:
        case SaveOutcome::TakenOver:
            run_pending_action(app, ui, then);
            break;
        case SaveOutcome::Busy:
            app.waiting_save = WaitingSave{.path = path, .then = then, .retry_at = ui.input.time + SAVE_RETRY_SECS};
            break;
        case SaveOutcome::Kept:
        case SaveOutcome::Failed:
            break;
    }
}

void waiting_save_step(EditorApp& app, gui::Ui& ui) {
    if (!app.waiting_save) return;
    if (ui.input.time < app.waiting_save->retry_at) {
        ui.viewport.request_repaint_after(app.waiting_save->retry_at - ui.input.time);
        return;
    }
    const WaitingSave waiting = std::move(*app.waiting_save);
    save_project_to(app, ui, waiting.path, waiting.then);
    if (app.waiting_save) ui.viewport.request_repaint_after(SAVE_RETRY_SECS);
}

bool open_project_document(EditorApp& app, gui::Ui& ui, const std::filesystem::path& path) {
    const auto opened = open_project_file(app, path);
    if (!opened) {
        set_status(app, ui, NOT_A_PROJECT);
        return false;
    }
    if (!opened->empty()) set_status(app, ui, *opened);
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
