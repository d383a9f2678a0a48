#pragma once
// The voice-over clip of one item, made on a task thread.
#include <cstdint>
#include <filesystem>

#include "app/records.hpp"
#include "model/element.hpp"

namespace ovrane::app {

// Speaks the narration's text with its model and voice into `clip` (the
// speech decides the extension) and answers SpeechReady for the item.
TaskResult run_speech_task(const model::Narration& narration, const std::filesystem::path& clip, std::uint64_t item_id);

}  // namespace ovrane::app
