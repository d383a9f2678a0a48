#include "app/engine_tasks.hpp"

namespace ovrane::app {

void thorvg_request_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

void start_card_engine_install(EditorApp& /*app*/) {}

}  // namespace ovrane::app
