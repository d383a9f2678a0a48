/*
 * Turns one frame's key presses into requests and then acts on them according to the screen shown.
 * Reading knows nothing of the screen, so a chord can be taken out of the input and still have no
 * effect, as Ctrl+Z does in watch mode.
 */
#include "app/shortcuts.hpp"

#include <algorithm>

#include "app/files.hpp"
#include "app/history.hpp"
#include "app/preview.hpp"

namespace ovrane::app {

namespace {

// Takes the first press matching `match` out of the list.
template <typename Match>
bool consume(std::vector<gui::KeyPress>& keys, Match match) {
    // Only the first match is removed; a second press of the same chord in one frame stays in the
    // list.
    const auto it = std::find_if(keys.begin(), keys.end(), match);
    if (it == keys.end()) return false;
    keys.erase(it);
    return true;
}

bool editing_shortcuts_allowed(const EditorApp& app) { return !app.pending_prompt && !app.windows.export_video; }

}  // namespace

ShortcutRequests read_shortcuts(gui::FrameInput& input, bool text_field_active) {
    ShortcutRequests r;
    auto& keys = input.keys;
    const auto save_chord = [](const gui::KeyPress& k) { return k.key == gui::Key::S && k.ctrl; };
    if (text_field_active) {
        r.save = consume(keys, save_chord);
        return r;
    }
    r.redo = consume(keys, [](const gui::KeyPress& k) { return k.key == gui::Key::Z && k.ctrl && k.shift; });
    // Ctrl+Y is tried only when Ctrl+Shift+Z was not found. The undo chord below demands that
    // Shift is up, so one press can't ask for both.
    if (!r.redo) r.redo = consume(keys, [](const gui::KeyPress& k) { return k.key == gui::Key::Y && k.ctrl; });
    r.undo = consume(keys, [](const gui::KeyPress& k) { return k.key == gui::Key::Z && k.ctrl && !k.shift; });
    r.save = consume(keys, save_chord);
    r.remove = input.pressed(gui::Key::Delete) || input.pressed(gui::Key::Backspace);
    r.duplicate = consume(keys, [](const gui::KeyPress& k) { return k.key == gui::Key::D && k.ctrl; });
    r.space = input.pressed(gui::Key::Space);
    r.escape = input.pressed(gui::Key::Escape);
    return r;
}

void apply_shortcuts(EditorApp& app, gui::Ui& ui, const ShortcutRequests& requests) {
    if (app.watching) {
        if (requests.escape) {
            stop_preview(app);
            app.watching = false;
            app.playing = false;
        } else if (requests.space) {
            // The sound restarts from watch_time, where the picture stands, rather than from the
            // beginning.
            app.playing = !app.playing;
            if (app.playing)
                play_preview(app, app.watch_time);
            else
                stop_preview(app);
        }
        // No editing request, saving included, gets past this point in watch mode.
        return;
    }
    if (!editing_shortcuts_allowed(app)) return;
    // When one frame asks for both, redo wins and the undo is dropped.
    if (requests.redo)
        redo(app);
    else if (requests.undo)
        undo(app);
    if (requests.save) save_current_project(app, ui, PendingAction::Nothing);
    if (requests.remove && app.selection) {
        // The undo or redo above may have shortened the list, so the index is checked first. The
        // selection is cleared either way, since after an erase the same index would mean the next
        // item.
        if (*app.selection < app.project.elements.size())
            app.project.elements.erase(app.project.elements.begin() + std::ptrdiff_t(*app.selection));
        app.selection.reset();
    }
    if (requests.duplicate) duplicate_selected(app);
    if (requests.space && !app.project.elements.empty()) watch_from(app, 0.0f);
    if (requests.escape) app.selection.reset();
}

}  // namespace ovrane::app
