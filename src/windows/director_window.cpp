#include "windows/director_window.hpp"

namespace ovrane::windows {

void director_window(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::windows
