#pragma once
// Finding one file somewhere inside an unpacked folder tree.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ovrane::foundation {

// Depth-first search, in the order the system lists each folder, for the
// first entry named `name` (compared byte for byte). Folders are searched,
// not compared, down to six levels below the folder the caller passes at
// depth 0; a folder below that is compared like a file. Unreadable folders
// and entries are skipped; an entry whose metadata cannot be read counts as
// a file.
std::optional<std::filesystem::path> find_file_in_tree(const std::filesystem::path& folder, std::string_view name,
                                                       std::uint32_t depth = 0);

}  // namespace ovrane::foundation
