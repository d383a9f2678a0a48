/*
 * Shows the settings of one board item and applies the actions asked for there. inspector_panel
 * draws the header and the sections, which edit the item in place, while buttons that reorder,
 * remove or otherwise act on the project merely record an action. carry_out performs that action
 * after the last section, when the item reference is no longer used. The small text functions at
 * the top build the titles and summaries that stay readable while a section is closed.
 */
#include "panels/inspector.hpp"

#include <cmath>
#include <filesystem>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "app/history.hpp"
#include "app/time_text.hpp"
#include "foundation/overloaded.hpp"
#include "foundation/unicode.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "model/agent_words.hpp"
#include "model/card_templates.hpp"
#include "panels/board_view.hpp"
#include "panels/inspector_sections.hpp"

namespace ovrane::panels {

namespace inspector {

void weak_label(gui::Ui& ui, std::string_view text) {
    const std::string shown = gui::ui_text(text);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands.
    ImGui::TextWrapped("%s", shown.c_str());
    ImGui::PopStyleColor();
    ui.record_widget(std::string(text));
}

void strong_label(gui::Ui& ui, std::string_view text) { gui::label(ui, text, gui::rgb(20, 20, 24)); }

void hover_text(std::string_view text) {
    // Asks about the item drawn just before, so it must directly follow its widget. The flag lets
    // a disabled button explain itself too.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    gui::tooltip_off_the_row(gui::ui_text(text));
}

}  // namespace inspector

using inspector::Action;

// The time an item takes in the video: 0.5 s of move, 2 s of drawing and 1 s of pause make 3.5 s.
// The summary and the start time both build on this sum.
float item_slot(const model::Element& item) { return item.move_secs + item.draw_secs + item.pause_secs; }

// The exact overloads win over the generic one, which takes the remaining kinds and needs them to
// have a path. A new kind without a path must get its own overload here.
std::string inspector_title(const model::Element& item) {
    return std::visit(foundation::overloaded{
                          [](const model::DrawingKind& k) { return k.name; },
                          [](const model::TextKind&) { return std::string("Text"); },
                          [](const auto& picture) -> std::string {
                              const std::filesystem::path path(picture.path);
                              // True for an empty path and for one that ends in a separator.
                              if (!path.has_filename()) return "Picture";
                              return foundation::utf8_lossy(path.filename().string());
                          },
                          [](const model::WebKind& k) {
                              const model::CardTemplate& t = model::card_template_or_html(k.card.template_key);
                              return fmt::format("{}  {}", t.icon, t.title);
                          },
                      },
                      item.kind);
}

// Turns the reveal's underscored word into a readable one: "some_word" with a slot of 3.5 s
// becomes "Some word, 3.5 s".
std::string animation_summary(const model::Element& item) {
    std::string word(model::agent_word(item.reveal));
    for (char& c : word)
        if (c == '_') c = ' ';
    return fmt::format("{}, {:.1f} s", foundation::ascii_upper_first(std::move(word)), item_slot(item));
}

// A recording is reported ahead of its script. A script of nothing but white space counts as none.
std::string voice_summary(const model::Element& item) {
    if (!item.narration) return "None";
    if (item.narration->audio) return fmt::format("{:.1f} s recorded", item.narration->secs);
    if (!foundation::trim_white_space(item.narration->text).empty()) return "Script only";
    return "None";
}

std::string start_time_line(std::span<const model::Element> items, std::size_t index) {
    float t = 0.0f;
    for (std::size_t i = 0; i < index && i < items.size(); ++i) t += item_slot(items[i]);
    const float lasts = index < items.size() ? item_slot(items[index]) : 0.0f;
    return fmt::format("Starts at {} and lasts {:.1f} s", app::minutes_text(t), lasts);
}

namespace {

void inspector_header(gui::Ui& ui, std::size_t index, const std::string& title) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves the disc's square in the layout; the circle and its number are then painted over it
    // through the draw list, which does not move the cursor.
    ImGui::Dummy(ImVec2(24.0f, 24.0f));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 centre(at.x + 12.0f, at.y + 12.0f);
    list->AddCircleFilled(centre, 11.0f, gui::ACCENT, 32);
    // Places count from 1 for the user, so index 0 shows as 1.
    const std::string number = std::to_string(index + 1);
    ImFont* font = gui::body_font();
    const ImVec2 size = font->CalcTextSizeA(12.0f, 1e9f, 0.0f, number.c_str());
    list->AddText(font, 12.0f, ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), IM_COL32_WHITE,
                  number.c_str());
    ImGui::SameLine();
    // The title at 16 points in strong ink, drawn into a box of its size so
    // the row's height follows the disc.
    const std::string shown = gui::ui_text(title);
    const ImVec2 text = font->CalcTextSizeA(16.0f, 1e9f, 0.0f, shown.c_str());
    const ImVec2 title_at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(text.x, 24.0f));
    ui.record_widget(title);
    list->AddText(font, 16.0f, ImVec2(title_at.x, title_at.y + (24.0f - text.y) * 0.5f), gui::rgb(20, 20, 24),
                  shown.c_str());
}

void order_section(gui::Ui& ui, std::size_t index, std::size_t count, Action& action) {
    ImGui::BeginDisabled(index == 0);
    if (gui::button(ui, "◀ Earlier")) action = InspectorAction::Up;
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Written as an addition because count - 1 would wrap round to a huge number for an empty
    // list.
    ImGui::BeginDisabled(index + 1 >= count);
    if (gui::button(ui, "Later ▶")) action = InspectorAction::Down;
    ImGui::EndDisabled();
    if (gui::button(ui, "Duplicate")) action = InspectorAction::Dup;
    inspector::hover_text("Ctrl+D");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, inspector::RED_TEXT);
    const bool remove = gui::button(ui, "🗑 Delete");
    // Popped before the tooltip, which would otherwise turn red as well.
    ImGui::PopStyleColor();
    if (remove) action = InspectorAction::Del;
    inspector::hover_text("Delete key");
}

// The catalogue is requested once per run of the flag: later calls just show the window.
void open_fonts_window(app::EditorApp& app) {
    app.windows.fonts = true;
    app::FontState& fonts = app.font_state;
    if (fonts.catalogue_requested) return;
    fonts.catalogue_requested = true;
    fonts.catalogue_status = "loading";
    // The thread is detached and may outlive this call, so it is handed its own copies of the
    // sender and the gui handle and no reference to the app.
    std::thread(fonts::list_fonts_task, fonts.tx, app.gui).detach();
}

// Moving, duplicating and deleting go by app.selection, while the view, the HTML edit and the
// voice-over go by the index passed in. Each case checks its position itself or leaves that to the
// function it calls.
void carry_out(app::EditorApp& app, std::size_t index, InspectorAction action) {
    std::vector<model::Element>& items = app.project.elements;
    switch (action) {
        case InspectorAction::Up:
            if (app.selection && *app.selection > 0 && *app.selection < items.size()) {
                const std::size_t i = *app.selection;
                std::swap(items[i - 1], items[i]);
                // The selection follows the moved item, so pressing the button again moves the
                // same item one place further.
                app.selection = i - 1;
            }
            break;
        case InspectorAction::Down:
            if (app.selection && *app.selection + 1 < items.size()) {
                const std::size_t i = *app.selection;
                std::swap(items[i], items[i + 1]);
                app.selection = i + 1;
            }
            break;
        case InspectorAction::Dup: app::duplicate_selected(app); break;
        case InspectorAction::Del:
            if (app.selection) {
                if (*app.selection < items.size()) items.erase(items.begin() + std::ptrdiff_t(*app.selection));
                // Cleared even when the position was already past the end, so no stale selection
                // stays behind; after an erase the same number would mean the next item.
                app.selection.reset();
            }
            break;
        case InspectorAction::Show:
            if (index < items.size()) {
                // Moves the board to the view the item's camera gives; the item itself is left
                // unchanged.
                const model::Camera camera = item_camera(app.project, index, *app.gui);
                app.board_center = camera.center;
                app.board_zoom = camera.zoom;
            }
            break;
        case InspectorAction::Fonts: open_fonts_window(app); break;
        case InspectorAction::AsHtml:
            if (index < items.size()) edit_card_as_html(items[index]);
            break;
        case InspectorAction::Narrate: make_voice_over(app, index); break;
    }
}

}  // namespace

// The index must be below the number of elements, as the item is taken without a check.
void inspector_panel(app::EditorApp& app, gui::Ui& ui, std::size_t index) {
    // Reads and clears the request in one step, so the text field asks for the keyboard in a
    // single frame and does not take it back later.
    const bool focus = std::exchange(app.text_focus_request, false);
    const model::Pair board_center = app.board_center;
    const float board_zoom = app.board_zoom;
    const std::size_t count = app.project.elements.size();
    model::Element& item = app.project.elements[index];
    // Holds one action at most; if several were set in a frame, the last would win.
    Action action;
    // The fields belong to the item, not to its place: a field being edited
    // never goes on writing into another item that comes to stand there.
    ImGui::PushID(fmt::format("item {}", item.id).c_str());

    inspector_header(ui, index, inspector_title(item));
    // Done before the header is drawn, because a closed Content section would skip the field that
    // is to get the focus.
    if (focus) gui::set_section_open("Content", true);
    // Worked out before the sections draw: a change shows from the next frame.
    const std::string animation = animation_summary(item);
    const std::string voice = voice_summary(item);

    if (gui::section_header(ui, "Content", "")) {
        inspector::kind_content(ui, item, focus, action);
        inspector::look_rows(ui, item);
    }
    if (gui::section_header(ui, "Animation", animation)) inspector::animation_section(ui, item);
    if (gui::section_header(ui, "Camera", item.camera ? "My own view" : "Automatic"))
        inspector::camera_section(ui, item, board_center, board_zoom, action);
    if (gui::section_header(ui, "Voice-over", voice)) inspector::voice_section(ui, item, action);
    if (gui::section_header(ui, "Order", "")) order_section(ui, index, count, action);

    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    inspector::weak_label(ui, start_time_line(app.project.elements, index));
    ImGui::PopID();

    // Has to stay last: erasing or inserting elements can leave the item reference dangling.
    if (action) carry_out(app, index, *action);
}

}  // namespace ovrane::panels
