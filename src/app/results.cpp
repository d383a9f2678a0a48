/*
 * Carries the answers of file dialogs and task threads into the editor's state and its status
 * line. drain_background_results empties both channels, and each message is then handled by the
 * type it holds. A task result first takes its entry off the task list. If it carries a failure,
 * its text goes to the status line and the handler ends there, so the project is only changed by
 * work that succeeded.
 */
#include "app/results.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/ai_tasks.hpp"
#include "app/editor_export.hpp"
#include "app/files.hpp"
#include "app/history.hpp"
#include "app/import.hpp"
#include "app/tasks.hpp"
#include "foundation/overloaded.hpp"
#include "foundation/unicode.hpp"
#include "model/timing.hpp"
#include "stages/stage_images.hpp"
#include "thorvg/engine.hpp"
#include "web/card_store.hpp"

namespace ovrane::app {

namespace {

// Vector pictures that could not be drawn (an empty entry without stage
// images) are tried again once the engine is there.
void forget_failed_vector_pictures(scene::SceneTextures& textures) {
    // An empty entry whose "mask" stage key is in the same map belongs to a picture that has stage
    // images, so it stays. Only empty vector entries without that key go, and pictures with other
    // endings are left alone.
    std::erase_if(textures.pictures, [&](const auto& entry) {
        const std::string& key = entry.first;
        const bool vector_key = key.ends_with(".svg") || key.ends_with(".json") || key.ends_with(".lot");
        return vector_key && !entry.second && !textures.pictures.contains(stages::stage_key(key, "mask"));
    });
}

}  // namespace

// Task results meet the project as the dialog messages before them left it. Each loop runs until
// its channel has nothing to give, so a message that arrives while another is being applied is
// still taken in this call.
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
                       // The action that waited for this save, such as Quit, travelled with the
                       // dialog's message and is handed on here.
                       save_project_to(app, ui, m.path, m.then);
                   },
                   [&](dialog::AddPictures& m) { import_picture_file(app, ui, m.path, std::nullopt); },
                   [&](dialog::SetMusic& m) {
                       app.project.music = m.path.string();
                       // The old tempo belonged to the previous track, and a file picked by hand
                       // brings none of its own.
                       app.project.music_bpm = std::nullopt;
                   },
                   [&](dialog::ExportTo& m) { start_editor_export(app, ui, m.path); },
                   [&](dialog::SetHandPhoto& m) {
                       app.project.hand_photo = model::HandPhoto{m.path.string(), {0.08f, 0.08f}, 1.0f};
                       app.project.hand_look = model::HandLook::Photo;
                   },
               },
               result);
}

void apply_task_result(EditorApp& app, gui::Ui& ui, TaskResult result) {
    // The key is read before the handlers below move parts out of the result. The entry goes
    // before them too, so a handler that returns early on a failure doesn't leave its task listed,
    // and one that starts a task with the same key isn't refused.
    const std::string key = task_key(result);
    std::erase_if(app.tasks, [&](const TaskEntry& t) { return t.key == key; });
    std::visit(foundation::overloaded{
                   [&](task::DeviceReport& m) { app.device = std::move(m); },
                   [&](task::AiJobDone& m) {
                       if (!m.result) return set_status(app, ui, m.result.error());
                       if (m.job == "cleanup")
                           set_status(app, ui, "Removed the old Python setup");
                       else if (m.job == "repair")
                           set_status(app, ui, "AI setup repaired");
                       else
                           set_status(app, ui, fmt::format("{} is ready", model_title(m.job, "Model")));
                       // Reached only after a job that succeeded, which may have changed what is
                       // installed. The answer comes back later as a DeviceReport and replaces
                       // app.device.
                       start_device_check(app);
                   },
                   [&](task::SpeechReady& m) {
                       if (!m.result) return set_status(app, ui, m.result.error());
                       // The item is looked up by id because the list may have changed while the
                       // clip was made. If the item is gone, the result is dropped without a
                       // status.
                       auto item = std::find_if(app.project.elements.begin(), app.project.elements.end(),
                                                [&](const model::Element& e) { return e.id == m.item_id; });
                       if (item == app.project.elements.end()) return;
                       const float secs = m.result->secs;
                       // Text, model and voice come from the message, so they describe what the
                       // clip really says. The offset isn't part of the message and is carried
                       // over from the item's present narration.
                       model::Narration spoken{m.text, m.model, m.voice,
                                               foundation::utf8_lossy(m.result->path.string()), secs, 0.0f};
                       if (item->narration) spoken.offset = item->narration->offset;
                       item->narration = std::move(spoken);
                       // With Wait pacing, drawing and pause together must last 0.3 s longer than
                       // the speech. A 5 s clip on an item with 2 s of drawing and a 1 s pause
                       // gives 5.3 > 3, so the pause becomes 3.3 s. The new pause is at least 0.3
                       // s, and a pause that is already long enough is never shortened.
                       if (app.project.voice_pacing == model::VoicePacing::Wait &&
                           secs + 0.3f > item->draw_secs + item->pause_secs)
                           item->pause_secs = std::max(secs + 0.3f - item->draw_secs, 0.3f);
                       set_status(app, ui, fmt::format("Voice-over ready ({:.1f} s)", secs));
                   },
                   [&](task::MusicReady& m) {
                       if (!m.result) return set_status(app, ui, m.result.error());
                       model::set_music(app.project, m.result->path.string(), m.result->bpm);
                       set_status(app, ui, "Music ready");
                   },
                   [&](task::ThorvgReady& m) {
                       if (!m.result) {
                           // The queued picture was waiting for this engine, so it is dropped with
                           // the failure and a later success won't import it unexpectedly.
                           app.queued_vector.reset();
                           return set_status(app, ui, m.result.error());
                       }
                       set_status(app, ui, fmt::format("{} is ready", thorvg::vector_engine_title(*m.result)));
                       forget_failed_vector_pictures(app.textures);
                       // The queue is emptied before the import runs, so a picture queued during
                       // the import isn't wiped afterwards.
                       if (auto queued = std::exchange(app.queued_vector, std::nullopt))
                           import_vector_file(app, ui, queued->first, queued->second);
                   },
                   [&](task::CardEngineReady& m) {
                       if (!m.result) return set_status(app, ui, m.result.error());
                       web::reset_card_engine_state();
                       set_status(app, ui, fmt::format("Cards are ready ({})", *m.result));
                   },
                   [&](task::ServiceDone& m) {
                       // The task may have changed the service, so the state known before it no
                       // longer counts.
                       app.service_state = ServiceState::Unknown;
                       set_status(app, ui, m.text);
                   },
               },
               result);
}

}  // namespace ovrane::app
