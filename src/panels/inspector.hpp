#pragma once
// The right panel for the selected item.
#include <cstddef>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

void inspector_panel(app::EditorApp& app, gui::Ui& ui, std::size_t index);

}  // namespace ovrane::panels
