/*
 * Completes freshly added items in place: fills in narration voices, starts the card engine's
 * install if a card needs it, then drops the watch copy and commits. The undo step comes last so
 * that it takes in the voices filled in before it.
 */
#include "app/added_shots.hpp"

#include <algorithm>
#include <variant>

#include "app/engine_tasks.hpp"
#include "app/history.hpp"
#include "voice/catalogue.hpp"
#include "web/browser.hpp"

namespace ovrane::app {

void prepare_added_shots(EditorApp& app, std::size_t first_new_index) {
    auto& items = app.project.elements;
    // An index past the end is cut to the item count, which leaves both searches empty; the watch
    // copy is still dropped and the step still committed.
    const std::size_t first = std::min(first_new_index, items.size());
    const std::string model = voice::default_voice_model();
    const std::vector<std::string> voices = voice::model_voices(model);
    const std::string voice = voices.empty() ? std::string() : voices.front();
    for (std::size_t i = first; i < items.size(); ++i) {
        auto& narration = items[i].narration;
        // A narration that already names a model keeps its voice too, since a voice belongs to its
        // model.
        if (!narration || !narration->model.empty()) continue;
        narration->model = model;
        narration->voice = voice;
    }
    const auto card = std::find_if(items.begin() + std::ptrdiff_t(first), items.end(), [](const model::Element& e) {
        return std::holds_alternative<model::WebKind>(e.kind);
    });
    // The browser is looked for only when a card was added.
    if (card != items.end() && !web::find_browser()) start_card_engine_install(app);
    app.watch_copy.reset();
    commit_undo_step(app);
}

}  // namespace ovrane::app
