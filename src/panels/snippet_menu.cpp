/*
 * Draws a pop-up menu of snippets by group and turns a click into a new shot in the project. The
 * picker only reports the clicked id; the adding waits until the pop-up has ended. A successful
 * add then moves the selection and the board view to the new shot's first item.
 */
#include "panels/snippet_menu.hpp"

#include <array>
#include <cctype>
#include <variant>

#include <imgui.h>

#include "app/added_shots.hpp"
#include "app/history.hpp"
#include "gui/look.hpp"
#include "gui/widgets.hpp"
#include "model/camera.hpp"
#include "reframe/reframe.hpp"
#include "snippets/add_shot.hpp"
#include "snippets/snippet_table.hpp"
#include "web/card_size.hpp"

namespace ovrane::panels {

namespace {

// The key is matched against each table row's group and is not shown; a row whose group equals no
// key here never appears in the menu.
struct SnippetGroup {
    std::string_view key;
    std::string_view heading;
};

// The menu's groups in the order a video runs.
constexpr std::array<SnippetGroup, 4> GROUPS{{
    {"hook", "Open the video"},
    {"explain", "Explain"},
    {"proof", "Prove it"},
    {"close", "End the video"},
}};

// Works byte by byte, which suits the plain ASCII headings. The cast to unsigned char is needed
// because toupper is undefined for negative values other than EOF.
std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<std::string> snippet_picker_ui(gui::Ui& ui) {
    std::optional<std::string> chosen;
    // A click does not end the loops, so the remaining entries are still drawn in that frame.
    for (const SnippetGroup& group : GROUPS) {
        ImGui::PushStyleColor(ImGuiCol_Text, gui::DIM_TEXT);
        gui::text(ui, upper_case(group.heading), {.tone = gui::Tone::Plain, .small = true});
        ImGui::PopStyleColor();
        for (const snippets::SnippetDef& row : snippets::SNIPPETS) {
            if (row.group != group.key) continue;
            if (gui::button(ui, row.title)) {
                chosen = std::string(row.id);
                ImGui::CloseCurrentPopup();
            }
            gui::hover_text(row.description);
        }
    }
    return chosen;
}

void add_chosen_snippet(app::EditorApp& app, gui::Ui& ui, std::string_view id) {
    // Comes before the project changes, to keep earlier edits apart from the added shot in the
    // undo history.
    app::commit_undo_step(app);
    const model::ElementSizeFn measure = reframe::element_measure(*app.gui);
    auto added = snippets::add_snippet_shot(app.project, id, {}, measure, web::rendered_card_sizer());
    // On an error the selection and board view stay as they were.
    if (!added) return app::set_status(app, ui, added.error());
    const auto* shot = std::get_if<snippets::AddedShot>(&*added);
    // Every snippet builds items from its examples; nothing built leaves nothing to show.
    if (!shot) return;
    app::prepare_added_shots(app, shot->first);
    app.selection = shot->first;
    const model::Camera view = model::camera_for_element(app.project, shot->first, measure);
    app.board_center = view.center;
    app.board_zoom = view.zoom;
    app.text_focus_request = true;
}

void snippet_menu_ui(app::EditorApp& app, gui::Ui& ui) {
    std::optional<std::string> chosen;
    if (gui::begin_menu_button(ui, "✚ Add a snippet…",
                               "Adds a ready-made moment as a new shot after what's on the board, laid out for the "
                               "video's shape",
                               260.0f)) {
        chosen = snippet_picker_ui(ui);
        // Needed only when the menu began, hence inside the branch.
        ImGui::EndPopup();
    }
    if (chosen) add_chosen_snippet(app, ui, *chosen);
}

}  // namespace ovrane::panels
