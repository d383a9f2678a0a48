#include "panels/export_group.hpp"

namespace ovrane::panels {

void export_group_ui(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::panels
