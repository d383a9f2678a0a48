/*
 * Composes music long enough for the project as a background task. start_make_music reads
 * everything the task needs from the app up front, and run_make_music_task works from those copies
 * alone and hands back a file or an error as its result.
 */
#include "app/music_task.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "app/project_media.hpp"
#include "app/tasks.hpp"
#include "foundation/unicode.hpp"
#include "model/timing.hpp"
#include "voice/media.hpp"
#include "voice/music.hpp"
#include "voice/music_file.hpp"

namespace ovrane::app {

float music_length(const model::Project& project) {
    const float timeline = model::timeline_duration(project);
    float length = timeline;
    const auto clips = model::schedule_narration(project.elements);
    if (!clips.empty()) {
        // With a 12 s timeline and a last clip that starts at 11.5 s and lasts 3 s, this gives
        // 15.3 s, which replaces the 12.
        const float voice_end = clips.back().start + clips.back().duration + 0.8f;
        // A voice end that is not a number leaves the timeline alone.
        if (!std::isnan(voice_end) && voice_end > length) length = voice_end;
    }
    // Written so that a timeline that is not a number fails the comparison and yields 10 too.
    return length >= 10.0f ? length : 10.0f;
}

TaskResult run_make_music_task(const std::string& model, const std::string& mood, const std::string& prompt,
                               const std::filesystem::path& folder, std::uint64_t first_number, float seconds) {
    const std::optional<float> tempo = voice::composer_tempo(model, mood);
    auto written =
        voice::compose_new_music(model, mood, prompt, seconds, folder, foundation::ascii_lowered(mood), first_number);
    // A failure travels as a normal result, with the composer's error moved into it.
    if (!written) return task::MusicReady{std::unexpected(std::move(written.error()))};
    return task::MusicReady{task::MusicFile{std::move(*written), tempo}};
}

void start_make_music(EditorApp& app) {
    if (task_listed(app, "music")) return;
    std::string model = app.music_model;
    std::string mood = app.music_mood;
    std::string prompt = app.music_prompt;
    const float seconds = music_length(app.project);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // A clock set before 1970 counts as 0, since a negative count would wrap to a huge number in
    // the cast.
    const std::uint64_t first_number = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    std::filesystem::path folder = document_media_dir(app);
    start_task(app, "music", "Making music…",
               [model = std::move(model), mood = std::move(mood), prompt = std::move(prompt),
                folder = std::move(folder), first_number, seconds] {
                   return run_make_music_task(model, mood, prompt, folder, first_number, seconds);
               });
}

}  // namespace ovrane::app
