#include "panels/top_bar.hpp"

#include <algorithm>
#include <cmath>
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
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", gui::ui_text(text).c_str());
}

// A row button of at least `height` points, greyed and inert while disabled.
bool row_button(gui::Ui& ui, float top, std::string_view text, bool enabled, ImVec2 size = ImVec2(0, ROW_HEIGHT)) {
    next_in_row();
    centre_in_row(top, size.y > 0 ? size.y : frame_height());
    ImGui::BeginDisabled(!enabled);
    const bool clicked = gui::button(ui, text, size) || gui::keyboard_activated(ui);
    ImGui::EndDisabled();
    return clicked && enabled;
}

bool strong_button(gui::Ui& ui, float top, std::string_view text) {
    // The strong look: the label's own colour, heavier by a second pass.
    next_in_row();
    centre_in_row(top, ROW_HEIGHT);
    const std::string shown = gui::ui_text(text);
    const ImVec2 extent = ImGui::CalcTextSize(shown.c_str());
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size(extent.x + pad.x * 2.0f + 0.6f, ROW_HEIGHT);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushStyleColor(ImGuiCol_Text, 0u);
    const bool clicked = gui::button(ui, text, size) || gui::keyboard_activated(ui);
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

void export_status_ui(app::EditorApp& app, gui::Ui& ui) {
    // The group is laid out left to right and ends at the row's right edge:
    // its width is measured each frame and used in the next one.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID width_id = ImGui::GetID("##status_group_width");
    const float width = storage->GetFloat(width_id, 0.0f);
    const float top = ImGui::GetCursorPosY();
    const float right = ImGui::GetWindowContentRegionMax().x;
    next_in_row();
    // Short of room the group keeps its right end (length and title) and
    // loses the left end of the status under a clip, not the buttons.
    const ImVec2 after_buttons = ImGui::GetCursorScreenPos();
    ImGui::SetCursorPosX(right - width);
    const ImVec2 window_max(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                            ImGui::GetWindowPos().y + ImGui::GetWindowSize().y);
    ImGui::PushClipRect(ImVec2(after_buttons.x, ImGui::GetWindowPos().y), window_max, true);
    ImGui::BeginGroup();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    const float text_h = ImGui::GetTextLineHeight();
    bool first = true;
    auto place = [&](float h) {
        if (!first) next_in_row();
        first = false;
        centre_in_row(top, h);
    };
    if (app::status_visible(app, ui.input.time)) {
        place(text_h);
        gui::label(ui, *app.status, STATUS_GREEN);
        ui.viewport.request_repaint_after(0.5);
    }
    if (app.export_run) {
        place(frame_height());
        export_progress_ui(app, ui);
    } else if (!app.tasks.empty()) {
        place(16.0f);
        gui::spinner(ui);
        place(text_h);
        gui::label(ui, app.tasks.front().label, gui::ACCENT);
    }
    place(text_h);
    gui::strong_label(ui, app::project_title(app), gui::BODY_FONT_SIZE, ImGui::GetColorU32(ImGuiCol_Text));
    place(text_h);
    monospace_label(ui, length_label(model::video_length(app.project)));
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImGui::PopClipRect();
    storage->SetFloat(width_id, ImGui::GetItemRectSize().x);
}

void top_bar_ui(app::EditorApp& app, gui::Ui& ui) {
    const float top = ImGui::GetCursorPosY() + std::max(0.0f, ImGui::GetContentRegionAvail().y - ROW_HEIGHT) * 0.5f;
    const bool has_items = !app.project.elements.empty();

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
    if (row_button(ui, top, "⟲ Undo", undo_possible(app), ImVec2(0, 0))) app::undo(app);
    hover_text("Ctrl+Z");
    if (row_button(ui, top, "⟳ Redo", !app.redo_stack.empty(), ImVec2(0, 0))) app::redo(app);
    hover_text("Ctrl+Shift+Z");
    vertical_separator(top);

    next_in_row();
    centre_in_row(top, ROW_HEIGHT);
    ImGui::BeginDisabled(!has_items);
    const bool play =
        gui::filled_button(ui, "▶ Play", gui::ACCENT, ImVec2(84.0f, ROW_HEIGHT)) || gui::keyboard_activated(ui);
    ImGui::EndDisabled();
    hover_text("Watch the whole animation (Space)");
    if (play && has_items) app::watch_from(app, 0.0f);
    if (app.selection && *app.selection < app.project.elements.size()) {
        const std::size_t selected = *app.selection;
        if (row_button(ui, top, "▶ From here", true))
            app::watch_from(app, selected_start_time(app.project, selected));
        hover_text("Play from the selected item");
    }
    if (row_button(ui, top, "⬇ Export video", has_items)) app.windows.export_video = true;
    vertical_separator(top);

    if (row_button(ui, top, "🎤 Voice & music", true)) {
        app.windows.voice_music = true;
        if (!app.device) app::start_device_check(app);
    }
    hover_text("Local AI voice-overs and music, and what this computer can run");
    if (strong_button(ui, top, "📋 Templates")) app.windows.templates = true;
    hover_text("Start a whole video from a ready-made structure: fill a short form, get every shot");
    if (strong_button(ui, top, "🎬 Director")) app.windows.director = true;
    hover_text("Score this animation like an editor, and apply a cinematic polish in one click");
    if (row_button(ui, top, "🔌 Agents", true)) app.windows.connect = true;
    hover_text("Let a local AI agent build animations with this app (MCP)");

    ImGui::SetCursorPosY(top);
    export_status_ui(app, ui);
}

}  // namespace ovrane::panels
