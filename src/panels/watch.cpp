/*
 * Draws watch mode's control bar and its player, both working on one WatchState that the caller
 * passes in and reads afterwards. The bar's buttons and slider change the state and leave requests
 * in it, such as a time in `seek`. A shape button stores its choice in the app, and shown_project
 * decides whether a copy in that shape can be shown yet. The player fits its frame to that
 * project's shape and paints the scene at the state's time.
 */
#include "panels/watch.hpp"

#include "panels/shape_tile.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/shape_cards.hpp"
#include "app/time_text.hpp"
#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "paint/painter.hpp"
#include "render/item_context.hpp"
#include "render/scene_paint.hpp"

namespace ovrane::panels {

namespace {

struct ShapeButton {
    model::VideoShape shape;
    const char* id;
};
constexpr std::array<ShapeButton, 3> SHAPE_BUTTONS = {{
    {model::VideoShape::Wide, "##watch_wide"},
    {model::VideoShape::Tall, "##watch_tall"},
    {model::VideoShape::Square, "##watch_square"},
}};

void shape_button(app::EditorApp& app, gui::Ui& ui, const ShapeButton& b, model::VideoShape shown) {
    const ImVec2 size(34.0f, 28.0f);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(b.id, size);
    const ShapeNames names = shape_names(b.shape);
    ui.record_widget(std::string(names.long_name));
    const bool hovered = ImGui::IsItemHovered();
    const ImU32 fill = b.shape == shown ? gui::ACCENT : hovered ? gui::rgb(70, 70, 70) : gui::rgb(52, 52, 52);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(min, ImVec2(min.x + size.x, min.y + size.y), fill, 6.0f);
    const auto [rw, rh] = model::shape_frame_size(b.shape);
    const float r = rw / rh;
    // Keeps the outline within 22.4 by 16 points. A square gives 14 by 14; 16:9 is capped at 1.6,
    // so 22.4 wide and 22.4 / 1.78 = 12.6 high; 9:16 gives 9 by 16.
    const float w = r >= 1.0f ? std::min(r, 1.6f) * 14.0f : r * 16.0f;
    const float h = r >= 1.0f ? w / r : 16.0f;
    const ImVec2 c(min.x + size.x / 2.0f, min.y + size.y / 2.0f);
    list->AddRect(ImVec2(c.x - w / 2.0f, c.y - h / 2.0f), ImVec2(c.x + w / 2.0f, c.y + h / 2.0f),
                  gui::rgb(255, 255, 255), 2.0f, 0, 1.6f);
    if (hovered) {
        ui.viewport.cursor = gui::Cursor::PointingHand;
        ImGui::SetTooltip("%s", fmt::format("Watch it {} ({})", foundation::ascii_lowered(names.long_name), names.platforms).c_str());
    }
    // The highlight follows the shown project, not this choice, so it moves only once
    // shown_project returns one of this shape.
    if (clicked) app.shape_override = b.shape;
}

constexpr float PLATE_TEXT_SIZE = 13.0f;

// Measures without wrapping, in the font and size plate_text draws with; the two must match or the
// plate won't fit its text.
ImVec2 plate_text_size(const std::string& text) {
    return gui::small_font()->CalcTextSizeA(PLATE_TEXT_SIZE, FLT_MAX, 0.0f, text.c_str());
}

// A line on a plate of its own, its text's top left at `at`: the frame under
// it may be any colour.
void plate_text(const std::string& text, ImVec2 at) {
    const ImVec2 size = plate_text_size(text);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(at.x - 8.0f, at.y - 4.0f), ImVec2(at.x + size.x + 8.0f, at.y + size.y + 4.0f),
                        gui::rgb(40, 40, 46, 220), 6.0f);
    list->AddText(gui::small_font(), PLATE_TEXT_SIZE, at, gui::rgb(235, 235, 240), text.c_str());
}

}  // namespace

const model::Project& shown_project(const app::EditorApp& app) {
    // A copy left from an earlier choice has another shape and is passed over. The result refers
    // to the copy or the project itself, so it must not be kept past a change of either.
    if (app.shape_override && app.watch_copy && app.watch_copy->shape == *app.shape_override) return *app.watch_copy;
    return app.project;
}

paint::Rect player_frame_rect(const paint::Rect& area, model::VideoShape shape) {
    const float x0 = area.min.x + 12.0f, y0 = area.min.y + 12.0f;
    // An area under 24 points wide or high gives a size of 0, not a negative one.
    const float aw = std::max(0.0f, area.max.x - 12.0f - x0), ah = std::max(0.0f, area.max.y - 12.0f - y0);
    const auto [rw, rh] = model::shape_frame_size(shape);
    // The tighter side sets the scale. An 824 by 474 area at the origin leaves 800 by 450; a
    // square then becomes 450 by 450, its left edge at 12 + (800 - 450) / 2 = 187.
    const float scale = std::min(aw / rw, ah / rh);
    const float w = rw * scale, h = rh * scale;
    const float x = x0 + (aw - w) / 2.0f, y = y0 + (ah - h) / 2.0f;
    return paint::Rect::from_min_size({x, y}, {w, h});
}

void watch_bar_frame(app::EditorApp& app, gui::Ui& ui, WatchState& state) {
    ImGui::PushStyleColor(ImGuiCol_Text, gui::rgb4(235, 235, 240));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, gui::rgb4(58, 58, 66));
    ImGui::PushStyleColor(ImGuiCol_Button, gui::rgb4(58, 58, 66));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, gui::rgb4(80, 80, 90));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, gui::rgb4(80, 80, 90));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, gui::rgb4(232, 112, 46));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, gui::rgb4(232, 112, 46));
    // Hover texts take the bar's light text: their boxes get its dark fill.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, gui::rgb4(40, 40, 46));
    ImGui::PushStyleColor(ImGuiCol_Border, gui::rgb4(90, 90, 100));
    const float row_height = ImGui::GetContentRegionAvail().y;
    // Counts from the top of the row, not from the last widget, so each widget needs its own call
    // after SameLine. In a row of 48, a widget of 30 starts 9 down.
    const auto centre = [row_height](float h) {
        ImGui::SetCursorPosY(ImGui::GetCursorStartPos().y + std::max(0.0f, (row_height - h) / 2.0f));
    };

    centre(30.0f);
    if (gui::filled_button(ui, state.playing ? "⏸ Pause" : "▶ Play", gui::ACCENT, ImVec2(84.0f, 30.0f))) {
        if (state.playing) {
            state.playing = false;
            state.seek = -1.0f;
        } else if (state.time >= state.length) {
            // Play at the end starts over instead of resuming.
            state.time = 0.0f;
            state.playing = true;
            state.seek = 0.0f;
        } else {
            state.playing = true;
            state.seek = state.time;
        }
    }
    ImGui::SameLine();
    centre(30.0f);
    if (gui::button(ui, "⏮ Restart", ImVec2(0.0f, 30.0f))) {
        state.time = 0.0f;
        state.playing = true;
        state.seek = 0.0f;
    }
    ImGui::SameLine();
    const std::string time_label = app::minutes_text(state.time) + " / " + app::minutes_text(state.length);
    centre(ImGui::GetTextLineHeight());
    gui::label(ui, time_label, gui::rgb(235, 235, 240));
    ImGui::SameLine();
    centre(ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(std::max(100.0f, ImGui::GetContentRegionAvail().x - 250.0f));
    float t = state.time;
    if (ImGui::SliderFloat("##watch_time", &t, 0.0f, std::max(state.length, 0.0f), "", ImGuiSliderFlags_AlwaysClamp) &&
        std::isfinite(t))
        state.time = t;
    ui.record_widget("timeline");
    // During a drag the time changes at once, but the seek waits for the release. While paused
    // none is sent, as the next Play seeks to the time then set. This asks about the last item, so
    // it must come before the next widget.
    if (ImGui::IsItemDeactivatedAfterEdit() && state.playing) state.seek = state.time;
    const model::VideoShape shown = shown_project(app).shape;
    for (const ShapeButton& b : SHAPE_BUTTONS) {
        ImGui::SameLine();
        centre(28.0f);
        shape_button(app, ui, b, shown);
    }
    ImGui::SameLine();
    centre(30.0f);
    if (gui::button(ui, "✖ Close (Esc)", ImVec2(0.0f, 30.0f))) state.leave = true;
    // Must equal the number of PushStyleColor calls above, or the colours leak into other panels.
    ImGui::PopStyleColor(9);
}

void watch_player_ui(app::EditorApp& app, gui::Ui& ui, WatchState& state) {
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    const paint::Rect area = paint::Rect::from_min_size({pos.x, pos.y}, {size.x, size.y});
    const model::Project& project = shown_project(app);
    const paint::Rect frame = player_frame_rect(area, project.shape);
    ImGui::SetCursorScreenPos(ImVec2(frame.min.x, frame.min.y));
    // ImGui doesn't accept an invisible button of size zero, which a tiny window would give.
    const bool clicked =
        ImGui::InvisibleButton("##watch_frame", ImVec2(std::max(frame.width(), 1.0f), std::max(frame.height(), 1.0f)));
    ui.record_widget("player");
    const bool rough = render::rough_strokes(project.texture, project.hand);
    const float time = state.time;
    // The callback refers to locals of this function, so it must not be kept after the return.
    ui.paint_into(frame, [&](paint::Painter& painter) {
        render::paint_scene(app.textures, app.gui, painter, project, frame, rough, time, false);
    });
    // Until the cards are laid out for the shape, the frame shows them as
    // they are, and says so.
    if (const auto laying_out = app::cards_being_laid_out(app); laying_out && *laying_out == project.shape) {
        const std::string note = fmt::format("Laying out the cards for {}…",
                                             foundation::ascii_lowered(shape_names(*laying_out).short_name));
        const ImVec2 at(frame.min.x + 14.0f, frame.min.y + 12.0f);
        plate_text(note, at);
        ImGui::SetCursorScreenPos(at);
        ImGui::Dummy(plate_text_size(note));
        ui.record_widget(note);
    }
    if (!state.waiting_for_click) return;
    const std::string hint = "Click or press the right arrow for the next item";
    const ImVec2 hint_size = plate_text_size(hint);
    // Counted back from the bottom right corner: the text ends 14 and 12 points inside it, its
    // plate 6 and 8.
    plate_text(hint, ImVec2(frame.max.x - 14.0f - hint_size.x, frame.max.y - 12.0f - hint_size.y));
    if (clicked) {
        state.playing = true;
        state.seek = state.time;
    }
}

}  // namespace ovrane::panels
