#include "windows/export_window.hpp"

namespace ovrane::windows {

void export_window(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

void export_step(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::windows
