#pragma once
// The top bar's export group: the export button, and while a video is
// being saved its progress and the stop button.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

void export_group_ui(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::panels
