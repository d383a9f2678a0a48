#include "app/font_loading.hpp"

namespace ovrane::app {

void font_results_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::app
