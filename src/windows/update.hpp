#pragma once
// The editor's per-frame update: collects what background work finished,
// keeps cards and fonts in step, handles the screenshot run, the close
// request and the watch keys, then lays out the editing screen or the
// player, and ends with the frame's undo step and the title.
#include "app/editor_app.hpp"
#include "gui/frame.hpp"

namespace ovrane::windows {

// The editing screen's five areas, in the order they are added.
struct PanelArea {
    const char* id;
    float size;  // height of the top and bottom bars, width of the sides
    float margin_x, margin_y;
    std::uint8_t fill[3];
    bool has_fill;
};

void update(app::EditorApp& app, gui::Ui& ui);

// Whether the board has been painted with the project's items since the
// editor started.
bool board_filled(const app::EditorApp& app);

// The video length the player uses: summed item times, the closing zoom-out
// and the end hold, at least to the end of the last narration clip + 0.8 s.
float watch_length(const model::Project& project);

// Advances the watch clock by dt (at most 0.1 s); stops at click-to-advance
// points and at the end. Answers true when playback stopped this step.
struct ClockStep {
    bool stopped_at_item = false;
    bool reached_end = false;
};
ClockStep advance_watch_clock(const model::Project& project, float length, float& time, bool& playing, float dt);

}  // namespace ovrane::windows
