#pragma once
// Where the program keeps its machine-wide files: downloaded helpers, fonts,
// caches, job records, autosaves and logs.
#include <filesystem>
#include <optional>
#include <string_view>

#include "foundation/version.hpp"

namespace ovrane::foundation {

inline constexpr std::string_view kProductName = kProgramName;

// The data folder, created with its parents on every call (failures ignored:
// they show up later when something writes into it). On Linux it is
// $XDG_DATA_HOME/Ovrane, by default ~/.local/share/Ovrane; on macOS
// ~/Library/Application Support/Ovrane. Without a home folder it is a folder
// private to this user inside the temporary folder.
std::filesystem::path app_data_dir();

// The "logs" folder inside the data folder, created the same way.
std::filesystem::path logs_dir();

// The places the data folder is worked out from. `home` and `xdg_data_home`
// are absent when unknown.
struct DataDirPlaces {
    std::optional<std::filesystem::path> home{};
    std::optional<std::filesystem::path> xdg_data_home{};
    std::filesystem::path temp{};
};

// The places of this process: $HOME (else the password database's entry),
// $XDG_DATA_HOME when it is an absolute path, and the temporary folder.
DataDirPlaces current_data_dir_places();

// The data folder for the given places, created as app_data_dir does.
std::filesystem::path app_data_dir_for(const DataDirPlaces& places);

// Makes sure `parent / name` is a real folder (not a link) owned by this
// user that no one else can write into, creating it with mode 0700 when
// missing and taking away the read and search bits of others. Answers its
// path, or nothing when such a folder cannot be had there (someone else's,
// a link, writable by others, or not creatable).
std::optional<std::filesystem::path> private_folder(const std::filesystem::path& parent, std::string_view name);

}  // namespace ovrane::foundation
