#include "windows/connect_window.hpp"

namespace ovrane::windows {

void connect_window(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::windows
