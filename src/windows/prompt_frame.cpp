/*
 * Centres a modal popup and holds its content to a fixed width; end_prompt() may be called only
 * after begin_prompt() returned true, since it undoes the wrap position pushed there.
 */
#include "windows/prompt_frame.hpp"

#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"

namespace ovrane::windows {

bool begin_prompt(const char* id, float width) {
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopupModal(id, nullptr, flags)) return false;
    // An auto-sized window shrinks to its content; this empty item keeps it at least `width` wide.
    ImGui::Dummy(ImVec2(width, 0.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    return true;
}

void end_prompt(bool closing) {
    ImGui::PopTextWrapPos();
    if (closing) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void prompt_heading(gui::Ui& ui, std::string_view text) {
    ImFont* font = gui::large_font();
    if (font) {
        ImGui::PushFont(font);
        // The scale stays with the window, so it is set back to 1 below, before the content that
        // follows.
        ImGui::SetWindowFontScale(16.0f / gui::LARGE_FONT_SIZE);
    }
    gui::label(ui, text, gui::rgb(0, 0, 0));
    if (font) {
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopFont();
    }
}

}  // namespace ovrane::windows
