/*
 * Builds the left panel top to bottom on each frame and turns clicks into new board items. The
 * section functions draw their buttons and hand back what was clicked, a template key or a sample
 * path, while drawing_panel_ui makes the insertion or import once the section has closed its
 * styles. Engine status rows choose between a spinner, a ready state and a download button from
 * the task list and the installed engines. New text and cards also raise app.text_focus_request,
 * which the inspector takes up later.
 */
#include "panels/drawing_panel.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialogs.hpp"
#include "app/engine_tasks.hpp"
#include "app/history.hpp"
#include "app/import.hpp"
#include "app/tasks.hpp"
#include "gui/fonts.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "mcp/card_tools.hpp"
#include "model/card_templates.hpp"
#include "panels/drawing_library.hpp"
#include "panels/sample_files.hpp"
#include "panels/small_text.hpp"
#include "panels/snippet_menu.hpp"
#include "thorvg/engine.hpp"
#include "web/browser.hpp"

namespace ovrane::panels {

namespace fs = std::filesystem;

namespace {

constexpr float BUTTON_MIN_W = 94.0f;

// Two buttons share a row of the panel, each at least the minimum width.
float half_width() {
    // Uses the spacing in force at the call, so a caller that changes ItemSpacing must push it
    // first. With 220 points free and a spacing of 8 each button gets (220 - 8) / 2 = 106; with
    // 180 free the half would be 86, and the minimum of 94 wins.
    return std::max(BUTTON_MIN_W, (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f);
}

void heading(gui::Ui& ui, std::string_view text) {
    const float size = 15.0f;
    const std::string shown = gui::ui_text(text);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImFont* font = gui::body_font();
    // The huge maximum width and the zero wrap width keep the heading on one line while it is
    // measured.
    const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0.0f, shown.c_str());
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Strong: the text drawn twice, a third of a point apart.
    list->AddText(font, size, at, ImGui::GetColorU32(ImGuiCol_Text), shown.c_str());
    list->AddText(font, size, ImVec2(at.x + 0.35f, at.y), ImGui::GetColorU32(ImGuiCol_Text), shown.c_str());
    // Text put straight on the draw list takes no room in the layout, so this empty item of the
    // measured size moves the cursor past it.
    ImGui::Dummy(extent);
    ui.record_widget(std::string(text));
}

void add_text_item(app::EditorApp& app) {
    app::insert_element(app, model::TextKind{std::string(NEW_TEXT_WORDS), 56.0f, "Clean"}, std::nullopt);
    app.text_focus_request = true;
}

// The running download is checked first, so its button cannot be pressed a second time while the
// task is listed. Nothing is drawn once a browser is found.
void card_engine_state(app::EditorApp& app, gui::Ui& ui) {
    if (app::task_listed(app, "cards")) return spinner_row(ui, "Getting the card engine…");
    // The browser search answers from its cache after the first time.
    if (web::find_browser()) return;
    small_weak_label(ui,
                     "Cards use Chrome, Edge or Chromium. None was found, so Ovrane can fetch its own (about 110 MB, once).");
    if (small_button(ui, "⬇ Get the card engine")) app::start_card_engine_install(app);
}

// An installed engine wins over a listed task, and the download button appears when there is
// neither.
void vector_engine_state(app::EditorApp& app, gui::Ui& ui) {
    if (const std::optional<std::string> version = thorvg::vector_engine_version())
        return small_label(ui, fmt::format("{} engine ready", thorvg::vector_engine_title(*version)),
                           gui::rgb(40, 130, 80));
    if (app::task_listed(app, "thorvg")) return spinner_row(ui, "Getting ThorVG…");
    small_weak_label(ui, "Uses the free ThorVG engine (about 2 MB, downloaded once).");
    if (small_button(ui, "⬇ Get ThorVG")) app::start_thorvg_install(app);
}

}  // namespace

// Both the new card and its table row are needed: the first supplies the content, the second the
// width. If either is missing the function returns before the project is touched.
void add_card_from_template(app::EditorApp& app, std::string_view key) {
    std::optional<model::Card> card = model::new_card_from_template(key);
    const model::CardTemplate* row = model::card_template_lookup(key);
    if (!card || !row) return;
    card->font = mcp::most_used_text_font(app.project.elements);
    // The height is a placeholder in proportion to the width: a template 600 wide starts 330 high.
    const float w = row->width;
    // Not rendered yet: the frame update takes the height and frames from
    // the rendered card.
    app::insert_element(app, model::WebKind{std::move(*card), w, w * 0.55f, -1.0f, 25.0f}, std::nullopt);
    app.text_focus_request = true;
}

// Returns the key instead of inserting the card itself, so the project does not change while the
// buttons are being laid out. A closed section returns early, before anything is pushed, and so
// needs no pops.
std::optional<std::string_view> card_section_ui(app::EditorApp& app, gui::Ui& ui) {
    if (!gui::section_header(ui, "Cards", "Charts, numbers, tables and more")) return std::nullopt;
    small_weak_label(ui, "Laid out and animated for you.");
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    std::optional<std::string_view> chosen;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 4.0f));
    // Two to a row in the small font with narrow margins, so titles such as
    // "Big number" show whole; a title too long for half the row, or one left
    // alone at the end, takes the whole row.
    ImGui::PushFont(gui::small_font());
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(5.0f, ImGui::GetStyle().FramePadding.y));
    // Measured after the spacing and the small font are pushed, because both sizes must match the
    // row the buttons are laid out in.
    const float w = half_width();
    const float whole = ImGui::GetContentRegionAvail().x;
    bool waiting = false;  // a half-row button waits for its neighbour
    for (std::size_t i = 0; i < model::CARD_TEMPLATES.size(); ++i) {
        const model::CardTemplate& t = model::CARD_TEMPLATES[i];
        const std::string text = fmt::format("{} {}", t.icon, t.title);
        const bool last = i + 1 == model::CARD_TEMPLATES.size();
        // With five titles that all fit, the first four make two pairs and the fifth finds nobody
        // waiting, so it is the last one alone and takes the whole row.
        const bool own_row = gui::button_width(text) > w || (last && !waiting);
        if (waiting && !own_row) ImGui::SameLine();
        // True only after the first button of a pair. A button with its own row clears it too, so
        // the short button after a long title starts a new row instead of joining the long one.
        waiting = !own_row && !waiting;
        if (gui::button(ui, text, ImVec2(own_row ? whole : w, 24.0f))) chosen = t.key;
        hover_text(t.description);
    }
    // The pops mirror the pushes: frame padding, font, then item spacing. The status row below is
    // therefore drawn in the panel's normal style.
    ImGui::PopStyleVar();
    ImGui::PopFont();
    ImGui::PopStyleVar();
    card_engine_state(app, ui);
    return chosen;
}

// The files are ensured before the buttons are drawn, so a clicked path refers to a sample that
// has already been dealt with.
std::optional<fs::path> sample_buttons_ui(gui::Ui& ui) {
    ensure_sample_files();
    std::optional<fs::path> chosen;
    // Taken once at the start of a row, in screen coordinates; later the cursor stands in the
    // middle of a row and is compared with this edge.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    bool first = true;
    for (const SampleFile& sample : SAMPLE_FILES) {
        if (!first) {
            // Wraps when the next button would pass the right edge.
            ImGui::SameLine();
            ImGui::PushFont(gui::small_font());
            const float width = ImGui::CalcTextSize(gui::ui_text(sample.button).c_str()).x +
                                ImGui::GetStyle().FramePadding.x * 2.0f;
            ImGui::PopFont();
            // SameLine has already moved the cursor behind the previous button, so this is where
            // the next one would start. NewLine takes that back and begins a fresh row.
            if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
        }
        first = false;
        if (small_button(ui, sample.button)) chosen = samples_dir() / sample.file_name;
        hover_text("Add this sample to the board");
    }
    return chosen;
}

std::optional<fs::path> svg_lottie_section_ui(app::EditorApp& app, gui::Ui& ui) {
    if (!gui::section_header(ui, "SVG & Lottie", "Animated pictures")) return std::nullopt;
    vector_engine_state(app, ui);
    std::optional<fs::path> chosen = sample_buttons_ui(ui);
    small_weak_label(ui, "Or use ✚ Picture… / drop .svg and Lottie .json files.");
    return chosen;
}

// Each returned choice is acted on right after its section, so the sections further down already
// draw with the changed project.
void drawing_panel_ui(app::EditorApp& app, gui::Ui& ui) {
    heading(ui, "Add to the board");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    const float w = half_width();
    if (gui::button(ui, "✚ Text", ImVec2(w, 30.0f))) add_text_item(app);
    ImGui::SameLine();
    if (gui::button(ui, "✚ Picture…", ImVec2(w, 30.0f))) {
        app::start_pick_pictures_dialog(app, app::default_project_folder(app));
        app.windows.picture_dialog = true;
    }
    snippet_menu_ui(app, ui);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    if (const auto key = card_section_ui(app, ui)) add_card_from_template(app, *key);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (const auto sample = svg_lottie_section_ui(app, ui)) app::import_vector_file(app, ui, *sample, std::nullopt);
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    drawing_library_ui(app, ui);
}

}  // namespace ovrane::panels
