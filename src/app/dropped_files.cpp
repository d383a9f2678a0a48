#include "app/dropped_files.hpp"

namespace ovrane::app {

void dropped_files_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::app
