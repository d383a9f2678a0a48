/*
 * Shows a running export from atomic counters that are read afresh on each frame, without waiting
 * for the export. The stop button answers through the same shared progress object by setting its
 * cancel flag, and the display stays until app.export_run is empty.
 */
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

// The second of three shapes at frame 150 of 300 gives (1 + 0.5) / 3 = 0.5. The counters are
// loaded one by one, so a reading may mix values from just before and just after a change of
// shape.
float export_fraction(const exporting::ExportProgress& progress) {
    const float frame = float(progress.frame.load(std::memory_order_relaxed));
    // A total of zero counts as one, which avoids a division by zero; the shape count is treated
    // likewise.
    const float total = float(std::max<std::uint32_t>(progress.total.load(std::memory_order_relaxed), 1));
    const float index = float(progress.shape_index.load(std::memory_order_relaxed));
    const float count = float(std::max<std::uint32_t>(progress.shape_count.load(std::memory_order_relaxed), 1));
    // Caps the result at a full bar if the index has already reached the count.
    return std::min(1.0f, (index + frame / total) / count);
}

void export_progress_ui(app::EditorApp& app, gui::Ui& ui, float bar_width) {
    if (!app.export_run) return;
    exporting::ExportProgress& progress = *app.export_run->progress;
    const char* what = app.export_run->kind == exporting::OutputKind::PngFrames ? "pictures" : "video";
    ImGui::AlignTextToFramePadding();
    if (progress.frames_done.load(std::memory_order_relaxed)) {
        gui::label(ui, fmt::format("Finishing your {}…", what), gui::ACCENT);
        ImGui::SameLine();
        gui::spinner(ui, ImGui::GetTextLineHeight());
    } else {
        gui::label(ui, fmt::format("Saving {}", what), gui::ACCENT);
        ImGui::SameLine();
        ImGui::ProgressBar(export_fraction(progress), ImVec2(bar_width, 0.0f), "");
        ui.record_widget("export progress");
    }
    ImGui::SameLine();
    const bool stop = ImGui::SmallButton(gui::ui_text("✕").c_str());
    ui.record_widget("✕");
    if (ImGui::IsItemHovered()) gui::tooltip_off_the_row("Stop saving");
    // After the rest of the group is drawn.
    if (stop) progress.cancel.store(true, std::memory_order_relaxed);
}

}  // namespace ovrane::panels
