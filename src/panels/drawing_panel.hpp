#pragma once
// The left panel: adding text, pictures, drawings, vectors and cards.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "model/project.hpp"

namespace ovrane::panels {

// The words a new text item starts with, there to be typed over.
inline constexpr std::string_view NEW_TEXT_WORDS = "Your words here";

void drawing_panel_ui(app::EditorApp& app, gui::Ui& ui);

// The Cards section; the key of the template clicked in this frame.
std::optional<std::string_view> card_section_ui(app::EditorApp& app, gui::Ui& ui);
// The SVG & Lottie section; the sample file clicked in this frame.
std::optional<std::filesystem::path> svg_lottie_section_ui(app::EditorApp& app, gui::Ui& ui);
// Writes the missing sample files and shows their buttons; the clicked one.
std::optional<std::filesystem::path> sample_buttons_ui(gui::Ui& ui);

// Adds a card of the template after the selection, sized by the template's
// width, asking to be rendered; nothing for an unknown key.
void add_card_from_template(app::EditorApp& app, std::string_view key);

}  // namespace ovrane::panels
