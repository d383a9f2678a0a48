#pragma once
// The media folder of a project: its narration clips and generated music.
#include <filesystem>
#include <optional>

namespace ovrane::voice {

// For a saved project, the folder "<stem> media" beside the project file (the
// stem being the file name without its last extension), as an absolute path;
// for a project never saved, "media" in the data folder. Created with its parents when missing (a
// failure is ignored).
std::filesystem::path project_media_dir(const std::optional<std::filesystem::path>& project_path);

// The same folder without creating it.
std::filesystem::path project_media_path(const std::optional<std::filesystem::path>& project_path);

}  // namespace ovrane::voice
