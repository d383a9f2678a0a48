#include "windows/unsaved_prompt.hpp"

namespace ovrane::windows {

void unsaved_prompt(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::windows
