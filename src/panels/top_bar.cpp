#include "panels/top_bar.hpp"

namespace ovrane::panels {

void top_bar_ui(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::panels
