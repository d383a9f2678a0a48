#pragma once
// Composing the project's music in the background.
#include "app/editor_app.hpp"

namespace ovrane::app {

// Starts composing music for the project (key "music") unless it is running.
void start_make_music(EditorApp& app);

}  // namespace ovrane::app
