#pragma once
// Slow work runs on a thread of its own, one per task, and answers through
// the task channel; the list of running tasks keeps a task from starting
// twice and gives the top bar its labels.
#include <functional>
#include <string>
#include <string_view>

#include "app/editor_app.hpp"

namespace ovrane::app {

// True when a task with exactly this key is running.
bool task_listed(const EditorApp& app, std::string_view key);

// Starts `work` on a detached thread under `key` unless a task with that key
// is listed (then nothing happens). The thread sends work's one message and
// asks the window for a repaint; a message for a closed editor is dropped.
// `work` must own its inputs: it runs after this call returns.
void start_task(EditorApp& app, std::string key, std::string label, std::function<TaskResult()> work);

// The task key a message answers ("device", "install:ID", "narr:ID", ...).
std::string task_key(const TaskResult& result);

}  // namespace ovrane::app
