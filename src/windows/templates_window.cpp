/*
 * Draws a list of templates beside a form for the chosen one, and turns the form into a new
 * project. The drawing code notes template picks, shape picks and the build click in a
 * TemplatesRequests, while the field texts go straight into `app.template_fields`.
 * templates_window() applies the requests once the window has ended, so the chosen template and
 * the board stay the same while a frame is drawn. A pick therefore shows in the form from the next
 * frame.
 */
#include "windows/templates_window.hpp"

#include "panels/shape_tile.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/added_shots.hpp"
#include "app/history.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "reframe/reframe.hpp"
#include "snippets/templates.hpp"
#include "web/card_size.hpp"
#include "windows/update.hpp"
#include "windows/window_frame.hpp"

namespace ovrane::windows {

namespace {

// A selectable label recorded for the harness; true on a click.
bool selectable(gui::Ui& ui, std::string_view label, bool selected, ImVec2 size = ImVec2(0, 0)) {
    const std::string shown = gui::ui_text(label);
    const bool clicked = ImGui::Selectable(shown.c_str(), selected, 0, size);
    ui.record_widget(std::string(label));
    return clicked;
}

void template_list_ui(const app::EditorApp& app, gui::Ui& ui, TemplatesRequests& requests) {
    // At most 500 points, and at least 1 because ImGui reads a child height of 0 or less as
    // relative to the space left: 700 points free give 500, none give 1.
    const float height = std::min(500.0f, std::max(1.0f, ImGui::GetContentRegionAvail().y));
    ImGui::BeginChild("##template_list", ImVec2(220.0f, height));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(20, 20, 24, 255));
    for (const snippets::TemplateDef& row : snippets::TEMPLATES) {
        if (selectable(ui, row.title, row.id == app.template_id, ImVec2(210.0f, 26.0f)))
            requests.picked_template = std::string(row.id);
        gui::hover_text(row.description);
    }
    ImGui::PopStyleColor();
    ImGui::EndChild();
}

// A text field as wide as the column with its hint shown while it is empty.
void field_input(gui::Ui& ui, const model::CardField& field, std::string& value) {
    const std::string id = "##field:" + std::string(field.key);
    const std::string hint(field.hint);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (std::holds_alternative<model::LinesField>(field.kind)) {
        const float rows = ImGui::GetTextLineHeight() * 3.0f + ImGui::GetStyle().FramePadding.y * 2.0f;
        ImGui::InputTextMultiline(id.c_str(), &value, ImVec2(-FLT_MIN, rows));
        // ImGui's multiline input has no hint of its own, so the hint is painted over the empty
        // box where the text would start, and goes away while the field is being edited.
        if (value.empty() && !hint.empty() && !ImGui::IsItemActive()) {
            const ImVec2 at(ImGui::GetItemRectMin().x + ImGui::GetStyle().FramePadding.x,
                            ImGui::GetItemRectMin().y + ImGui::GetStyle().FramePadding.y);
            ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_TextDisabled), hint.c_str());
        }
    } else {
        ImGui::InputTextWithHint(id.c_str(), hint.c_str(), &value);
    }
    gui::want_glyphs(value);
    ui.record_widget("field " + std::string(field.key));
    if (value.empty() && !hint.empty()) ui.record_widget("hint " + hint);
}

void template_fields_ui(app::EditorApp& app, gui::Ui& ui, const snippets::TemplateDef& row) {
    for (const model::CardField& field : row.fields) {
        std::string& value = app.template_fields[std::string(field.key)];
        gui::text(ui, field.label, {.tone = gui::Tone::Strong});
        field_input(ui, field, value);
    }
}

void template_shape_ui(const app::EditorApp& app, gui::Ui& ui, TemplatesRequests& requests) {
    gui::text(ui, "Shape");
    // Until a shape is picked here, the project's own shape is marked.
    const model::VideoShape shown = app.template_shape.value_or(app.project.shape);
    for (const model::VideoShape shape : panels::SHAPES_IN_ORDER) {
        const panels::ShapeNames names = panels::shape_names(shape);
        ImGui::SameLine();
        const std::string text = gui::ui_text(names.long_name);
        // A selectable without a width fills the rest of the row; sized to its text, it leaves
        // room for the next shape beside it.
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        if (selectable(ui, names.long_name, shape == shown, size)) requests.picked_shape = shape;
        gui::hover_text(names.platforms);
    }
}

void template_form_ui(app::EditorApp& app, gui::Ui& ui, TemplatesRequests& requests) {
    const snippets::TemplateDef* row = snippets::find_template(app.template_id);
    if (!row) return;
    gui::sized_text(ui, row->title, 17.0f, IM_COL32(20, 20, 24, 255));
    gui::text(ui, row->description, {.tone = gui::Tone::Weak, .wrapped = true});
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    // What follows the fields takes about 130 points; the fields scroll in the rest.
    const float room = ImGui::GetContentRegionAvail().y - 130.0f;
    ImGui::BeginChild("##template_fields", ImVec2(0.0f, std::clamp(room, 60.0f, 380.0f)));
    template_fields_ui(app, ui, *row);
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    template_shape_ui(app, ui, requests);
    gui::text(ui,
              "Leave a field empty to skip that part. Every shot gets its camera, timing and a voice-over script.",
              {.tone = gui::Tone::Weak, .small = true, .wrapped = true});
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    constexpr float BUTTON_H = 32.0f;
    if (gui::filled_button(ui, "✨ Make my video", gui::ACCENT, ImVec2(160.0f, BUTTON_H))) requests.build = true;
    // Said before the click, beside the button: the board is replaced.
    ImGui::SameLine();
    // Moves down by half the height the button has over a line of text: a 16 point line starts (32
    // - 16) / 2 = 8 points lower.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (BUTTON_H - ImGui::GetTextLineHeight()) * 0.5f);
    gui::text(ui, MAKE_REPLACES_BOARD, {.tone = gui::Tone::Weak, .small = true, .wrapped = true});
}

void templates_layout_ui(app::EditorApp& app, gui::Ui& ui, TemplatesRequests& requests) {
    template_list_ui(app, ui, requests);
    ImGui::SameLine();
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float height = std::max(1.0f, ImGui::GetContentRegionAvail().y);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(top.x + 0.5f, top.y), ImVec2(top.x + 0.5f, top.y + height),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    // The line above is only painted and takes no room; this item reserves its column, so that
    // SameLine() puts the form to its right.
    ImGui::Dummy(ImVec2(1.0f, height));
    ImGui::SameLine();
    // Within the group each new row starts at the form's left edge instead of the window's, under
    // the list.
    ImGui::BeginGroup();
    template_form_ui(app, ui, requests);
    ImGui::EndGroup();
}

}  // namespace

void templates_window_ui(app::EditorApp& app, gui::Ui& ui, TemplatesRequests& requests) {
    templates_layout_ui(app, ui, requests);
}

void apply_templates_requests(app::EditorApp& app, gui::Ui& ui, const TemplatesRequests& requests) {
    // The picks are applied before the build, so a build in the same frame uses them. A new
    // template also replaces what was typed in the fields by its example texts, or empties them if
    // it has none.
    if (requests.picked_template) {
        app.template_id = *requests.picked_template;
        app.template_fields = snippets::template_example_fields(app.template_id).value_or(snippets::FieldMap{});
    }
    if (requests.picked_shape) app.template_shape = *requests.picked_shape;
    if (!requests.build) return;
    // Edits not yet recorded become a step of their own first, so that undoing the build returns
    // to the board as it was just before.
    app::commit_undo_step(app);
    // The build works on a copy that keeps the project's other settings but not its items;
    // `app.project` is replaced only on success, so a failed build leaves the board as it was.
    model::Project base = model::clone_project(app.project);
    base.elements.clear();
    base.shape = app.template_shape.value_or(app.project.shape);
    auto built = snippets::build_from_template(base, app.template_id, app.template_fields,
                                               reframe::element_measure(*app.gui), web::rendered_card_sizer());
    if (built) {
        app.project = std::move(base);
        app::prepare_added_shots(app, 0);
        // The selection is an index into the items, so it would now point at an unrelated one.
        app.selection.reset();
        // The old view framed the old board: show the new video whole.
        app.board_fitted = false;
        app::set_status(app, ui,
                        fmt::format("Your video is ready ({:.0f} s). Press Play to watch it. Undo brings your old "
                                    "board back.",
                                    watch_length(app.project)));
    } else {
        app::set_status(app, ui, built.error());
    }
    // The window closes after a failed build too; the reason shows in the status text.
    app.windows.templates = false;
}

void templates_window(app::EditorApp& app, gui::Ui& ui) {
    TemplatesRequests requests;
    if (begin_editor_window("📋 Templates", app.windows.templates, WindowPlace::Centre, ImVec2(720.0f, 560.0f)))
        templates_window_ui(app, ui, requests);
    ImGui::End();
    apply_templates_requests(app, ui, requests);
}

}  // namespace ovrane::windows
