#pragma once
// Composing the project's music in the background.
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/editor_app.hpp"

namespace ovrane::app {

// How long music for the project must run: the later of the end of its last
// voice clip plus 0.8 s and the sum of every item's move, draw and pause
// seconds (with the closing zoom-out's 1.5 s and the end hold), at least 10 s.
float music_length(const model::Project& project);

// The music's file path without extension: "music-MOOD-SECONDS" in the
// project's media folder (the mood lower-cased, the time in unix seconds).
std::filesystem::path music_output_base(const EditorApp& app, std::int64_t unix_seconds);

// The task body: composes with the model and mood into out_base (the
// extension is added) and answers with the written file and the composer's
// tempo, or the failure.
TaskResult run_make_music_task(const std::string& model, const std::string& mood, const std::string& prompt,
                               const std::filesystem::path& out_base, float seconds);

// Starts composing music for the project (key "music", "Making music…")
// unless it is running; the result sets the project's music.
void start_make_music(EditorApp& app);

}  // namespace ovrane::app
