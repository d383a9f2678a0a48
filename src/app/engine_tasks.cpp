#include "app/engine_tasks.hpp"

#include "app/tasks.hpp"
#include "thorvg/install.hpp"
#include "web/card_download.hpp"

namespace ovrane::app {

void thorvg_request_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

void start_thorvg_install(EditorApp& app) {
    start_task(app, "thorvg", "Getting the ThorVG engine…",
               [] { return TaskResult{task::ThorvgReady{thorvg::thorvg_install()}}; });
}

void start_card_engine_install(EditorApp& app) {
    start_task(app, "cards", "Getting the card engine…",
               [] { return TaskResult{task::CardEngineReady{web::download_card_engine()}}; });
}

}  // namespace ovrane::app
