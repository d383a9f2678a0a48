#pragma once
// The top bar's view of the export running inside the editor: its progress,
// "Finishing your video…" and the stop button. Shown by the top bar's
// right-hand group while an export runs.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

// Lays out, left to right on the current line: "Saving video" and a bar (or
// "Finishing your video…" and a spinner once only encoding is left), then
// the "✕" button that stops the export. Nothing while no export runs. The
// bar is `bar_width` points wide.
void export_progress_ui(app::EditorApp& app, gui::Ui& ui, float bar_width = 90.0f);

// How far the whole run is, 0..1: the shapes done plus the current shape's
// share of its frames, over the number of shapes.
float export_fraction(const exporting::ExportProgress& progress);

}  // namespace ovrane::panels
