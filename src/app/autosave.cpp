#include "app/autosave.hpp"

namespace ovrane::app {

void autosave_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

void autosave_document_saved(EditorApp& /*app*/) {}

}  // namespace ovrane::app
