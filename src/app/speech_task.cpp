/*
 * Makes one item's voice-over clip and answers with its path and length or the error text, next to
 * the wording and voice that were asked for.
 */
#include "app/speech_task.hpp"

#include "voice/speech.hpp"

namespace ovrane::app {

TaskResult run_speech_task(const model::Narration& narration, const std::filesystem::path& clip, std::uint64_t item_id) {
    // The empty failure is a placeholder that one of the branches below replaces.
    task::SpeechReady ready{item_id, narration.text, narration.model, narration.voice, std::unexpected(std::string())};
    auto spoken = voice::speak_clip(narration.model, narration.voice, narration.text, clip);
    if (spoken)
        ready.result = task::SpeechClip{spoken->path, spoken->secs};
    else
        ready.result = std::unexpected(std::move(spoken.error()));
    return ready;
}

}  // namespace ovrane::app
