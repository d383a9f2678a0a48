#include "gui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui_internal.h>

#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"

namespace ovrane::gui {

namespace {

// The part of an ImGui label that is shown (what comes before "##").
std::string_view visible_part(std::string_view label) {
    const std::size_t hashes = label.find("##");
    return hashes == std::string_view::npos ? label : label.substr(0, hashes);
}

// What to give ImGui for `label` shown in `room` points of the current font:
// the label itself, or the cut text with the whole label kept as its identity
// so the widget's state survives the cut. `shown` is the cut text, if cut.
struct FittedLabel {
    std::string imgui_label;
    std::string shown;
};

FittedLabel fit_label(std::string_view label, std::optional<float> room) {
    const std::string_view visible = visible_part(label);
    const std::string whole = ui_text(label);
    if (!room || visible.empty()) return {whole, {}};
    const float size = ImGui::GetFontSize();
    ImFont* font = ImGui::GetFont();
    if (font->CalcTextSizeA(size, 1e9f, 0.0f, ui_text(visible).c_str()).x <= *room) return {whole, {}};
    std::string cut = fitted_text(visible, *room, font, size);
    return {cut + "###" + whole, std::move(cut)};
}

}  // namespace

namespace {

// In a table column that takes the width of what it held in the frame
// before, the column's room is only an echo of its content: content cut to it
// would shrink the column frame by frame down to a letter. There the room is
// what is left to the table's right edge.
std::optional<float> room_in_content_sized_column() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiTable* table = g.CurrentTable;
    if (!table || table->InnerWindow != g.CurrentWindow || table->CurrentColumn < 0) return std::nullopt;
    const ImGuiTableColumn& column = table->Columns[table->CurrentColumn];
    if (!(column.Flags & ImGuiTableColumnFlags_WidthFixed) || column.InitStretchWeightOrWidth > 0.0f)
        return std::nullopt;
    return std::max(0.0f, table->OuterRect.Max.x - table->CellPaddingX - ImGui::GetCursorScreenPos().x);
}

}  // namespace

std::optional<float> room_to_right() {
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    if ((window->Flags & ImGuiWindowFlags_AlwaysAutoResize) || window->AutoFitFramesX > 0) return std::nullopt;
    if (const std::optional<float> room = room_in_content_sized_column()) return room;
    return ImGui::GetContentRegionAvail().x;
}

void same_line_if_fits(float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float room = ImGui::GetContentRegionMaxAbs().x - ImGui::GetItemRectMax().x - spacing;
    if (width <= room) ImGui::SameLine();
}

float button_width(std::string_view label) {
    return ImGui::CalcTextSize(ui_text(visible_part(label)).c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

void whole_text_on_hover(std::string_view text, bool cut) {
    if (cut) hover_text(visible_part(text));
}

void turn_arrow(ImDrawList* list, ImVec2 centre, float radius, bool clockwise, ImU32 color) {
    // The gap sits at the top; the arrowhead ends the arc at the gap's
    // left side (anticlockwise) or right side (clockwise).
    constexpr float PI = 3.14159265f;
    const float gap = 0.55f;
    const float top = -PI / 2.0f;
    const float from = clockwise ? top + gap : top - gap;
    const float to = clockwise ? top + 2.0f * PI - gap * 0.4f : top - 2.0f * PI + gap * 0.4f;
    const float thickness = std::max(1.3f, radius * 0.28f);
    list->PathArcTo(centre, radius, from, to, 24);
    list->PathStroke(color, 0, thickness);
    // The head: a small triangle at the arc's end, pointing along it.
    const ImVec2 tip(centre.x + std::cos(to) * radius, centre.y + std::sin(to) * radius);
    const float along = clockwise ? 1.0f : -1.0f;
    const ImVec2 tangent(-std::sin(to) * along, std::cos(to) * along);
    const ImVec2 normal(std::cos(to), std::sin(to));
    const float head = std::max(2.5f, radius * 0.62f);
    const ImVec2 point(tip.x + tangent.x * head * 0.9f, tip.y + tangent.y * head * 0.9f);
    list->AddTriangleFilled(point, ImVec2(tip.x + normal.x * head * 0.75f, tip.y + normal.y * head * 0.75f),
                            ImVec2(tip.x - normal.x * head * 0.75f, tip.y - normal.y * head * 0.75f), color);
}

namespace {

constexpr std::string_view TURN_LEFT = "⟲";
constexpr std::string_view TURN_RIGHT = "⟳";
// Blanks standing in for a turn symbol: as many as cover a capital's height
// and, before more text, a gap.
std::string turn_room(float width) {
    const float blank = std::max(1.0f, ImGui::CalcTextSize(" ").x);
    return std::string(std::size_t(std::ceil(width / blank)), ' ');
}

// The leading turn symbol of a label, if any: its direction.
std::optional<bool> leading_turn(std::string_view text) {
    if (text.starts_with(TURN_LEFT)) return false;
    if (text.starts_with(TURN_RIGHT)) return true;
    return std::nullopt;
}

}  // namespace

bool button(Ui& ui, std::string_view text, ImVec2 size) { return button_showing(ui, text, text, size); }

bool button_showing(Ui& ui, std::string_view name, std::string_view label, ImVec2 size) {
    const std::optional<bool> turn = leading_turn(label);
    const float cap = ImGui::GetFontSize() * 0.72f;
    std::string with_room;
    std::size_t room_size = 0;
    if (turn) {
        const std::string_view rest = label.substr(TURN_LEFT.size());
        // Only a symbol: the blanks alone make a square button.
        with_room = rest.find_first_not_of(' ') == std::string_view::npos ? turn_room(cap + 1.0f)
                                                                            : turn_room(cap + 1.0f) + std::string(rest);
        room_size = with_room.find_first_not_of(' ');
        if (room_size == std::string::npos) room_size = with_room.size();
    }
    const std::string_view text = turn ? std::string_view(with_room) : label;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float padding = style.FramePadding.x * 2.0f;
    std::optional<float> room = room_to_right();
    if (room) {
        const float natural = ImGui::CalcTextSize(ui_text(visible_part(text)).c_str()).x + padding;
        const float wanted = size.x > 0.0f ? size.x : size.x < 0.0f ? std::max(1.0f, *room + size.x) : natural;
        // Squeezed below a few characters' width a button would say nothing:
        // it keeps its width then and the panel's clip shows the part that fits.
        const float narrowest = padding + ImGui::GetFontSize() * 2.0f;
        const float width = wanted > *room && *room >= narrowest ? *room : wanted;
        if (size.x >= 0.0f && width != wanted) size.x = width;
        room = std::max(0.0f, (size.x > 0.0f ? size.x : wanted) - padding);
    }
    const FittedLabel fitted = fit_label(text, room);
    const bool cut = !fitted.shown.empty();
    const std::string drawn = cut ? fitted.shown : ui_text(visible_part(text));
    // A shorter form, a cut or a drawn symbol keeps the name's identity, so
    // the widget's state survives the change.
    const bool plain = !cut && !turn && name == label;
    const std::string imgui_label = plain ? ui_text(label) : drawn + "###" + std::string(name);
    const bool clicked = ImGui::Button(imgui_label.c_str(), size);
    if (turn) {
        // Over the blanks, where the centred text begins.
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const float text_w = ImGui::CalcTextSize(drawn.c_str()).x;
        const float start = min.x + std::max(style.FramePadding.x, (max.x - min.x - text_w) * 0.5f);
        turn_arrow(ImGui::GetWindowDrawList(), ImVec2(start + cap * 0.5f + 0.5f, (min.y + max.y) * 0.5f), cap * 0.5f,
                   *turn, ImGui::GetColorU32(ImGuiCol_Text));
    }
    std::string shown;
    if (cut)
        shown = turn && fitted.shown.size() > room_size
                    ? std::string(label.substr(0, TURN_LEFT.size())) + " " + fitted.shown.substr(room_size)
                    : fitted.shown;
    else if (name != label)
        shown = std::string(visible_part(label));
    ui.record_widget(std::string(name), shown);
    whole_text_on_hover(name, !shown.empty());
    return clicked;
}

bool checkbox(Ui& ui, std::string_view label, bool& value) {
    const std::optional<float> room = room_to_right();
    const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
    const FittedLabel fitted = fit_label(label, room ? std::optional<float>(*room - box) : std::nullopt);
    const bool changed = ImGui::Checkbox(fitted.imgui_label.c_str(), &value);
    ui.record_widget(std::string(label), fitted.shown);
    whole_text_on_hover(label, !fitted.shown.empty());
    return changed;
}

bool radio(Ui& ui, std::string_view label, bool active) {
    const std::optional<float> room = room_to_right();
    const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
    const FittedLabel fitted = fit_label(label, room ? std::optional<float>(*room - box) : std::nullopt);
    const bool clicked = ImGui::RadioButton(fitted.imgui_label.c_str(), active);
    ui.record_widget(std::string(label), fitted.shown);
    whole_text_on_hover(label, !fitted.shown.empty());
    return clicked;
}

bool begin_combo(Ui& ui, std::string_view id, std::string_view preview, ImGuiComboFlags flags) {
    // The box is as wide as the next item would be; the arrow takes a square.
    const float room = ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.x * 2.0f;
    const std::string whole = ui_text(preview);
    const bool cut = ImGui::CalcTextSize(whole.c_str()).x > room;
    const std::string shown = cut ? fitted_text(preview, room, ImGui::GetFont(), ImGui::GetFontSize()) : whole;
    const bool open = ImGui::BeginCombo(("##" + std::string(id)).c_str(), shown.c_str(), flags);
    const std::string_view name = visible_part(id);
    ui.record_widget(std::string(name.empty() ? id : name), cut ? shown : std::string());
    if (!open) whole_text_on_hover(preview, cut);
    return open;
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

namespace {

// The smaller of the room given and the room left in the panel.
std::optional<float> narrower(std::optional<float> room) {
    const std::optional<float> panel = room_to_right();
    if (!room) return panel;
    return panel ? std::min(*room, *panel) : *room;
}

// One line of text in the current font, cut to the room left in its panel.
void fitted_line(Ui& ui, std::string_view text, std::optional<float> room = std::nullopt) {
    const FittedLabel fitted = fit_label(text, narrower(room));
    const std::string shown = fitted.shown.empty() ? ui_text(visible_part(text)) : fitted.shown;
    ImGui::TextUnformatted(shown.c_str());
    ui.record_widget(std::string(text), fitted.shown);
    whole_text_on_hover(text, !fitted.shown.empty());
}

// `text` drawn by hand at `size` in `font`, cut to the room left; the text
// and its extent as drawn, and whether it was cut.
struct SizedLine {
    std::string shown;
    ImVec2 extent;
    bool cut = false;
};

SizedLine sized_line(std::string_view text, ImFont* font, float size, float extra,
                     std::optional<float> given = std::nullopt) {
    SizedLine line{ui_text(text), {}, false};
    line.extent = font->CalcTextSizeA(size, 1e9f, 0.0f, line.shown.c_str());
    if (const std::optional<float> room = narrower(given); room && line.extent.x + extra > *room) {
        line.shown = fitted_text(text, *room - extra, font, size);
        line.extent = font->CalcTextSizeA(size, 1e9f, 0.0f, line.shown.c_str());
        line.cut = true;
    }
    return line;
}

}  // namespace

void label(Ui& ui, std::string_view text, ImU32 color, std::optional<float> room) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    fitted_line(ui, text, room);
    ImGui::PopStyleColor();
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
        ui.record_widget(std::string(text));
    } else {
        fitted_line(ui, text);
    }
    ImGui::PopStyleColor();
    if (style.small) ImGui::PopFont();
}

void sized_text(Ui& ui, std::string_view text, float size, ImU32 color) {
    const SizedLine line = sized_line(text, body_font(), size, 0.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddText(body_font(), size, at, color, line.shown.c_str());
    ImGui::Dummy(line.extent);
    ui.record_widget(std::string(text), line.cut ? line.shown : std::string());
    whole_text_on_hover(text, line.cut);
}

namespace {

struct Box {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    bool meets(const Box& other) const { return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1; }
};

Box box_of(const ImGuiWindow& window) {
    return {window.Pos.x, window.Pos.y, window.Pos.x + window.Size.x, window.Pos.y + window.Size.y};
}

// A panel down one side of the screen: undecorated, narrower than half the
// screen and against its left or right edge.
bool is_side_panel(const ImGuiWindow& window, ImVec2 display) {
    if (window.Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) return false;
    if (!(window.Flags & ImGuiWindowFlags_NoTitleBar) || window.Size.x >= display.x * 0.5f) return false;
    return window.Pos.x <= 0.5f || window.Pos.x + window.Size.x >= display.x - 0.5f;
}

// What a hover text must not cover, besides its own widget: every window
// with a title bar (the one a button opened among them, and each one's close
// button), every pop-up (a list a button opened), and for a widget in a side
// panel the other side panel as well. Windows drawn later in the frame stand
// where the last frame put them.
std::vector<Box> boxes_to_keep_clear(const ImGuiWindow* own, ImVec2 display) {
    std::vector<Box> boxes;
    const bool in_side_panel = own && is_side_panel(*own, display);
    for (const ImGuiWindow* window : GImGui->Windows) {
        if (!window || window == own || window->RootWindow != window) continue;
        if (!window->Active && !window->WasActive) continue;
        if (window->Hidden || window->IsFallbackWindow || (window->Flags & ImGuiWindowFlags_Tooltip)) continue;
        const bool titled = !(window->Flags & ImGuiWindowFlags_NoTitleBar);
        const bool popup = window->Flags & ImGuiWindowFlags_Popup;
        if (titled || popup || (in_side_panel && is_side_panel(*window, display))) boxes.push_back(box_of(*window));
    }
    return boxes;
}

// Where a hover text of `shown` goes, and the width it wraps at.
struct TipPlace {
    ImVec2 at;
    float wrap = 0.0f;
};

TipPlace tooltip_place(std::string_view shown, float widest) {
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const std::string text(shown);
    constexpr float GAP = 4.0f;
    const ImGuiWindow* own = ImGui::GetCurrentWindowRead()->RootWindow;
    std::vector<Box> clear = boxes_to_keep_clear(own, display);
    clear.push_back({min.x, min.y, max.x, max.y});
    const auto fits = [&](const Box& tip) {
        if (tip.x0 < -0.5f || tip.y0 < -0.5f || tip.x1 > display.x + 0.5f || tip.y1 > display.y + 0.5f) return false;
        return std::ranges::none_of(clear, [&](const Box& b) { return tip.meets(b); });
    };
    const float em = ImGui::GetFontSize();
    const float wraps[] = {widest, std::min(widest, em * 16.0f), std::min(widest, em * 10.0f)};
    std::optional<TipPlace> first;
    const auto size_at = [&](float wrap) {
        const ImVec2 extent = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap);
        return ImVec2(extent.x + pad.x * 2.0f, extent.y + pad.y * 2.0f);
    };
    // In a side panel the widgets under and over an item are its neighbours
    // too (a grid of cards, a list of tiles, the rows of a form): the text
    // shows beside the panel, over the board, level with the item, or where
    // it first meets nothing there (left of a window hung beside the panel,
    // under or over it).
    if (own && own->Size.x < display.x * 0.5f) {
        const float left = own->Pos.x;
        const float right = own->Pos.x + own->Size.x;
        const bool on_left = left + own->Size.x * 0.5f < display.x * 0.5f;
        for (const float wrap : wraps) {
            const ImVec2 size = size_at(wrap);
            std::vector<float> xs{on_left ? right + GAP : left - GAP - size.x};
            std::vector<float> ys{std::clamp(min.y, 0.0f, std::max(0.0f, display.y - size.y))};
            for (const Box& b : clear) {
                xs.push_back(on_left ? b.x1 + GAP : b.x0 - GAP - size.x);
                ys.push_back(b.y1 + GAP);
                ys.push_back(b.y0 - GAP - size.y);
            }
            for (const float y : ys)
                for (const float x : xs) {
                    const bool beside = on_left ? x >= right : x + size.x <= left;
                    if (!first && beside && x >= 0.0f && x + size.x <= display.x) first = TipPlace{{x, y}, wrap};
                    if (beside && fits({x, y, x + size.x, y + size.y})) return {{x, y}, wrap};
                }
        }
    }
    // In a bar across the window (or where the side has no room): under the
    // item, else over it, clear of the widgets beside it on its row, and
    // slid along to clear a window or a list it would cover.
    for (const float wrap : wraps) {
        const ImVec2 size = size_at(wrap);
        std::vector<float> xs{std::clamp(min.x, 0.0f, std::max(0.0f, display.x - size.x)),
                              std::clamp(max.x - size.x, 0.0f, std::max(0.0f, display.x - size.x))};
        for (const Box& b : clear) {
            xs.push_back(b.x1 + GAP);
            xs.push_back(b.x0 - GAP - size.x);
        }
        for (const float y : {max.y + GAP, min.y - GAP - size.y})
            for (const float x : xs) {
                if (!first && y >= 0.0f && y + size.y <= display.y) first = TipPlace{{xs[0], y}, wrap};
                if (fits({x, y, x + size.x, y + size.y})) return {{x, y}, wrap};
            }
    }
    if (first) return *first;
    return {{std::clamp(min.x, 0.0f, display.x), max.y + GAP}, widest};
}

}  // namespace

void tooltip_off_the_row(std::string_view shown) {
    const TipPlace place = tooltip_place(shown, ImGui::GetFontSize() * 24.0f);
    ImGui::SetNextWindowPos(place.at, ImGuiCond_Always);
    const std::string text(shown);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + place.wrap);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void hover_text(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    tooltip_off_the_row(ui_text(text));
}

namespace {

ImFont* strong_font(float size) { return size >= LARGE_FONT_SIZE - 1.0f ? large_font() : body_font(); }

}  // namespace

float strong_label_width(std::string_view text, float size) {
    return strong_font(size)->CalcTextSizeA(size, 1e9f, 0.0f, ui_text(text).c_str()).x + 0.6f;
}

void strong_label(Ui& ui, std::string_view text, float size, ImU32 color, std::optional<float> room) {
    // The fonts have no bold face: the text is drawn twice, a hair apart.
    ImFont* font = strong_font(size);
    const SizedLine line = sized_line(text, font, size, 0.6f, room);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddText(font, size, at, color, line.shown.c_str());
    list->AddText(font, size, ImVec2(at.x + 0.6f, at.y), color, line.shown.c_str());
    ImGui::Dummy(ImVec2(line.extent.x + 0.6f, line.extent.y));
    ui.record_widget(std::string(text), line.cut ? line.shown : std::string());
    whole_text_on_hover(text, line.cut);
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

namespace {

std::size_t characters_in(std::string_view text) {
    std::size_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    return characters;
}

// Drops the last whole UTF-8 character.
void drop_last_character(std::string& text) {
    std::size_t cut = text.size();
    while (cut > 0 && (static_cast<unsigned char>(text[cut - 1]) & 0xC0) == 0x80) --cut;
    if (cut > 0) --cut;
    text.resize(cut);
}

// The longest start of `text` that fits `room` with "…" after it, found by
// dropping characters from the end; empty when no character fits.
std::string ellipsised_stem(std::string_view text, float room, ImFont* font, float size) {
    std::string stem(text);
    while (characters_in(stem) > 0) {
        drop_last_character(stem);
        // A cut never leaves a blank before the ellipsis.
        while (!stem.empty() && stem.back() == ' ') stem.pop_back();
        if (stem.empty()) break;
        if (text_width(font, size, ui_text(stem + "…")) <= room) return stem;
    }
    return {};
}

}  // namespace

std::string fitted_summary(std::string_view summary, float room, float size) {
    ImFont* font = body_font();
    std::string text = ui_text(summary);
    if (text_width(font, size, text) <= room) return text;
    const std::string stem = ellipsised_stem(summary, room, font, size);
    if (characters_in(stem) <= 1) return {};
    return ui_text(stem + "…");
}

namespace {

constexpr float kSummaryTwoLineSize = 11.0f;

// How a section's summary fits `room` beside its title: whole on one line at
// `size`; else broken at a space into two lines a little smaller, when both
// fit whole; else one line cut with "…" (none when not even that fits).
std::vector<std::string> summary_lines(std::string_view summary, float room, float size) {
    ImFont* font = body_font();
    const std::string whole = ui_text(summary);
    if (text_width(font, size, whole) <= room) return {whole};
    std::optional<std::pair<std::string, std::string>> best;
    float best_width = 0.0f;
    for (std::size_t at = whole.find(' '); at != std::string::npos; at = whole.find(' ', at + 1)) {
        std::string first = whole.substr(0, at);
        std::string second = whole.substr(at + 1);
        const float w = std::max(text_width(font, kSummaryTwoLineSize, first),
                                 text_width(font, kSummaryTwoLineSize, second));
        if (w > room || (best && w >= best_width)) continue;
        best = std::pair{std::move(first), std::move(second)};
        best_width = w;
    }
    if (best) return {best->first, best->second};
    std::string cut = fitted_summary(summary, room, size);
    if (cut.empty()) return {};
    return {cut};
}

}  // namespace

std::string fitted_text(std::string_view text, float room, ImFont* font, float size) {
    const std::string whole = ui_text(text);
    if (text_width(font, size, whole) <= room) return whole;
    std::string stem = ellipsised_stem(text, room, font, size);
    if (stem.empty()) {
        // Not even one character fits: the first one stays, so the widget
        // still says what it is.
        std::size_t pos = 0;
        foundation::decode_utf8(text, pos);
        stem = std::string(text.substr(0, pos));
    }
    return ui_text(stem + "…");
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
        const std::string whole = ui_text(summary);
        const std::vector<std::string> lines = room > 0.0f ? summary_lines(summary, room, size) : std::vector<std::string>{};
        if (lines.size() == 2) {
            // Two lines a little smaller, both whole, fill the row's height.
            const float two = kSummaryTwoLineSize;
            for (std::size_t k = 0; k < 2; ++k) {
                const float w = text_width(font, two, lines[k]);
                const float y = min.y + 15.0f + (k == 0 ? -two - 0.5f : 0.5f);
                list->AddText(font, two, ImVec2(right - w, y), DIM_TEXT, lines[k].c_str());
            }
            ui.record_widget("summary of " + title_text);
        } else {
            const std::string shown = lines.empty() ? std::string() : lines.front();
            if (!shown.empty()) {
                const float w = text_width(font, size, shown);
                list->AddText(font, size, ImVec2(right - w, min.y + (30.0f - size) * 0.5f), DIM_TEXT,
                              shown.c_str());
            }
            ui.record_widget("summary of " + title_text,
                             shown == whole ? std::string() : (shown.empty() ? std::string("…") : shown));
        }
    }
    return false;
}

void set_section_open(std::string_view title, bool open) {
    section_storage().SetBool(ImHashStr(("section" + std::string(title)).c_str()), open);
}

}  // namespace ovrane::gui
