#pragma once
// The voice and music engine's background work: measuring this computer,
// installing models, repairing and cleaning the AI set-up.
#include "app/editor_app.hpp"

namespace ovrane::app {

// Starts the device check (key "device") unless it is running.
void start_device_check(EditorApp& app);

}  // namespace ovrane::app
