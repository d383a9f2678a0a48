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

// The task body: composes with the model and mood into `folder` as
// "music-MOOD-NUMBER" (the mood lower-cased, NUMBER `first_number` or, when a
// file has that name, the next one free; the extension is added) and answers
// with the written file and the composer's tempo, or the failure.
TaskResult run_make_music_task(const std::string& model, const std::string& mood, const std::string& prompt,
                               const std::filesystem::path& folder, std::uint64_t first_number, float seconds);

// Starts composing music for the project (key "music", "Making music…")
// unless it is running; the result sets the project's music.
void start_make_music(EditorApp& app);

}  // namespace ovrane::app
