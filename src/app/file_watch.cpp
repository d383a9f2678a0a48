#include "app/file_watch.hpp"

namespace ovrane::app {

void file_watch_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::app
