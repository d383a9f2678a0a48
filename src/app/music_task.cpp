#include "app/music_task.hpp"

namespace ovrane::app {

void start_make_music(EditorApp& /*app*/) {}

}  // namespace ovrane::app
