/*
 * Runs background work on detached threads, at most one listed task per key. The work's result
 * goes back through a channel, and task_key rebuilds from it the key under which the task was
 * listed.
 */
#include "app/tasks.hpp"

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "foundation/overloaded.hpp"

namespace ovrane::app {

bool task_listed(const EditorApp& app, std::string_view key) {
    return std::any_of(app.tasks.begin(), app.tasks.end(), [&](const TaskEntry& t) { return t.key == key; });
}

void start_task(EditorApp& app, std::string key, std::string label, std::function<TaskResult()> work) {
    // A second request for a listed key is dropped and its work never runs.
    if (task_listed(app, key)) return;
    app.tasks.push_back(TaskEntry{std::move(label), std::move(key)});
    // A system that refuses a thread ends the program through the uncaught
    // exception (and its crash report): the task list would otherwise wait forever.
    std::thread([tx = app.task_tx, gui = app.gui, work = std::move(work)] {
        // The thread holds its own copies of the sender and the GUI handle, not a reference to
        // app. The repaint gets a frame drawn that can pick the result up.
        if (tx.send(work()) && gui) gui->request_repaint();
    }).detach();
}

// These strings must equal the keys given to start_task, or the entry stays listed and blocks its
// key. Speech for item 7 gives "narr:7", so different items can be spoken at once.
std::string task_key(const TaskResult& result) {
    return std::visit(
        foundation::overloaded{
            [](const task::DeviceReport&) { return std::string("device"); },
            [](const task::AiJobDone& m) { return "install:" + m.job; },
            [](const task::SpeechReady& m) { return fmt::format("narr:{}", m.item_id); },
            [](const task::MusicReady&) { return std::string("music"); },
            [](const task::ThorvgReady&) { return std::string("thorvg"); },
            [](const task::CardEngineReady&) { return std::string("cards"); },
            [](const task::ServiceDone&) { return std::string("service"); },
        },
        result);
}

}  // namespace ovrane::app
