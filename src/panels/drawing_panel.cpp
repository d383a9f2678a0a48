#include "panels/drawing_panel.hpp"

namespace ovrane::panels {

void drawing_panel_ui(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::panels
