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

// A folder of its own inside the data folder's "media" for the clips and
// music of one project that has no file yet: "unsaved-SECONDS", or
// "unsaved-SECONDS-2", "-3"... when that is taken, made exclusively so that
// no other project (another editor, an agent session) is given it. Every
// new project numbers its items from 1, so clips named by item alone would
// be written over by the next one. The shared folder itself when none can
// be made.
std::filesystem::path claim_unsaved_media_dir();

}  // namespace ovrane::voice
