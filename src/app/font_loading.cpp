#include "app/font_loading.hpp"

namespace ovrane::app {

void font_results_step(EditorApp& /*app*/, gui::Ui& /*ui*/) {}

void ensure_font_loaded(FontState& /*fonts*/, const std::shared_ptr<paint::PaintContext>& /*ctx*/,
                        const std::string& /*family*/) {}

}  // namespace ovrane::app
