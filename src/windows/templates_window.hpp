#pragma once
#include <string_view>
// The Templates window: a whole video built from a ready-made structure in
// the chosen shape; the board it replaces stays one undo step away.
#include <optional>
#include <string>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "model/options.hpp"

namespace ovrane::windows {

// Beside "✨ Make my video", read before the click.
inline constexpr std::string_view MAKE_REPLACES_BOARD = "Replaces what's on the board. Undo brings it back.";

// What the window's widgets asked for in one frame.
struct TemplatesRequests {
    std::optional<std::string> picked_template;
    std::optional<model::VideoShape> picked_shape;
    bool build = false;
};

// Shows the window while its flag is set and carries out its requests.
void templates_window(app::EditorApp& app, gui::Ui& ui);

// The window's contents: the template list and the chosen template's form
// (whose texts are edited in `app.template_fields`).
void templates_window_ui(app::EditorApp& app, gui::Ui& ui, TemplatesRequests& requests);

// Carries out the requests (after the window); a build closes the window.
void apply_templates_requests(app::EditorApp& app, gui::Ui& ui, const TemplatesRequests& requests);

}  // namespace ovrane::windows
