#include "panels/export_progress.hpp"

namespace ovrane::panels {

void export_progress_ui(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::panels
