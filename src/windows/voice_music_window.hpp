#pragma once
// The "Voice & music on this computer" window and its actions.
#include <optional>
#include <string>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

// What the window's buttons asked for in one frame; carried out after it.
struct VoiceMusicRequests {
    bool cleanup = false;
    bool test_again = false;
    bool repair = false;
    std::optional<std::string> install;
};

// The window's contents; only reads the application and sets requests.
void voice_music_window_ui(const app::EditorApp& app, gui::Ui& ui, VoiceMusicRequests& requests);

// The window (while its flag is set) and then its requests.
void voice_music_window(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows
