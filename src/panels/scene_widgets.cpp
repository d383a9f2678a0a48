/*
 * Wraps the toolkit's inputs for the settings panels, adding width limits, recorded names and
 * range checks. Both numeric widgets pass the stored value through pulled_into before showing it,
 * so merely drawing one can change the setting it is bound to.
 */
#include "panels/scene_widgets.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/number_fields.hpp"
#include "gui/widgets.hpp"

namespace ovrane::panels::scene {

std::optional<std::size_t> combo(gui::Ui& ui, std::string_view id, float width, std::string_view shown,
                                 const std::vector<std::string>& options) {
    std::optional<std::size_t> picked;
    // Never wider than the panel's room.
    if (const std::optional<float> room = gui::room_to_right()) width = std::min(width, *room);
    ImGui::SetNextItemWidth(width);
    const bool open = gui::begin_combo(ui, id, shown);
    // A closed list must return before EndCombo, which ImGui allows only after an open one.
    if (!open) return picked;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // The index keeps options with equal texts apart.
        ImGui::PushID(int(i));
        const std::string text = gui::ui_text(options[i]);
        if (ImGui::Selectable(text.c_str(), options[i] == shown)) picked = i;
        ui.record_widget(options[i]);
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return picked;
}

float pulled_into(float value, float lo, float hi) {
    // NaN fails every comparison, so clamp would hand it back unchanged. Infinities need no such
    // case: they land on lo or hi.
    if (std::isnan(value)) return lo;
    return std::clamp(value, lo, hi);
}

bool slider(gui::Ui& ui, std::string_view id, float& value, float lo, float hi, const char* format) {
    // Ranged settings show (and so keep) a stored value pulled into range.
    value = pulled_into(value, lo, hi);
    return gui::slider_number(ui, id, value, gui::NumberRange{lo, hi}, format);
}

bool drag_number(gui::Ui& ui, std::string_view id, float& value, float speed, float lo, float hi,
                 const char* format) {
    value = pulled_into(value, lo, hi);
    return gui::drag_number(ui, id, value, speed, gui::NumberRange{lo, hi}, format);
}

void strong_label(gui::Ui& ui, std::string_view text) { gui::text(ui, text, gui::TextStyle{gui::Tone::Strong}); }

// "clips/a.png" gives "a.png" and "clips/" gives nothing, while ".." is itself a filename to the
// library and has to be emptied by hand.
std::string file_name_text(std::string_view path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name == "." || name == ".." ? std::string() : name;
}

}  // namespace ovrane::panels::scene
