#include "gui/text_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "gui/fonts.hpp"

namespace ovrane::gui {

namespace {

float row_width(float width) { return width > 0.0f ? width : -FLT_MIN; }

// Escape in the field being edited ends the editing and keeps the text: what
// was typed already shows (on the board, say), and the frame's undo step
// records it, so undo can take it back. The toolkit's own Escape would put the
// old text back and lose the typing. The field lets go before it sees the key.
void end_editing_on_escape(Ui& ui, ImGuiID id) {
    if (ImGui::GetActiveID() != id || !ui.input.pressed(Key::Escape)) return;
    ImGui::ClearActiveID();
    std::erase_if(ui.input.keys, [](const KeyPress& k) { return k.key == Key::Escape; });
}

// Where a place in the old text stands in the new one, the stretch the two
// share at their start and at their end being kept: at the end stays at the
// end, inside an unchanged stretch stays with its characters, inside the
// changed middle goes to that middle's end.
int kept_place(int at, int old_len, int new_len, int prefix, int suffix) {
    if (at >= old_len) return new_len;
    if (at <= prefix) return at;
    if (at >= old_len - suffix) return at - old_len + new_len;
    return new_len - suffix;
}

// The field being edited keeps its own copy of the text and writes it to the
// bound text whenever the two differ; a bound text changed by the program
// since the field last wrote it would be put back. The field takes the new
// text instead, as if it had just taken the focus, its cursor and selection
// kept with the text around them: the edits its own undo knows were made to
// the old text, so they go.
void take_changed_text(ImGuiID id, const std::string& text) {
    if (ImGui::GetActiveID() != id) return;
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (!state || !state->TextAIsValid || std::strcmp(state->TextA.Data, text.c_str()) == 0) return;
    const ImVector<ImWchar> old_text = state->TextW;
    const int old_len = state->CurLenW;
    const char* end = nullptr;
    state->TextW.resize(int(text.size()) + 1);
    state->CurLenW = ImTextStrFromUtf8(state->TextW.Data, state->TextW.Size, text.c_str(), nullptr, &end);
    state->CurLenA = int(end - text.c_str());
    state->TextAIsValid = false;
    state->InitialTextA.resize(int(text.size()) + 1);
    std::memcpy(state->InitialTextA.Data, text.c_str(), text.size() + 1);
    const int new_len = state->CurLenW;
    // Lines wrapped at other places (a space became a line break, or back):
    // the same characters where they were, so the cursor and the field's
    // undo stay as they are.
    const auto is_break = [](ImWchar c) { return c == ' ' || c == '\n'; };
    bool rewrapped = old_len == new_len;
    for (int i = 0; rewrapped && i < new_len; ++i)
        rewrapped = old_text[i] == state->TextW[i] || (is_break(old_text[i]) && is_break(state->TextW[i]));
    if (rewrapped) {
        // The lines fit the field now: none stays scrolled out of sight.
        state->ScrollX = 0.0f;
        return;
    }
    const int shorter = std::min(old_len, new_len);
    int prefix = 0;
    while (prefix < shorter && old_text[prefix] == state->TextW[prefix]) ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix && old_text[old_len - 1 - suffix] == state->TextW[new_len - 1 - suffix]) ++suffix;
    const auto keep = [&](int& at) { at = kept_place(at, old_len, new_len, prefix, suffix); };
    keep(state->Stb.cursor);
    keep(state->Stb.select_start);
    keep(state->Stb.select_end);
    state->CursorClamp();
    ImStb::StbUndoState& undo = state->Stb.undostate;
    undo.undo_point = 0;
    undo.undo_char_point = 0;
    undo.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    undo.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
}

// What every field does before the toolkit draws it.
void before_field(Ui& ui, ImGuiID id, const std::string& text) {
    end_editing_on_escape(ui, id);
    take_changed_text(id, text);
}

// `text` as the wrapped field shows it: a space where the line would pass
// `width` in the current font becomes a line break (so every place in the
// text keeps its byte), and where those breaks are.
struct Wrapped {
    std::string shown;
    std::vector<std::size_t> soft;
};

Wrapped soft_wrapped(const std::string& text, float width) {
    Wrapped out{text, {}};
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const auto span = [&](std::size_t from, std::size_t to) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data() + from, text.data() + to).x;
    };
    constexpr std::size_t NONE = std::string::npos;
    std::size_t line = 0;
    std::size_t last_space = NONE;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        const bool end = at == text.size();
        if (!end && text[at] == '\n') {
            line = at + 1;
            last_space = NONE;
            continue;
        }
        if (!end && text[at] != ' ') continue;
        // A word ends here: past the width, the line breaks at the space
        // before it.
        if (last_space != NONE && span(line, at) > width) {
            out.shown[last_space] = '\n';
            out.soft.push_back(last_space);
            line = last_space + 1;
        }
        last_space = at;
    }
    return out;
}

// What the user made of the wrapped text: the edited field's text with the
// breaks the wrapping put in (those outside the edited stretch) spaces again.
std::string unwrapped(const Wrapped& before, std::string edited) {
    const std::string& old = before.shown;
    const std::size_t shorter = std::min(old.size(), edited.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old[prefix] == edited[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == edited[edited.size() - 1 - suffix]) ++suffix;
    for (const std::size_t at : before.soft) {
        std::optional<std::size_t> now;
        if (at < prefix) now = at;
        else if (at >= old.size() - suffix) now = at - old.size() + edited.size();
        if (now && *now < edited.size() && edited[*now] == '\n') edited[*now] = ' ';
    }
    return edited;
}

}  // namespace

void end_text_editing() {
    if (ImGui::GetCurrentContext()) ImGui::ClearActiveID();
}

bool text_line(Ui& ui, std::string_view id, std::string& text, std::string_view hint, float width) {
    ImGui::SetNextItemWidth(row_width(width));
    const std::string shown_hint = ui_text(hint);
    const std::string label(id);
    before_field(ui, ImGui::GetID(label.c_str()), text);
    const bool changed = ImGui::InputTextWithHint(label.c_str(), shown_hint.c_str(), &text);
    // Pasted or loaded text may bring characters the atlas lacks.
    want_glyphs(text);
    ui.record_widget(std::string(id));
    return changed;
}

bool text_area(Ui& ui, std::string_view id, std::string& text, int rows, std::string_view hint, float width,
               bool select_all) {
    const float height = ImGui::GetTextLineHeight() * float(rows) + ImGui::GetStyle().FramePadding.y * 2.0f;
    const std::string label(id);
    before_field(ui, ImGui::GetID(label.c_str()), text);
    // Selected on the first frame the field is active, however it got the
    // focus (a click, or a focus asked for by the program).
    const bool taking_focus = select_all && ImGui::GetActiveID() != ImGui::GetID(label.c_str());
    const auto select_everything = [](ImGuiInputTextCallbackData* data) {
        data->SelectAll();
        data->CursorPos = data->BufTextLen;
        return 0;
    };
    const bool changed = ImGui::InputTextMultiline(
        label.c_str(), &text, ImVec2(row_width(width), height),
        taking_focus ? ImGuiInputTextFlags_CallbackAlways : ImGuiInputTextFlags_None,
        taking_focus ? +select_everything : nullptr);
    want_glyphs(text);
    ui.record_widget(std::string(id));
    if (text.empty() && !hint.empty() && !ImGui::IsItemActive()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const std::string shown = ui_text(hint);
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), shown.c_str());
    }
    return changed;
}

}  // namespace ovrane::gui

namespace ovrane::gui {

bool wrapped_text_area(Ui& ui, std::string_view id, std::string& text, int rows, std::string_view hint) {
    const float height = ImGui::GetTextLineHeight() * float(rows) + ImGui::GetStyle().FramePadding.y * 2.0f;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The field's own scroll bar (shown once the text is taller) takes its
    // width from the lines.
    const float width =
        std::max(1.0f, ImGui::GetContentRegionAvail().x - style.FramePadding.x * 2.0f - style.ScrollbarSize - 1.0f);
    const Wrapped wrapped = soft_wrapped(text, width);
    const std::string label(id);
    before_field(ui, ImGui::GetID(label.c_str()), wrapped.shown);
    std::string edited = wrapped.shown;
    const bool changed = ImGui::InputTextMultiline(label.c_str(), &edited, ImVec2(-FLT_MIN, height));
    if (changed) text = unwrapped(wrapped, std::move(edited));
    want_glyphs(text);
    ui.record_widget(std::string(id));
    if (text.empty() && !hint.empty() && !ImGui::IsItemActive()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        const std::string shown = ui_text(hint);
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + style.FramePadding.x, at.y + style.FramePadding.y),
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), shown.c_str());
    }
    return changed;
}

}  // namespace ovrane::gui
