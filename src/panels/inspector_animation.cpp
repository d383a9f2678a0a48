// The inspector's Animation section: entrance, emphasis and exit under
// their display titles, the exit angle with its dial, and the three timings.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/number_fields.hpp"
#include "gui/widgets.hpp"
#include "model/agent_words.hpp"
#include "panels/inspector_sections.hpp"

namespace ovrane::panels {

// The list is built front to back, so the order of insertion is the order on screen. A picture,
// vector or card gets Stages in front and ends up with 15 entries; text gets its three letter and
// word entrances after Draw, which makes 17; a drawing gets the 14 common ones.
std::vector<model::Reveal> entrance_choices(const model::Kind& kind) {
    using R = model::Reveal;
    const bool text = std::holds_alternative<model::TextKind>(kind);
    const bool picture = std::holds_alternative<model::ImageKind>(kind) ||
                         std::holds_alternative<model::VectorKind>(kind) || std::holds_alternative<model::WebKind>(kind);
    std::vector<R> out;
    if (picture) out.push_back(R::Stages);
    out.insert(out.end(), {R::FromAnchor, R::Draw});
    if (text) out.insert(out.end(), {R::Typewriter, R::WordByWord, R::Cascade});
    out.insert(out.end(), {R::Fade, R::MoveIn, R::SlideDown, R::FromLeft, R::FromRight, R::ZoomIn, R::Pop, R::Spin,
                           R::Wipe, R::Instant, R::Glide, R::Carry});
    return out;
}

// atan2 takes y first. Screen y grows downward, so a pointer below the centre gives a positive
// angle and 90 means down.
float dial_degrees(float dx, float dy) {
    float degrees = std::fmod(std::atan2(dy, dx) * 180.0f / std::numbers::pi_v<float>, 360.0f);
    // atan2 gives negative angles for the upper half; one full turn moves them up. A pointer
    // straight above, at (0, -10), gives -90 and becomes 270.
    if (degrees < 0.0f) degrees += 360.0f;
    return std::round(degrees);
}

namespace inspector {

namespace {

// A combo box over `choices`, titled by their labels; one entry per choice.
template <class E>
void choice_list(gui::Ui& ui, const char* id, E& value, std::span<const E> choices) {
    // 170 is the width used when room_to_right has no value to offer.
    ImGui::SetNextItemWidth(gui::room_to_right().value_or(170.0f));
    const bool open = gui::begin_combo(ui, id, model::agent_label(value), ImGuiComboFlags_HeightLargest);
    // ImGui wants EndCombo only after a combo that opened, so a closed one leaves here.
    if (!open) return;
    // A value that is not among the choices stays as it is: the closed box still shows its label,
    // no row is highlighted, and it changes only when a row is picked.
    for (const E choice : choices) {
        const std::string title = gui::ui_text(model::agent_label(choice));
        if (ImGui::Selectable(title.c_str(), choice == value)) value = choice;
        ui.record_widget(std::string(model::agent_label(choice)));
    }
    ImGui::EndCombo();
}

template <class E>
std::vector<E> every_variant() {
    // Casting the index works only while the enum's values run from 0 without gaps up to
    // variant_count; an enumerator with its own number would break the list.
    std::vector<E> out;
    for (std::size_t i = 0; i < model::variant_count<E>(); ++i) out.push_back(static_cast<E>(i));
    return out;
}

// Leaves the cursor in the second column, so the next widget drawn becomes this row's control.
// Needs an open table of two columns.
void grid_label(gui::Ui& ui, std::string_view text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    gui::label(ui, text, ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::TableNextColumn();
}

// A grid of labels sized to the longest and controls filling the rest.
void label_columns() {
    // ImGui takes column setup only between BeginTable and the first row, so call this before any
    // grid_label.
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("control", ImGuiTableColumnFlags_WidthStretch);
}

// The invisible button gives the 26 point square its hit area, and the circle and arrow are
// painted over it. The angle is updated before painting, so the arrow follows the pointer in the
// same frame.
void exit_angle_dial(gui::Ui& ui, float& angle) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##exit_dial", ImVec2(26.0f, 26.0f));
    ui.record_widget("exit dial");
    const ImVec2 centre(at.x + 13.0f, at.y + 13.0f);
    // The button stays active while the mouse is held, even outside the square, so a drag may
    // leave the dial for finer control.
    if (ImGui::IsItemActive()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const float degrees = dial_degrees(mouse.x - centre.x, mouse.y - centre.y);
        // A mouse position that gives no finite angle leaves the old one in place.
        if (std::isfinite(degrees)) angle = degrees;
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircle(centre, 11.0f, gui::rgb(160, 160, 160), 24, 1.0f);
    const float r = angle * std::numbers::pi_v<float> / 180.0f;
    const ImVec2 tip(centre.x + 10.0f * std::cos(r), centre.y + 10.0f * std::sin(r));
    list->AddLine(centre, tip, gui::ACCENT, 2.0f);
    // The arrow head is two short strokes that run back from the tip, 36 degrees to either side of
    // the reversed direction. For angle 0 they point to 144 and 216 degrees, which is about 2
    // points back and 1.5 points up or down.
    const float barb = 2.5f, spread = 36.0f * std::numbers::pi_v<float> / 180.0f;
    for (const float side : {-1.0f, 1.0f}) {
        const float back = r + std::numbers::pi_v<float> + side * spread;
        list->AddLine(tip, ImVec2(tip.x + barb * std::cos(back), tip.y + barb * std::sin(back)), gui::ACCENT, 2.0f);
    }
}

// The width a combo box needs to show `choice` whole.
template <class E>
float choice_width(E choice) {
    // Text, plus a square of frame height for the combo's arrow, plus the frame padding on both
    // sides.
    return ImGui::CalcTextSize(gui::ui_text(model::agent_label(choice)).c_str()).x + ImGui::GetFrameHeight() +
           ImGui::GetStyle().FramePadding.x * 2.0f;
}

void animation_choices_grid(gui::Ui& ui, model::Element& item) {
    // The entrances depend on the item's kind and are rebuilt for each drawing. The emphases and
    // exits are the same for every item, so they are built once and kept.
    const std::vector<model::Reveal> entrances = entrance_choices(item.kind);
    static const std::vector<model::Emphasis> emphases = every_variant<model::Emphasis>();
    static const std::vector<model::Exit> exits = every_variant<model::Exit>();
    // The choices show whole: where a box beside its label would cut one,
    // every label goes over its box, which takes the row.
    const char* const labels[] = {"Entrance", "Emphasis", "Exit", "Exit angle"};
    float label_width = 0.0f;
    for (const char* label : labels) label_width = std::max(label_width, ImGui::CalcTextSize(label).x);
    // Measured from the choices now selected, not from the longest ones, so picking a longer name
    // can switch the layout on the next frame.
    const float needed = std::max({choice_width(item.reveal), choice_width(item.emphasis), choice_width(item.exit)});
    // The 16 points are the left and right cell padding of two columns and must match the 4 pushed
    // as CellPadding below. Labels 70 wide and a choice needing 120 make 206, so a panel 200 wide
    // stacks.
    const bool stacked = label_width + 4.0f * 4.0f + needed > ImGui::GetContentRegionAvail().x;
    // Stacked, the label is a plain item and the control falls onto the next line by itself;
    // otherwise the label opens a new table row.
    const auto row = [&](const char* label) {
        if (!stacked) return grid_label(ui, label);
        gui::label(ui, label, ImGui::GetColorU32(ImGuiCol_Text));
    };
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 3.0f));
    // When BeginTable returns false nothing may be drawn into the table and EndTable must not be
    // called, but the pushed style still has to be popped.
    if (!stacked && !ImGui::BeginTable("##animation_choices", 2)) return ImGui::PopStyleVar();
    if (!stacked) label_columns();
    row("Entrance");
    choice_list<model::Reveal>(ui, "##entrance", item.reveal, entrances);
    row("Emphasis");
    choice_list<model::Emphasis>(ui, "##emphasis", item.emphasis, emphases);
    row("Exit");
    choice_list<model::Exit>(ui, "##exit", item.exit, exits);
    // With other exits the row is hidden, but the stored angle stays and returns when this exit is
    // chosen again.
    if (item.exit == model::Exit::SlideOutAngle) {
        row("Exit angle");
        if (gui::drag_number(ui, "##exit_angle", item.exit_angle, 1.0f, gui::NumberRange{0.0f, 359.0f}, "%.0f°", 80.0f))
            item.exit_angle = std::round(item.exit_angle);  // whole degrees
        hover_text("0° = right, 90° = down, 180° = left, 270° = up");
        ImGui::SameLine();
        // The dial edits the same angle as the number field and comes after it, so it already
        // shows a value dragged there in this frame.
        exit_angle_dial(ui, item.exit_angle);
    }
    if (!stacked) ImGui::EndTable();
    ImGui::PopStyleVar();
}

void timing_grid(gui::Ui& ui, model::Element& item) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 3.0f));
    if (!ImGui::BeginTable("##timing", 2)) return ImGui::PopStyleVar();
    label_columns();
    // The rows hold pointers into the item, so the table is built anew for each call and must not
    // outlive it.
    const struct {
        const char* label;
        const char* id;
        float* field;
        float max;
    } rows[] = {
        {"Camera move", "##move_secs", &item.move_secs, 10.0f},
        {"Entrance time", "##draw_secs", &item.draw_secs, 30.0f},
        {"Pause after", "##pause_secs", &item.pause_secs, 30.0f},
    };
    for (const auto& row : rows) {
        grid_label(ui, row.label);
        // The width of -FLT_MIN is ImGui's way to say "up to the right edge", here of the control
        // column.
        gui::drag_number(ui, row.id, *row.field, 0.05f, gui::NumberRange{0.0f, row.max}, "%.1f s", -FLT_MIN);
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

}  // namespace

void animation_section(gui::Ui& ui, model::Element& item) {
    animation_choices_grid(ui, item);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    timing_grid(ui, item);
}

}  // namespace inspector

}  // namespace ovrane::panels
