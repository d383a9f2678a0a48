#include "panels/export_progress.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"

namespace ovrane::panels {

namespace {

// A turning arc the height of a text line; keeps frames coming while shown.
void spinner(gui::Ui& ui) {
    const float size = ImGui::GetTextLineHeight();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    const ImVec2 centre(min.x + size * 0.5f, min.y + size * 0.5f);
    const float start = float(ui.input.time) * 6.0f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PathArcTo(centre, size * 0.4f, start, start + 4.2f, 16);
    list->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
    ui.viewport.request_repaint_after(1.0 / 30.0);
}

}  // namespace

float export_fraction(const exporting::ExportProgress& progress) {
    const float frame = float(progress.frame.load(std::memory_order_relaxed));
    const float total = float(std::max<std::uint32_t>(progress.total.load(std::memory_order_relaxed), 1));
    const float index = float(progress.shape_index.load(std::memory_order_relaxed));
    const float count = float(std::max<std::uint32_t>(progress.shape_count.load(std::memory_order_relaxed), 1));
    return std::min(1.0f, (index + frame / total) / count);
}

void export_progress_ui(app::EditorApp& app, gui::Ui& ui) {
    if (!app.export_run) return;
    exporting::ExportProgress& progress = *app.export_run->progress;
    const char* what = app.export_run->kind == exporting::OutputKind::PngFrames ? "pictures" : "video";
    ImGui::AlignTextToFramePadding();
    if (progress.frames_done.load(std::memory_order_relaxed)) {
        gui::label(ui, fmt::format("Finishing your {}…", what), gui::ACCENT);
        ImGui::SameLine();
        spinner(ui);
    } else {
        gui::label(ui, fmt::format("Saving {}", what), gui::ACCENT);
        ImGui::SameLine();
        ImGui::ProgressBar(export_fraction(progress), ImVec2(90.0f, 0.0f), "");
        ui.record_widget("export progress");
    }
    ImGui::SameLine();
    const bool stop = ImGui::SmallButton(gui::ui_text("✕").c_str());
    ui.record_widget("✕");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Stop saving");
    // After the rest of the group is drawn.
    if (stop) progress.cancel.store(true, std::memory_order_relaxed);
}

}  // namespace ovrane::panels
