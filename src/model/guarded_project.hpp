#pragma once
// A project file a door was given by path, read under the reading rules of
// every user's file (platform/guarded_file.hpp) and parsed.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/project.hpp"
#include "model/project_file.hpp"

namespace ovrane::model {

// A project file: read under the rules, parsed (items that repeated an id
// given new ones), its media paths taken from its folder. "Can't read PATH:
// REASON" or "Not an Ovrane project: " + the reader's message.
std::expected<ProjectRead, std::string> read_project_file(const std::filesystem::path& path);
// The same for the text of the project file at `path`, read already. With
// `known` (what the reader last had of that file), an item whose id the file
// repeats keeps the id it had there, wherever another program moved it.
std::expected<ProjectRead, std::string> project_from_file_text(const std::filesystem::path& path,
                                                              std::string_view text, const Project* known = nullptr);

}  // namespace ovrane::model
