// The inspector's Camera section: automatic framing or the item's own view,
// taken from the board's current pan and zoom.
#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/widgets.hpp"
#include "panels/inspector_sections.hpp"

namespace ovrane::panels::inspector {

void camera_section(gui::Ui& ui, model::Element& item, model::Pair board_center, float board_zoom, Action& action) {
    const model::Camera board_view{board_center, board_zoom};
    int choice = item.camera ? 1 : 0;
    ImGui::RadioButton("Frame it automatically", &choice, 0);
    ui.record_widget("Frame it automatically");
    ImGui::RadioButton("Use my own view", &choice, 1);
    ui.record_widget("Use my own view");
    if (choice == 0)
        item.camera.reset();
    else if (!item.camera)
        item.camera = board_view;

    if (gui::button(ui, "📷 Use board view")) item.camera = board_view;
    hover_text("Pan and zoom the board, then press this");
    ImGui::SameLine();
    if (gui::button(ui, "👁 Show")) action = InspectorAction::Show;
    hover_text("Move the board to this camera view");
}

}  // namespace ovrane::panels::inspector
