#include "windows/templates_window.hpp"

namespace ovrane::windows {

void templates_window(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::windows
