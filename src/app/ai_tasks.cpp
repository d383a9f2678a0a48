#include "app/ai_tasks.hpp"

namespace ovrane::app {

void start_device_check(EditorApp& /*app*/) {}

}  // namespace ovrane::app
