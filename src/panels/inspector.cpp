#include "panels/inspector.hpp"

namespace ovrane::panels {

void inspector_panel(app::EditorApp& /*app*/, gui::Ui& /*ui*/, std::size_t /*index*/) {}

}  // namespace ovrane::panels
