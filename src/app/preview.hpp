#pragma once
// Hearing and watching the video: the audio preview (the mixed soundtrack
// played by ffplay from a time) and entering watch mode.
#include "app/editor_app.hpp"

namespace ovrane::app {

// Starts the audio preview at `time`: the soundtrack is mixed on a worker
// thread and ffplay starts when the mix arrives (poll_preview); a newer
// request or stop_preview drops an older one.
void play_preview(EditorApp& app, float time);
void stop_preview(EditorApp& app);
// Watch mode playing from `time`, item starts snapped to the music's beats.
void watch_from(EditorApp& app, float time);
// Per frame: starts the player for an arrived mix, forgets an ended player.
// True while a mix is awaited or the player runs.
bool poll_preview(EditorApp& app);

// Moves item starts onto the music's beats by changing the previous item's
// pause; true when a pause changed.
bool snap_item_starts_to_beats(model::Project& project);

}  // namespace ovrane::app
