#include "windows/window_frame.hpp"

#include <string>

#include "gui/fonts.hpp"

namespace ovrane::windows {

bool begin_editor_window(std::string_view title, bool& open, WindowPlace place, ImVec2 default_size) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (place == WindowPlace::Centre) {
        ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        flags |= ImGuiWindowFlags_NoCollapse;
    } else {
        ImGui::SetNextWindowPos(ImVec2(display.x - 290.0f, 60.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    }
    ImGui::SetNextWindowSize(default_size, ImGuiCond_FirstUseEver);
    const std::string shown = gui::ui_text(title);
    return ImGui::Begin(shown.c_str(), &open, flags);
}

}  // namespace ovrane::windows
