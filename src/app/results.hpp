#pragma once
// What the frame does with the messages background work sends back: the
// file dialogs' choices and the tasks' results.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::app {

// Drains the dialog channel, then the task channel, without waiting, and
// applies every message in the order it arrived.
void drain_background_results(EditorApp& app, gui::Ui& ui);

void apply_dialog_result(EditorApp& app, gui::Ui& ui, DialogResult result);
// Takes every listed task with the message's key off the list, then applies it.
void apply_task_result(EditorApp& app, gui::Ui& ui, TaskResult result);

}  // namespace ovrane::app
