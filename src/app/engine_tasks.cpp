/*
 * Turns the renderer's request flag into a background install of the ThorVG engine, and starts the
 * card engine's download the same way, each as a keyed task whose closure returns the result.
 */
#include "app/engine_tasks.hpp"

#include "app/tasks.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/install.hpp"
#include "web/card_download.hpp"

namespace ovrane::app {

void thorvg_request_step(EditorApp& app, gui::Ui& /*ui*/) {
    if (!app.textures.thorvg_wanted) return;
    // Cleared before the check, so a request that finds the install listed or a version present is
    // dropped.
    app.textures.thorvg_wanted = false;
    // One request fetches the engine once; a running install answers it.
    if (!task_listed(app, "thorvg") && !thorvg::thorvg_version()) start_thorvg_install(app);
}

void start_thorvg_install(EditorApp& app) {
    start_task(app, "thorvg", "Getting the ThorVG engine…",
               [] { return TaskResult{task::ThorvgReady{thorvg::thorvg_install()}}; });
}

void start_card_engine_install(EditorApp& app) {
    start_task(app, "cards", "Getting the card engine…",
               [] { return TaskResult{task::CardEngineReady{web::download_card_engine()}}; });
}

}  // namespace ovrane::app
