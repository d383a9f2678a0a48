#pragma once
// The top bar's view of the export running inside the editor: its progress,
// "Finishing your video…" and the stop button. Shown by the top bar's
// right-hand group while an export runs.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

void export_progress_ui(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::panels
