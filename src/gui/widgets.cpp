#include "gui/widgets.hpp"

#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"

namespace ovrane::gui {

bool button(Ui& ui, std::string_view text, ImVec2 size) {
    const std::string shown = ui_text(text);
    const bool clicked = ImGui::Button(shown.c_str(), size);
    ui.record_widget(std::string(text));
    return clicked;
}

bool filled_button(Ui& ui, std::string_view text, ImU32 fill, ImVec2 size) {
    const ImVec4 base = ImGui::ColorConvertU32ToFloat4(fill);
    const ImVec4 lighter(base.x + (1.0f - base.x) * 0.12f, base.y + (1.0f - base.y) * 0.12f,
                         base.z + (1.0f - base.z) * 0.12f, base.w);
    ImGui::PushStyleColor(ImGuiCol_Button, base);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lighter);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, base);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool clicked = button(ui, text, size);
    ImGui::PopStyleColor(4);
    return clicked;
}

bool keyboard_activated(const Ui& ui) { return ImGui::IsItemFocused() && ui.input.pressed(Key::Enter); }

void label(Ui& ui, std::string_view text, ImU32 color) {
    const std::string shown = ui_text(text);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    ui.record_widget(std::string(text));
}

void text(Ui& ui, std::string_view text, TextStyle style) {
    const std::string shown = ui_text(text);
    if (style.small) ImGui::PushFont(small_font());
    const ImU32 colour = style.tone == Tone::Strong ? IM_COL32(20, 20, 24, 255)
                         : style.tone == Tone::Weak ? ImGui::GetColorU32(ImGuiCol_TextDisabled)
                                                    : ImGui::GetColorU32(ImGuiCol_Text);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    if (style.wrapped) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(shown.c_str());
        ImGui::PopTextWrapPos();
    } else {
        ImGui::TextUnformatted(shown.c_str());
    }
    ImGui::PopStyleColor();
    if (style.small) ImGui::PopFont();
    ui.record_widget(std::string(text));
}

void sized_text(Ui& ui, std::string_view text, float size, ImU32 color) {
    const std::string shown = ui_text(text);
    ImFont* font = body_font();
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, shown.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddText(font, size, at, color, shown.c_str());
    ImGui::Dummy(extent);
    ui.record_widget(std::string(text));
}

void hover_text(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    const std::string shown = ui_text(text);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void strong_label(Ui& ui, std::string_view text, float size, ImU32 color) {
    // The fonts have no bold face: the text is drawn twice, a hair apart.
    const std::string shown = ui_text(text);
    ImFont* font = size >= LARGE_FONT_SIZE - 1.0f ? large_font() : body_font();
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, shown.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddText(font, size, at, color, shown.c_str());
    list->AddText(font, size, ImVec2(at.x + 0.6f, at.y), color, shown.c_str());
    ImGui::Dummy(ImVec2(extent.x + 0.6f, extent.y));
    ui.record_widget(std::string(text));
}

void spinner(Ui& ui, float size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    ui.record_widget("spinner");
    const float radius = size * 0.5f - 1.5f;
    const ImVec2 centre(at.x + size * 0.5f, at.y + size * 0.5f);
    const float start = float(ui.input.time) * 6.0f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PathArcTo(centre, radius, start, start + 4.2f, 20);
    list->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
}

bool begin_menu_button(Ui& ui, std::string_view label, std::string_view hover, float min_width) {
    const std::string popup = "menu:" + std::string(label);
    if (button(ui, label)) ImGui::OpenPopup(popup.c_str());
    hover_text(hover);
    const ImVec2 below(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
    ImGui::SetNextWindowPos(below, ImGuiCond_Appearing);
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    return ImGui::BeginPopup(popup.c_str());
}

bool close_popup_on_escape(FrameInput& input) {
    if (!input.pressed(Key::Escape)) return false;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.empty()) return false;
    const ImGuiWindow* top = g.OpenPopupStack.back().Window;
    if (top && (top->Flags & ImGuiWindowFlags_Modal)) return false;
    ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
    std::erase_if(input.keys, [](const KeyPress& k) { return k.key == Key::Escape; });
    return true;
}

}  // namespace ovrane::gui

namespace ovrane::gui {

namespace {

float text_width(ImFont* font, float size, const std::string& text) {
    return font->CalcTextSizeA(size, 1e9f, 0.0f, text.c_str()).x;
}

}  // namespace

std::string fitted_summary(std::string_view summary, float room, float size) {
    ImFont* font = body_font();
    std::string text = ui_text(summary);
    if (text_width(font, size, text) <= room) return text;
    // Drop whole UTF-8 characters from the end until the rest and "…" fit.
    std::string stem = text;
    while (true) {
        std::size_t cut = stem.size();
        while (cut > 0 && (static_cast<unsigned char>(stem[cut - 1]) & 0xC0) == 0x80) --cut;
        if (cut > 0) --cut;
        stem.resize(cut);
        std::size_t characters = 0;
        for (unsigned char c : stem) characters += (c & 0xC0) != 0x80;
        if (characters <= 1) return {};
        const std::string candidate = stem + "…";
        if (text_width(font, size, candidate) <= room) return candidate;
    }
}

namespace {

// Section states live in the context's own storage, not a window's, so a
// title keeps one open state in every panel that shows it. The storage is
// handed to a shutdown hook that frees it with the context.
constexpr ImGuiID SECTION_STORAGE_OWNER = 0x5EC710E5u;

ImGuiStorage& section_storage() {
    ImGuiContext& context = *ImGui::GetCurrentContext();
    for (const ImGuiContextHook& hook : context.Hooks)
        if (hook.Owner == SECTION_STORAGE_OWNER) return *static_cast<ImGuiStorage*>(hook.UserData);
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = SECTION_STORAGE_OWNER;
    hook.UserData = new ImGuiStorage();
    hook.Callback = [](ImGuiContext*, ImGuiContextHook* h) {
        delete static_cast<ImGuiStorage*>(h->UserData);
        h->UserData = nullptr;
    };
    ImGui::AddContextHook(&context, &hook);
    return *static_cast<ImGuiStorage*>(hook.UserData);
}

}  // namespace

bool section_header(Ui& ui, std::string_view title, std::string_view summary) {
    const std::string title_text(title);
    ImGuiStorage& storage = section_storage();
    const ImGuiID state_id = ImHashStr(("section" + title_text).c_str());
    bool open = storage.GetBool(state_id, false);

    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 max(min.x + width, min.y + 30.0f);
    // Released over the row (or activated from the keyboard) flips the state.
    const bool pressed = ImGui::InvisibleButton(("section-icon" + title_text).c_str(), ImVec2(width, 30.0f));
    ui.record_widget(title_text);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (pressed || keyboard_activated(ui)) {
        open = !open;
        ui.viewport.request_repaint();
    }

    ImDrawList* list = ImGui::GetWindowDrawList();
    if (open || hovered)
        list->AddRectFilled(min, max, hovered ? IM_COL32(226, 226, 226, 255) : IM_COL32(236, 236, 236, 255), 6.0f);
    list->AddLine(ImVec2(min.x, max.y - 0.5f), ImVec2(max.x, max.y - 0.5f), IM_COL32(222, 222, 222, 255), 1.0f);

    // The toolkit's collapsing arrow in a 10-point box centred 11 points in
    // (ImGui has no open animation: the arrow turns at once).
    const ImU32 ink = open ? IM_COL32(50, 50, 50, 255) : IM_COL32(95, 95, 95, 255);
    ImGui::RenderArrow(list, ImVec2(min.x + 6.0f, min.y + 10.0f), ink, open ? ImGuiDir_Down : ImGuiDir_Right,
                       10.0f / ImGui::GetFontSize());

    const std::string upper = ui_text(foundation::to_upper_full(title));
    ImFont* font = body_font();
    const float title_size = 11.5f;
    const float title_width = text_width(font, title_size, upper);
    list->AddText(font, title_size, ImVec2(min.x + 22.0f, min.y + (30.0f - title_size) * 0.5f), ink, upper.c_str());

    storage.SetBool(state_id, open);
    if (open) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        return true;
    }
    if (!summary.empty()) {
        const float size = 12.0f;
        const float right = max.x - 8.0f;
        const float room = right - (min.x + 22.0f + title_width + 12.0f);
        const std::string shown = room > 0.0f ? fitted_summary(summary, room, size) : std::string();
        if (!shown.empty()) {
            const float w = text_width(font, size, shown);
            list->AddText(font, size, ImVec2(right - w, min.y + (30.0f - size) * 0.5f), IM_COL32(130, 130, 130, 255),
                          shown.c_str());
        }
    }
    return false;
}

void set_section_open(std::string_view title, bool open) {
    section_storage().SetBool(ImHashStr(("section" + std::string(title)).c_str()), open);
}

}  // namespace ovrane::gui
