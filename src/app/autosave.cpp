#include "app/autosave.hpp"

namespace ovrane::app {

void autosave_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::app
