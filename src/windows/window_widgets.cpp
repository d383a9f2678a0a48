/*
 * Draws the tool windows' shared widgets on top of gui::label and ImGui. Links take their label
 * through text(), like other labels, while framed() lays out its contents first, because the
 * frame's height is known only afterwards.
 */
#include "windows/window_widgets.hpp"

#include <algorithm>
#include <cmath>

#include "gui/fonts.hpp"
#include "platform/process.hpp"

namespace ovrane::windows::kit {

ImU32 weak_color() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

void text(gui::Ui& ui, std::string_view label, ImU32 color, ImFont* font) {
    if (font) ImGui::PushFont(font);
    gui::label(ui, label, color);
    if (font) ImGui::PopFont();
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
    // Addresses with another scheme are ignored on a click.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) &&
        (address.starts_with("https://") || address.starts_with("http://"))) {
        platform::Command open;
        open.program = "xdg-open";
        open.args = {address};
        (void)platform::spawn_detached(open);  // no browser: nothing to show
    }
}

void framed(std::optional<ImU32> fill, std::optional<ImU32> border, float margin, float radius,
            const std::function<void(float)>& body) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Contents go to channel 1 and the frame to channel 0, so that the fill lies beneath them
    // after the merge. ImGui cannot nest splits of one draw list, so `body` must not call framed()
    // in the same window.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y + margin));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(start.x + width - margin - ImGui::GetWindowPos().x);
    body(std::max(1.0f, width - 2.0f * margin));
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    // With a margin of 8, contents 40 high give a frame 56 high.
    const float height = ImGui::GetItemRectMax().y - start.y + margin;
    list->ChannelsSetCurrent(0);
    const ImVec2 end(start.x + width, start.y + height);
    if (fill) list->AddRectFilled(start, end, *fill, radius);
    if (border) list->AddRect(start, end, *border, radius, 0, 1.0f);
    list->ChannelsMerge();
    // Claims the whole block as one item, so the layout goes on below the frame.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace ovrane::windows::kit
