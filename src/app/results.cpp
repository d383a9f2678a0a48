#include "app/results.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/files.hpp"
#include "app/history.hpp"
#include "app/tasks.hpp"
#include "foundation/overloaded.hpp"
#include "model/timing.hpp"
#include "web/card_store.hpp"

namespace ovrane::app {

void drain_background_results(EditorApp& app, gui::Ui& ui) {
    while (auto message = app.dialog_rx.try_receive()) apply_dialog_result(app, ui, std::move(*message));
    while (auto message = app.task_rx.try_receive()) apply_task_result(app, ui, std::move(*message));
}

void apply_dialog_result(EditorApp& app, gui::Ui& ui, DialogResult result) {
    std::visit(foundation::overloaded{
                   [&](dialog::OpenProject& m) {
                       open_project_document(app, ui, m.path);
                   },
                   [&](dialog::SaveProjectAs& m) {
                       if (write_project_file(app, ui, m.path)) run_pending_action(app, ui, m.then);
                   },
                   [&](dialog::AddPictures&) {},
                   [&](dialog::SetMusic& m) {
                       app.project.music = m.path.string();
                       app.project.music_bpm = std::nullopt;
                   },
                   [&](dialog::ExportTo&) {},
                   [&](dialog::SetHandPhoto& m) {
                       app.project.hand_photo = model::HandPhoto{m.path.string(), {0.08f, 0.08f}, 1.0f};
                       app.project.hand_look = model::HandLook::Photo;
                   },
               },
               result);
}

void apply_task_result(EditorApp& app, gui::Ui& ui, TaskResult result) {
    const std::string key = task_key(result);
    std::erase_if(app.tasks, [&](const TaskEntry& t) { return t.key == key; });
    std::visit(foundation::overloaded{
                   [&](task::DeviceReport& m) { app.device = std::move(m); },
                   [&](task::AiJobDone&) {},
                   [&](task::SpeechReady&) {},
                   [&](task::MusicReady& m) {
                       if (!m.result) return set_status(app, ui, m.result.error());
                       model::set_music(app.project, m.result->path.string(), m.result->bpm);
                       set_status(app, ui, "Music ready");
                   },
                   [&](task::ThorvgReady&) {},
                   [&](task::CardEngineReady& m) {
                       if (!m.result) return set_status(app, ui, m.result.error());
                       web::reset_card_engine_state();
                       set_status(app, ui, fmt::format("Cards are ready ({})", *m.result));
                   },
                   [&](task::ServiceDone& m) {
                       app.service_state = ServiceState::Unknown;
                       set_status(app, ui, m.text);
                   },
               },
               result);
}

}  // namespace ovrane::app
