#include "windows/window_widgets.hpp"

#include <algorithm>
#include <cmath>

#include "gui/fonts.hpp"
#include "platform/process.hpp"

namespace ovrane::windows::kit {

namespace {

std::string shown_text(std::string_view label) {
    return gui::ui_text(label.substr(0, std::min(label.size(), label.find("##"))));
}

}  // namespace

ImU32 weak_color() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

void text(gui::Ui& ui, std::string_view label, ImU32 color, ImFont* font) {
    const std::string shown = shown_text(label);
    if (font) ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    if (font) ImGui::PopFont();
    ui.record_widget(std::string(label));
}

void sized_text(gui::Ui& ui, std::string_view label, float size, ImU32 color) {
    const std::string shown = shown_text(label);
    ImFont* font = gui::body_font();
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, shown.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddText(font, size, at, color, shown.c_str());
    ImGui::Dummy(extent);
    ui.record_widget(std::string(label));
}

void spinner(gui::Ui& ui) {
    const float side = ImGui::GetTextLineHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(side, side));
    const ImVec2 centre(at.x + side * 0.5f, at.y + side * 0.5f);
    const float start = float(std::fmod(ui.input.time * 6.0, 2.0 * M_PI));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PathArcTo(centre, side * 0.4f, start, start + float(M_PI) * 1.5f, 16);
    list->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
    ui.viewport.request_repaint_after(0.05);
}

void hyperlink(gui::Ui& ui, std::string_view label, const std::string& address) {
    const ImU32 color = IM_COL32(30, 100, 200, 255);
    text(ui, label, color);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, color, 1.0f);
        hover_text(address);
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) &&
        (address.starts_with("https://") || address.starts_with("http://"))) {
        platform::Command open;
        open.program = "xdg-open";
        open.args = {address};
        (void)platform::spawn_detached(open);  // no browser: nothing to show
    }
}

void hover_text(std::string_view hover) {
    if (!ImGui::IsItemHovered()) return;
    const std::string shown = gui::ui_text(hover);
    ImGui::SetTooltip("%s", shown.c_str());
}

void framed(std::optional<ImU32> fill, std::optional<ImU32> border, float margin, float radius,
            const std::function<void(float)>& body) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y + margin));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(start.x + width - margin - ImGui::GetWindowPos().x);
    body(std::max(1.0f, width - 2.0f * margin));
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const float height = ImGui::GetItemRectMax().y - start.y + margin;
    list->ChannelsSetCurrent(0);
    const ImVec2 end(start.x + width, start.y + height);
    if (fill) list->AddRectFilled(start, end, *fill, radius);
    if (border) list->AddRect(start, end, *border, radius, 0, 1.0f);
    list->ChannelsMerge();
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace ovrane::windows::kit
