#include "panels/top_bar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/ai_tasks.hpp"
#include "app/files.hpp"
#include "app/history.hpp"
#include "app/preview.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "model/timing.hpp"
#include "paint/context.hpp"
#include "paint/painter.hpp"
#include "panels/export_progress.hpp"

namespace ovrane::panels {

namespace {

constexpr ImU32 STATUS_GREEN = gui::rgb(40, 130, 80);
constexpr ImU32 WHITE = gui::rgb(255, 255, 255);
constexpr float ROW_HEIGHT = 30.0f;
constexpr const char* FILE_MENU_ID = "##file_menu";

// Keeps the next widget of height `h` vertically centred in the row that
// starts at `top`.
void centre_in_row(float top, float h) { ImGui::SetCursorPosY(top + std::max(0.0f, (ROW_HEIGHT - h) * 0.5f)); }

float frame_height() { return ImGui::GetFrameHeight(); }

void next_in_row(float spacing = -1.0f) { ImGui::SameLine(0.0f, spacing); }

void vertical_separator(float top) {
    next_in_row();
    centre_in_row(top, ROW_HEIGHT);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
}

void hover_text(const char* text) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    gui::tooltip_off_the_row(gui::ui_text(text));
}

// How much of each button's label the row shows: whole, shortened, or the
// symbol alone (the hover text then names the button). The row takes the
// first that leaves room for the title and the length at the right.
enum class Labels : std::uint8_t { Whole, Short, Symbols };

struct RowButton {
    std::string_view whole;
    std::string_view short_form;
    std::string_view symbol;
    std::string_view label(Labels labels) const {
        return labels == Labels::Whole ? whole : labels == Labels::Short ? short_form : symbol;
    }
};

constexpr RowButton UNDO{"⟲ Undo", "⟲", "⟲"};
constexpr RowButton REDO{"⟳ Redo", "⟳", "⟳"};
constexpr RowButton FROM_HERE{"▶ From here", "▶ Here", "▶ Here"};
constexpr RowButton EXPORT{"⬇ Export video", "⬇ Export", "⬇ Export"};
constexpr RowButton VOICE{"🎤 Voice & music", "🎤 Voice", "🎤"};
constexpr RowButton TEMPLATES{"📋 Templates", "📋 Templates", "📋"};
constexpr RowButton DIRECTOR{"🎬 Director", "🎬 Director", "🎬"};
constexpr RowButton AGENTS{"🔌 Agents", "🔌 Agents", "🔌"};
constexpr float PLAY_WIDTH = 84.0f;
// The measures of the row and of the group after it are sums of rounded
// text widths: a few points spare keep the status's least room whole.
constexpr float ROW_SLACK = 4.0f;

// The row's width from the undo button to the last window button.
float buttons_width(Labels labels) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float separator = 1.0f + spacing;
    float width = PLAY_WIDTH + 2.0f * separator;
    int count = 1;
    for (const RowButton* b : {&UNDO, &REDO, &FROM_HERE, &EXPORT, &VOICE, &TEMPLATES, &DIRECTOR, &AGENTS}) {
        width += gui::button_width(b->label(labels)) + 0.6f;
        ++count;
    }
    return width + spacing * float(count - 1);
}

// The hover text of a button whose label is shortened names the button.
std::string named_hover(const RowButton& b, Labels labels, std::string_view hover) {
    if (b.label(labels) == b.whole) return std::string(hover);
    std::string name(b.whole);
    const std::size_t blank = name.find(' ');
    if (blank != std::string::npos) name = name.substr(blank + 1);
    return hover.empty() ? name : fmt::format("{} ({})", name, hover);
}

// A row button of at least `height` points, greyed and inert while disabled.
bool row_button(gui::Ui& ui, float top, const RowButton& b, Labels labels, bool enabled,
                ImVec2 size = ImVec2(0, ROW_HEIGHT)) {
    next_in_row();
    centre_in_row(top, size.y > 0 ? size.y : frame_height());
    ImGui::BeginDisabled(!enabled);
    const bool clicked = gui::button_showing(ui, b.whole, b.label(labels), size) || gui::keyboard_activated(ui);
    ImGui::EndDisabled();
    return clicked && enabled;
}

bool strong_button(gui::Ui& ui, float top, const RowButton& b, Labels labels) {
    // The strong look: the label's own colour, heavier by a second pass.
    next_in_row();
    centre_in_row(top, ROW_HEIGHT);
    const std::string_view text = b.label(labels);
    const std::string shown = gui::ui_text(text);
    const ImVec2 extent = ImGui::CalcTextSize(shown.c_str());
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size(extent.x + pad.x * 2.0f + 0.6f, ROW_HEIGHT);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushStyleColor(ImGuiCol_Text, 0u);
    const bool clicked = gui::button_showing(ui, b.whole, text, size) || gui::keyboard_activated(ui);
    ImGui::PopStyleColor();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 text_at(at.x + pad.x, at.y + (ROW_HEIGHT - extent.y) * 0.5f);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    list->AddText(text_at, colour, shown.c_str());
    list->AddText(ImVec2(text_at.x + 0.6f, text_at.y), colour, shown.c_str());
    return clicked;
}

// A label in the monospace text style (the painter's built-in monospace
// family; ImGui's fonts here are all proportional).
void monospace_label(gui::Ui& ui, const std::string& text) {
    const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    const auto channel = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    auto galley = ui.paint->layout_no_wrap(
        text, paint::FontId::monospace(gui::BODY_FONT_SIZE),
        paint::Color32::from_rgba_unmultiplied(channel(c.x), channel(c.y), channel(c.z), channel(c.w)));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(galley->size.x, galley->size.y));
    ui.record_widget(text);
    ui.paint_into(paint::Rect::from_min_size({at.x, at.y}, galley->size),
                  [&](paint::Painter& painter) { painter.galley({at.x, at.y}, galley); });
}

bool undo_possible(const app::EditorApp& app) {
    return !app.undo_stack.empty() || !model::projects_equal(app.project, app.undo_snapshot);
}

}  // namespace

std::string length_label(float seconds) {
    // Rounded to the tenth shown first, so 59.96 s reads 1:00.0, not 0:60.0.
    const double length = std::round(double(std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f) * 10.0) / 10.0;
    const double minutes = std::floor(length / 60.0);
    const std::uint64_t whole = minutes >= double(std::numeric_limits<std::uint64_t>::max())
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : std::uint64_t(minutes);
    return fmt::format("⏱ {}:{:04.1f}", whole, std::fmod(length, 60.0));
}

float selected_start_time(const model::Project& project, std::size_t selected) {
    float start = 0.0f;
    for (std::size_t i = 0; i < selected && i < project.elements.size(); ++i) {
        const model::Element& e = project.elements[i];
        start += e.move_secs + e.draw_secs + e.pause_secs;
    }
    return start;
}

void file_menu_ui(app::EditorApp& app, gui::Ui& ui) {
    // Every entry closes the menu before it acts.
    auto entry = [&](std::string_view text) {
        const bool chosen = ImGui::Selectable(gui::ui_text(text).c_str(), false);
        ui.record_widget(std::string(text));
        if (chosen) ImGui::CloseCurrentPopup();
        return chosen;
    };
    if (entry("New animation")) app::ask_before(app, ui, app::PendingAction::NewProject);
    if (entry("Open…")) app::ask_before(app, ui, app::PendingAction::OpenDialog);
    ImGui::Separator();
    if (entry("Save   (Ctrl+S)")) app::save_current_project(app, ui, app::PendingAction::Nothing);
    if (entry("Save as…")) app::save_project_as(app, app::PendingAction::Nothing);
    ImGui::Separator();
    if (entry("Export video…")) app.windows.export_video = true;
    ImGui::Separator();
    // The window's close command closes at once here, without the close
    // request the frame update answers, so the menu asks about unsaved work
    // by the same rule itself.
    if (entry("Quit")) app::ask_before(app, ui, app::PendingAction::Quit);
}

namespace {

// The room the title keeps however long the status is, and the least room
// worth showing a status or a task in.
constexpr float TITLE_ROOM = 110.0f;
// While an export runs its label and bar come first: the title may be cut
// shorter, and in a narrow window the bar is shorter too.
constexpr float EXPORTING_TITLE_ROOM = 40.0f;
constexpr float NARROW_WINDOW = 1100.0f;
constexpr float WIDE_BAR = 90.0f, NARROW_BAR = 50.0f;

float title_room_kept(const app::EditorApp& app) { return app.export_run ? EXPORTING_TITLE_ROOM : TITLE_ROOM; }
constexpr float LEAST_STATUS_ROOM = 40.0f;

float monospace_width(gui::Ui& ui, const std::string& text) {
    return ui.paint->layout_no_wrap(text, paint::FontId::monospace(gui::BODY_FONT_SIZE), paint::Color32::from_rgb(0, 0, 0))
        ->size.x;
}

float text_width(const std::string& text) { return ImGui::CalcTextSize(gui::ui_text(text).c_str()).x; }

// The width `text` takes when cut to `room` in the current font.
float fitted_width(const std::string& text, float room) {
    return ImGui::CalcTextSize(gui::fitted_text(text, room, ImGui::GetFont(), ImGui::GetFontSize()).c_str()).x;
}

// The least the right-hand group needs: the length, the title (cut to its
// kept room), the export's progress and a little of the status or task.
float least_group_width(const app::EditorApp& app, gui::Ui& ui, float progress_width, bool status) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float width = monospace_width(ui, length_label(model::video_length(app.project))) + spacing +
                  std::min(title_room_kept(app), gui::strong_label_width(app::project_title(app), gui::BODY_FONT_SIZE));
    if (app.export_run) width += spacing + progress_width;
    if (!app.export_run && !app.tasks.empty()) width += spacing + 16.0f + spacing + LEAST_STATUS_ROOM;
    if (status) width += spacing + LEAST_STATUS_ROOM;
    return width;
}

const ImGuiID PROGRESS_WIDTH_KEY = ImHashStr("##export_progress_width");

// A status cut in the bar also shows whole just below it, ending where the
// bar's cut text ends, so its end (often what to do next) is read without
// hovering, and still after its first seconds. Where the board lies below
// the bar the box stays over the board's top edge, clear of the side panels'
// controls. It takes no input and never the focus, and stays above the
// panels (on the tooltips' layer).
void whole_status_below(const app::EditorApp& app, gui::Ui& ui, const std::string& status, float right,
                        float bar_bottom) {
    constexpr float MARGIN = 8.0f;
    float left = MARGIN;
    if (app.board_view && app.board_view->rect.width() > ImGui::GetFontSize() * 8.0f) {
        left = app.board_view->rect.min.x + MARGIN;
        right = std::min(right, app.board_view->rect.max.x - MARGIN);
    }
    // As wide as the text, but never past its left bound, and sized to the
    // text in the frame it shows: a window sized to what it held the frame
    // before would cut a status that just replaced a shorter one.
    const std::string shown_text = gui::ui_text(status);
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const float widest = std::max(ImGui::GetFontSize() * 4.0f, right - left - 2.0f * padding.x);
    const float wrap = std::min(widest, text_width(status) + 1.0f);
    const ImVec2 text = ImGui::CalcTextSize(shown_text.c_str(), nullptr, false, wrap);
    ImGui::SetNextWindowPos(ImVec2(right, bar_bottom + 4.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(std::ceil(text.x) + 1.0f + 2.0f * padding.x, std::ceil(text.y) + 2.0f * padding.y),
                             ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    const bool shown = ImGui::Begin("##whole_status", nullptr,
                                    ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration |
                                        ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings);
    if (shown) {
        // Line by line, as the wrap breaks it, each line on record with its
        // words.
        ImGui::BeginGroup();
        ImGui::PushStyleColor(ImGuiCol_Text, STATUS_GREEN);
        ImFont* font = ImGui::GetFont();
        const char* from = shown_text.c_str();
        const char* const end = from + shown_text.size();
        while (from < end) {
            const char* cut = font->CalcWordWrapPositionA(ImGui::GetFontSize() / font->FontSize, from, end, wrap);
            if (cut == from) cut = from + 1;
            const std::string line(from, cut);
            ImGui::TextUnformatted(line.c_str());
            ui.record_widget("whole status line", line);
            from = cut;
            while (from < end && (*from == ' ' || *from == '\n')) ++from;
        }
        ImGui::PopStyleColor();
        ImGui::EndGroup();
        ui.record_widget("whole status");
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

}  // namespace

void export_status_ui(app::EditorApp& app, gui::Ui& ui) {
    // The group ends at the row's right edge. Its parts are measured first:
    // the length and the title keep their room (the title cut to a part of
    // it when long), the export's progress is as wide as it was drawn in the
    // frame before, and a task and the status share what is left, each cut
    // at its end with "…" and shown whole on hover.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const float top = ImGui::GetCursorPosY();
    const float right = ImGui::GetWindowContentRegionMax().x;
    next_in_row();
    const ImVec2 after_buttons = ImGui::GetCursorScreenPos();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float room = std::max(0.0f, right - ImGui::GetCursorPosX());

    const std::string length = length_label(model::video_length(app.project));
    const float length_width = monospace_width(ui, length);
    room -= length_width;
    const std::string title = app::project_title(app);
    const float progress_width = storage->GetFloat(PROGRESS_WIDTH_KEY, 0.0f);
    const bool status = app.status.has_value();
    const bool task = !app.export_run && !app.tasks.empty();
    const float middle = app.export_run ? progress_width + spacing : 0.0f;
    const float others = middle + (task ? 16.0f + 2.0f * spacing + LEAST_STATUS_ROOM : 0.0f) +
                         (status ? spacing + LEAST_STATUS_ROOM : 0.0f);
    const float title_whole = gui::strong_label_width(title, gui::BODY_FONT_SIZE);
    const float title_room = std::min(title_whole, std::max(title_room_kept(app), room - spacing - others));
    const float title_width =
        title_room < title_whole
            ? gui::body_font()->CalcTextSizeA(gui::BODY_FONT_SIZE, 1e9f, 0.0f,
                                              gui::fitted_text(title, title_room - 0.6f, gui::body_font(),
                                                               gui::BODY_FONT_SIZE).c_str()).x + 0.6f
            : title_whole;
    room -= title_width + spacing + middle;

    float task_room = 0.0f, task_width = 0.0f;
    if (task) {
        const std::string& label = app.tasks.front().label;
        room -= 16.0f + 2.0f * spacing;
        task_room = std::min(text_width(label), std::max(LEAST_STATUS_ROOM, room - (status ? spacing + LEAST_STATUS_ROOM : 0.0f)));
        task_width = fitted_width(label, task_room);
        room -= task_width;
    }
    const float status_room = status ? room - spacing : 0.0f;
    const bool status_shown = status && status_room >= LEAST_STATUS_ROOM;
    const float status_width = status_shown ? fitted_width(*app.status, status_room) + spacing : 0.0f;
    const float group_width = status_width + middle + (task ? 16.0f + 2.0f * spacing + task_width : 0.0f) + title_width +
                              spacing + length_width;

    ImGui::SetCursorPosX(right - group_width);
    const ImVec2 window_max(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                            ImGui::GetWindowPos().y + ImGui::GetWindowSize().y);
    // Never over the buttons, whatever the measures say.
    ImGui::PushClipRect(ImVec2(after_buttons.x, ImGui::GetWindowPos().y), window_max, true);
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing, 0.0f));
    const float text_h = ImGui::GetTextLineHeight();
    bool first = true;
    auto place = [&](float h) {
        if (!first) next_in_row();
        first = false;
        centre_in_row(top, h);
    };
    if (status_shown) {
        place(text_h);
        gui::label(ui, *app.status, STATUS_GREEN, status_room);
        if (text_width(*app.status) > status_room)
            whole_status_below(app, ui, *app.status, ImGui::GetItemRectMax().x, window_max.y);
    }
    if (app.export_run) {
        place(frame_height());
        ImGui::BeginGroup();
        export_progress_ui(app, ui, ImGui::GetIO().DisplaySize.x < NARROW_WINDOW ? NARROW_BAR : WIDE_BAR);
        ImGui::EndGroup();
        storage->SetFloat(PROGRESS_WIDTH_KEY, ImGui::GetItemRectSize().x);
    } else if (task) {
        place(16.0f);
        gui::spinner(ui);
        place(text_h);
        gui::label(ui, app.tasks.front().label, gui::ACCENT, task_room);
    }
    place(text_h);
    gui::strong_label(ui, title, gui::BODY_FONT_SIZE, ImGui::GetColorU32(ImGuiCol_Text), title_room);
    place(text_h);
    monospace_label(ui, length);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImGui::PopClipRect();
}

void top_bar_ui(app::EditorApp& app, gui::Ui& ui) {
    const float top = ImGui::GetCursorPosY() + std::max(0.0f, ImGui::GetContentRegionAvail().y - ROW_HEIGHT) * 0.5f;
    const bool has_items = !app.project.elements.empty();
    const bool selected = app.selection && *app.selection < app.project.elements.size();

    centre_in_row(top, 17.0f);
    gui::strong_label(ui, "✏ Ovrane", 17.0f, gui::ACCENT);
    next_in_row(8.0f);
    centre_in_row(top, frame_height());
    if (gui::button(ui, "File") || gui::keyboard_activated(ui)) ImGui::OpenPopup(FILE_MENU_ID);
    if (ImGui::BeginPopup(FILE_MENU_ID)) {
        file_menu_ui(app, ui);
        ImGui::EndPopup();
    }
    vertical_separator(top);

    // The whole labels while they leave the right-hand group its room, else
    // shorter ones.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float from = ImGui::GetItemRectMax().x + spacing - ImGui::GetWindowPos().x;
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float group = least_group_width(app, ui, ImGui::GetStateStorage()->GetFloat(PROGRESS_WIDTH_KEY, 0.0f),
                                          app.status.has_value());
    Labels labels = Labels::Symbols;
    for (Labels candidate : {Labels::Whole, Labels::Short})
        if (from + buttons_width(candidate) + spacing + group + ROW_SLACK <= right) {
            labels = candidate;
            break;
        }

    if (row_button(ui, top, UNDO, labels, undo_possible(app), ImVec2(0, 0))) app::undo(app);
    hover_text(named_hover(UNDO, labels, "Ctrl+Z").c_str());
    if (row_button(ui, top, REDO, labels, !app.redo_stack.empty(), ImVec2(0, 0))) app::redo(app);
    hover_text(named_hover(REDO, labels, "Ctrl+Shift+Z").c_str());
    vertical_separator(top);

    next_in_row();
    centre_in_row(top, ROW_HEIGHT);
    ImGui::BeginDisabled(!has_items);
    const bool play = gui::filled_button(ui, "▶ Play", gui::ACCENT, ImVec2(PLAY_WIDTH, ROW_HEIGHT)) ||
                      gui::keyboard_activated(ui);
    ImGui::EndDisabled();
    hover_text("Watch the whole animation (Space)");
    if (play && has_items) app::watch_from(app, 0.0f);
    // Greyed while nothing is selected rather than left out, so the buttons
    // after it stay where the pointer last found them.
    if (row_button(ui, top, FROM_HERE, labels, selected) && selected)
        app::watch_from(app, selected_start_time(app.project, *app.selection));
    hover_text(selected ? "Play from the selected item" : "Select an item to play from it");
    if (row_button(ui, top, EXPORT, labels, has_items)) app.windows.export_video = true;
    if (labels != Labels::Whole) hover_text(named_hover(EXPORT, labels, "").c_str());
    vertical_separator(top);

    if (row_button(ui, top, VOICE, labels, true)) {
        app.windows.voice_music = true;
        if (!app.device) app::start_device_check(app);
    }
    hover_text(named_hover(VOICE, labels, "Local AI voice-overs and music, and what this computer can run").c_str());
    if (strong_button(ui, top, TEMPLATES, labels)) app.windows.templates = true;
    hover_text(named_hover(TEMPLATES, labels,
                           "Start a whole video from a ready-made structure: fill a short form, get every shot")
                   .c_str());
    if (strong_button(ui, top, DIRECTOR, labels)) app.windows.director = true;
    hover_text(named_hover(DIRECTOR, labels,
                           "Score this animation like an editor, and apply a cinematic polish in one click")
                   .c_str());
    if (row_button(ui, top, AGENTS, labels, true)) app.windows.connect = true;
    hover_text(named_hover(AGENTS, labels, "Let a local AI agent build animations with this app (MCP)").c_str());

    ImGui::SetCursorPosY(top);
    export_status_ui(app, ui);
}

}  // namespace ovrane::panels
