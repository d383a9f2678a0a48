// The look and placement rows every item shows under its own content: ink
// and fill, size, position, rotation with its quarter-turn buttons, and the
// anchor pad with its exact fields.
#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>
#include <imgui_internal.h>

#include "gui/look.hpp"
#include "gui/number_fields.hpp"
#include "gui/widgets.hpp"
#include "panels/inspector_sections.hpp"

namespace ovrane::panels {

// Adding 180 before the remainder and taking it off afterwards puts the seam at the half turn. 190
// becomes 370, then 10, and ends as -170; 180 itself ends as -180.
float wrapped_rotation(float degrees) {
    float r = std::fmod(degrees + 180.0f, 360.0f);
    // fmod keeps the sign of its input, so negative remainders need one more turn: -190 gives -10,
    // then 350, and ends as 170.
    if (r < 0.0f) r += 360.0f;
    return std::round(r - 180.0f);
}

// On a pad of 54 the span between the outer dots is 40, which puts the dots at 7, 27 and 47 on
// both axes. A pointer at (30, 10) is nearest to (27, 7) and gives the anchor {0.5, 0}.
model::Pair nearest_anchor_point(model::Pair at, float side) {
    const float inner = side - 14.0f;
    std::size_t best = 0;
    float best_distance = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < ANCHOR_POINTS.size(); ++i) {
        const float dx = at[0] - (7.0f + ANCHOR_POINTS[i][0] * inner);
        const float dy = at[1] - (7.0f + ANCHOR_POINTS[i][1] * inner);
        const float distance = std::hypot(dx, dy);
        // The strict comparison is what lets the earlier point win: (17, 7) is 10 away from the
        // first two dots and gives {0, 0}. A pointer that is not a number never compares as
        // nearer, so the first point is returned.
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return ANCHOR_POINTS[best];
}

// The points lie 0.5 apart, far more than the tolerance, so at most one can match. 0.505 still
// lights the middle, while 0.52 lights nothing.
std::optional<std::size_t> lit_anchor_point(model::Pair anchor) {
    for (std::size_t i = 0; i < ANCHOR_POINTS.size(); ++i)
        if (std::fabs(anchor[0] - ANCHOR_POINTS[i][0]) <= 0.01f && std::fabs(anchor[1] - ANCHOR_POINTS[i][1]) <= 0.01f)
            return i;
    return std::nullopt;
}

namespace inspector {

namespace {

// The pad's side in points. The hit area, the painted dots and nearest_anchor_point all work from
// it, so change it here alone.
constexpr float PAD = 54.0f;
constexpr ImU32 GREY = gui::rgb(160, 160, 160);

// Unlike a label with its control right behind it, this one starts the control at a fixed 62
// points, so the rows line up in a column.
void row_label(gui::Ui& ui, std::string_view text) {
    ImGui::AlignTextToFramePadding();
    gui::label(ui, text, ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::SameLine(62.0f);
}

// An opaque sRGB colour button bound to three bytes.
void colour_button(gui::Ui& ui, const char* id, model::Rgb& colour) {
    // The widget works on a float copy. The bytes are written back only when it reports an edit,
    // so drawing alone never alters the colour.
    float rgb[3] = {float(colour.r) / 255.0f, float(colour.g) / 255.0f, float(colour.b) / 255.0f};
    if (ImGui::ColorEdit3(id, rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
        // The finite test comes first because clamp would let a NaN through and lround has no
        // defined result for it. Values are then limited to 0 to 1 and rounded: 0.5 gives 127.5,
        // stored as 128.
        const auto byte = [](float v) {
            return std::uint8_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
        };
        colour = {byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
    }
    ui.record_widget(id);
}

void ink_fill_row(gui::Ui& ui, model::Element& item) {
    row_label(ui, "Ink");
    colour_button(ui, "##ink", item.color);
    // Fill belongs to drawings; for other kinds the row ends after the ink.
    if (!std::holds_alternative<model::DrawingKind>(item.kind)) return;
    ImGui::SameLine();
    // The tick mirrors whether a fill is present. Unticking discards the colour, so ticking again
    // starts from the fixed default and not from the earlier one.
    bool filled = item.fill.has_value();
    if (ImGui::Checkbox("Fill", &filled)) {
        if (filled)
            item.fill = model::Rgb{255, 196, 61};
        else
            item.fill.reset();
    }
    ui.record_widget("Fill");
    // Tested again after the checkbox, so the colour button appears or goes in the same frame as
    // the tick.
    if (item.fill) {
        ImGui::SameLine();
        colour_button(ui, "##fill", *item.fill);
    }
}

void position_row(gui::Ui& ui, model::Element& item) {
    row_label(ui, "Position");
    // Measured after the label, when the cursor already stands in the control column. The two
    // fields share what is left less one gap: 210 with a gap of 8 gives 101 each.
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    gui::drag_number(ui, "##pos_x", item.pos[0], 2.0f, std::nullopt, "x %.0f", half);
    ImGui::SameLine();
    gui::drag_number(ui, "##pos_y", item.pos[1], 2.0f, std::nullopt, "y %.0f", half);
}

void rotation_buttons_row(gui::Ui& ui, model::Element& item) {
    // An empty item in place of a label, so that SameLine has a line to continue and the buttons
    // start in the column of the other controls.
    ImGui::Dummy(ImVec2(54.0f, 0.0f));
    ImGui::SameLine(62.0f);
    // Narrower buttons, so the three fit under the slider.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5.0f, 5.0f));
    // Together with the padding above this makes two pushed styles, which the PopStyleVar(2) at
    // the end takes off; keep the numbers equal.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 6.0f));
    // Remembered so that a wrapped Straighten button can start under the first button and not at
    // the panel's left edge.
    const float column = ImGui::GetCursorPosX();
    // Wrapping keeps repeated turns in the slider's range: from -170 a turn to the left gives
    // -260, which is stored as 100.
    if (gui::button(ui, "⟲ 90°")) item.rotation = wrapped_rotation(item.rotation - 90.0f);
    ImGui::SameLine();
    if (gui::button(ui, "⟳ 90°")) item.rotation = wrapped_rotation(item.rotation + 90.0f);
    // Under the other two, whole, when the row has no room for it (beside
    // the panel's scroll bar).
    const float room = ImGui::GetContentRegionMaxAbs().x - ImGui::GetItemRectMax().x - ImGui::GetStyle().ItemSpacing.x;
    if (gui::button_width("Straighten") <= room)
        ImGui::SameLine();
    else
        ImGui::SetCursorPosX(column);
    if (gui::button(ui, "Straighten")) item.rotation = 0.0f;
    ImGui::PopStyleVar(2);
}

// One of the anchor's two fields, shown in percent of the item's box.
void anchor_percent(gui::Ui& ui, const char* id, float& value, const char* format) {
    // The field edits a percent copy, and the anchor is written only on a change, so showing it
    // never rounds the stored value. The limits of -100 and 200 let the anchor lie up to one box
    // size outside the item.
    float percent = value * 100.0f;
    if (gui::drag_number(ui, id, percent, 1.0f, gui::NumberRange{-100.0f, 200.0f}, format, 70.0f))
        value = percent / 100.0f;
}

void anchor_row(gui::Ui& ui, model::Element& item) {
    ImGui::AlignTextToFramePadding();
    gui::label(ui, "Anchor", ImGui::GetColorU32(ImGuiCol_Text));
    hover_text("The item's main point. Zoom, pop, spin, shrink and pulse grow from here; wipes start on this side; "
               "\"anchor side\" entrances and exits travel this way. You can also drag the ⊕ marker on the board.");
    ImGui::SameLine(62.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // An ImGui button reports the click when the mouse is released over it, so the anchor jumps
    // once per click and does not follow a drag.
    if (ImGui::InvisibleButton("##anchor_pad", ImVec2(PAD, PAD))) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        item.anchor = nearest_anchor_point({mouse.x - at.x, mouse.y - at.y}, PAD);
    }
    ui.record_widget("anchor pad");
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRect(ImVec2(at.x + 3.0f, at.y + 3.0f), ImVec2(at.x + PAD - 3.0f, at.y + PAD - 3.0f), GREY, 3.0f, 0, 1.0f);
    // The same inset as in nearest_anchor_point. The two must agree, or a click would choose a
    // different dot from the one under the pointer.
    const float inner = PAD - 14.0f;
    // Looked up after the click is handled, so the new dot lights in the same frame. With no
    // match, the comparisons below are false for every dot and the ring is drawn instead.
    const std::optional<std::size_t> lit = lit_anchor_point(item.anchor);
    for (std::size_t i = 0; i < ANCHOR_POINTS.size(); ++i) {
        const ImVec2 dot(at.x + 7.0f + ANCHOR_POINTS[i][0] * inner, at.y + 7.0f + ANCHOR_POINTS[i][1] * inner);
        list->AddCircleFilled(dot, lit == i ? 5.0f : 3.0f, lit == i ? gui::ACCENT : GREY, 16);
    }
    if (!lit) {
        // Affects the ring alone, not the stored anchor. An anchor of 1.5 is shown at the pad's
        // edge, and one that is not finite in the middle.
        const auto clamp01 = [](float v) { return std::clamp(std::isfinite(v) ? v : 0.5f, 0.0f, 1.0f); };
        const ImVec2 ring(at.x + 7.0f + clamp01(item.anchor[0]) * inner, at.y + 7.0f + clamp01(item.anchor[1]) * inner);
        list->AddCircle(ring, 5.0f, gui::ACCENT, 16, 2.0f);
    }
    ImGui::SameLine();
    // The group keeps both fields stacked beside the pad; without it the second would fall back to
    // the left edge below.
    ImGui::BeginGroup();
    anchor_percent(ui, "##anchor_x", item.anchor[0], "x %.0f%%");
    anchor_percent(ui, "##anchor_y", item.anchor[1], "y %.0f%%");
    ImGui::EndGroup();
}

}  // namespace

void look_rows(gui::Ui& ui, model::Element& item) {
    ink_fill_row(ui, item);
    row_label(ui, "Size");
    // The logarithmic scale gives equal ratios equal travel, so the small sizes near 0.1 are not
    // squeezed into the first bit of a range that reaches 8.
    gui::slider_number(ui, "##size", item.scale, {0.1f, 8.0f}, "%.2f", gui::SliderScale::Logarithmic, -FLT_MIN);
    position_row(ui, item);
    row_label(ui, "Rotation");
    // Whole degrees only.
    if (gui::slider_number(ui, "##rotation", item.rotation, {-180.0f, 180.0f}, "%.0f°", gui::SliderScale::Linear,
                           -FLT_MIN))
        item.rotation = std::round(item.rotation);
    hover_text("Or drag the round handle above the item on the board (hold Shift for 15° steps)");
    rotation_buttons_row(ui, item);
    anchor_row(ui, item);
}

}  // namespace inspector

}  // namespace ovrane::panels
