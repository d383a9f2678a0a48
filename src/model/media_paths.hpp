#pragma once
// Where the media files a project names are: its narration clips, music,
// pictures and hand photo. A project file stores each path absolute or
// relative to the file's own folder, so the file can be opened, exported or
// served from any working folder, and a project folder moved as a whole
// keeps its media. In memory every path is absolute (the readers resolve
// them), so whatever opens the files (the export, the board view, the
// review) needs no folder, and a save to another folder re-expresses them.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "model/project.hpp"

namespace ovrane::model {

// The absolute folder a project file lies in (a relative file is taken from
// the working folder).
std::filesystem::path project_folder(const std::filesystem::path& project_file);

// A media path as the program opens it: an absolute path unchanged; a
// relative one joined to `folder`. Files written before paths were kept
// relative to the project's folder named media relative to the working
// folder of whoever wrote them: such a path is taken from the working folder
// when it names a file there and none in `folder`. The empty path stays empty.
std::string resolve_media_path(std::string_view path, const std::filesystem::path& folder);

// A media path as a project file in `folder` stores it: relative to the
// folder when the file lies inside it, else absolute (a relative path is
// first taken from the working folder, as the program would open it).
std::string stored_media_path(std::string_view path, const std::filesystem::path& folder);

// Calls `visit` with every media path the project names: each item's
// picture and narration clip in play order, then the music and the hand
// photo.
void for_each_media_path(Project& project, const std::function<void(std::string&)>& visit);

// Resolves every media path of a project read from `project_file`.
void resolve_media_paths(Project& project, const std::filesystem::path& project_file);

// A copy of the project with its media paths as a save to `project_file`
// writes them.
Project with_stored_media_paths(const Project& project, const std::filesystem::path& project_file);

}  // namespace ovrane::model
