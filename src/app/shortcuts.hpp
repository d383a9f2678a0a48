#pragma once
// The editor's keyboard shortcuts, read once per frame from the frame's key
// presses before any panel is laid out.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// What the presses of one frame ask for.
struct ShortcutRequests {
    bool redo = false;
    bool undo = false;
    bool save = false;
    bool remove = false;
    bool duplicate = false;
    bool space = false;
    bool escape = false;
    bool operator==(const ShortcutRequests&) const = default;
};

// Reads the shortcut keys of the frame. Ctrl chords are consumed (taken out
// of `input` so no later reader sees them); Delete, Backspace, Space and
// Escape are only read. With a text field active only the save chord is
// read (the field keeps every other key): the caller ends the field's
// editing first, so the save records and writes what was typed.
ShortcutRequests read_shortcuts(gui::FrameInput& input, bool text_field_active);

// Acts on the requests: in watch mode Escape leaves and Space pauses or
// resumes; on the editing screen undo/redo, save, delete, duplicate, Space to watch
// from the start and Escape to clear the selection, unless a prompt is
// pending or the Export video window is open; Ctrl+S saves there (asking for
// a file name when the project has none).
void apply_shortcuts(EditorApp& app, gui::Ui& ui, const ShortcutRequests& requests);

}  // namespace ovrane::app
