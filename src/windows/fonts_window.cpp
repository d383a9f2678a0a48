#include "windows/fonts_window.hpp"

namespace ovrane::windows {

void fonts_window(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::windows
