#include "panels/scene_settings.hpp"

namespace ovrane::panels {

void scene_settings_ui(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::panels
