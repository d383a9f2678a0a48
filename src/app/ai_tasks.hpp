#pragma once
// The voice and music engine's background work: measuring this computer,
// installing models, repairing and cleaning the AI set-up. Each runs on a
// task thread of its own (start_task) and answers with one message.
#include <cstddef>
#include <string>
#include <vector>

#include "app/editor_app.hpp"

namespace ovrane::app {

// Starts the device check (key "device") unless it is running.
void start_device_check(EditorApp& app);
// Starts installing a catalogue model (key "install:" + id).
void start_voice_install(EditorApp& app, const std::string& model_id);
// Rebuilds the private Python environment (key "install:repair").
void start_ai_repair(EditorApp& app);
// Removes an old Python set-up nothing needs (key "install:cleanup").
void start_ai_cleanup(EditorApp& app);

// The thread bodies, each answering its one message.
task::DeviceReport run_device_check_task();
task::AiJobDone run_voice_install_task(const std::string& model_id);
task::AiJobDone run_ai_cleanup_task();
task::AiJobDone run_ai_repair_task();

// The title of the catalogue model with this id, or `fallback`.
std::string model_title(const std::string& model_id, const std::string& fallback);

// The last `count` lines of the install log, oldest first, read from the
// log's last 64 KB only (the log is never truncated and grows with every
// install); empty when it cannot be read.
std::vector<std::string> install_log_tail(std::size_t count);

}  // namespace ovrane::app
