/*
 * Draws small pieces of panel text and a button through the gui widgets. The dimmed labels differ
 * only in the style flags they pass, while the coloured one goes through a local helper that sets
 * up ImGui's font, colour and wrapping itself.
 */
#include "panels/small_text.hpp"

#include <cmath>
#include <string>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/widgets.hpp"

namespace ovrane::panels {

namespace {

// A wrap position of 0 breaks lines at the window's content edge. The record keeps the text as
// passed in, not the converted form drawn.
void wrapped(gui::Ui& ui, std::string_view text, ImFont* font, ImU32 color) {
    const std::string shown = gui::ui_text(text);
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ui.record_widget(std::string(text));
}

}  // namespace

void weak_label(gui::Ui& ui, std::string_view text) {
    gui::text(ui, text, gui::TextStyle{gui::Tone::Weak, false, true});
}

void small_weak_label(gui::Ui& ui, std::string_view text) {
    gui::text(ui, text, gui::TextStyle{gui::Tone::Weak, true, true});
}

void small_label(gui::Ui& ui, std::string_view text, unsigned int color) {
    wrapped(ui, text, gui::small_font(), color);
}

void spinner_row(gui::Ui& ui, std::string_view text) {
    gui::spinner(ui, ImGui::GetTextLineHeight());
    ImGui::SameLine();
    gui::label(ui, text, ImGui::GetColorU32(ImGuiCol_Text));
}

bool small_button(gui::Ui& ui, std::string_view label) {
    // Pushed around the button alone, so later widgets keep their font.
    ImGui::PushFont(gui::small_font());
    const bool clicked = gui::button(ui, label);
    ImGui::PopFont();
    return clicked;
}

}  // namespace ovrane::panels
