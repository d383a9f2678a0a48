#include "panels/snippet_menu.hpp"

namespace ovrane::panels {

void snippet_menu_ui(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::panels
