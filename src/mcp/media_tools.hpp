#pragma once
// The agent tools of the voice and music engine: the computer test, model
// installs, voice-overs and background music.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "mcp/dispatcher.hpp"
#include "model/project.hpp"
#include "model/project_merge.hpp"

namespace ovrane::mcp {

ToolOutcome check_device(McpSession& session, const nlohmann::json& arguments);
ToolOutcome install_model(McpSession& session, const nlohmann::json& arguments);
ToolOutcome add_narration(McpSession& session, const nlohmann::json& arguments);
ToolOutcome remove_narration(McpSession& session, const nlohmann::json& arguments);
ToolOutcome make_music(McpSession& session, const nlohmann::json& arguments);

// Speaks `text` with the model and voice into the project's media folder as
// "narration-<item id>" and makes it the item's narration (keeping the old
// offset); with wait pacing the item's pause grows so the next item waits
// for the voice. Answers the clip's length. The project is not saved.
std::expected<float, std::string> record_item_narration(McpSession& session, std::size_t index, std::string_view text,
                                                        std::string_view model, std::string_view voice);

// Removes the narration clips this call recorded for items another writer
// removed meanwhile (its change to them was dropped): nothing in `merged`, the
// project as written, refers to them, and they were not the items' clips in
// `before`, the project the call started from.
void remove_dropped_clips(const model::Project& before, const model::CarryReport& report,
                          const model::Project& merged);

// Composes `length` seconds of music into the project's media folder as
// "music-<mood>-<number>", the number being the process id or, when a file
// has that name, the next one free (compose_new_music), and makes it the
// project's music at the composer's tempo (which also moves the items onto the beat). Answers the
// file's path as text. The project is not saved.
std::expected<std::string, std::string> compose_project_music(McpSession& session, std::string_view model,
                                                              std::string_view mood, std::string_view prompt,
                                                              float length);
// The pause an item needs under wait pacing so that a clip of `clip_secs`
// ends 0.3 s before the next item: unchanged when the drawing and the pause
// already last that long, else at least 0.3 s.
float pause_for_voice(float draw_secs, float pause_secs, float clip_secs);

// The mood as it may stand in a file name: lower-cased, every character other
// than a-z, 0-9, "-" and "_" dropped; "music" when nothing is left.
std::string mood_file_word(std::string_view mood);

// Moves a finished media file onto `target` (its final name), replacing what
// was there in one step; the error is the system's text.
std::expected<void, std::string> move_into_place(const std::filesystem::path& made, const std::filesystem::path& target);

// A path in `folder` for one writer's voice clip in progress: `stem` with
// this process's temporary marker (a number no other call gets) and ".wav",
// so the sweep of a later writer removes what a killed one left; its side
// files (the recording, the text read) differ only in the extension.
std::filesystem::path private_base_path(const std::filesystem::path& folder, std::string_view stem);

}  // namespace ovrane::mcp
