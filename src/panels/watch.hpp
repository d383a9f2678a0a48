#pragma once
// Watch mode's two panel bodies: the dark bar along the bottom and the player.
#include <optional>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::panels {

// What the frame update hands the watch panels for one frame and reads back.
struct WatchState {
    bool playing = false;
    float time = 0.0f;
    float length = 0.0f;
    // A negative time asks to stop the audio preview.
    std::optional<float> seek;
    bool leave = false;
    bool waiting_for_click = false;
};

// The shown project: the refitted copy when it exists with the override's
// shape, else the project itself.
const model::Project& shown_project(const app::EditorApp& app);

// The player's frame rectangle: the area shrunk by 12 points, then the
// largest rectangle of the shape's proportions in it, centred.
paint::Rect player_frame_rect(const paint::Rect& area, model::VideoShape shape);

void watch_bar_frame(app::EditorApp& app, gui::Ui& ui, WatchState& state);
void watch_player_ui(app::EditorApp& app, gui::Ui& ui, WatchState& state);

}  // namespace ovrane::panels
