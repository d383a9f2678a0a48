#include "windows/recovery_prompt.hpp"

namespace ovrane::windows {

void recovery_prompt(app::EditorApp& /*app*/, gui::Ui& /*ui*/) {}

}  // namespace ovrane::windows
