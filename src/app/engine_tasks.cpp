#include "app/engine_tasks.hpp"

namespace ovrane::app {

void thorvg_request_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::app
