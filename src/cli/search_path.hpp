#pragma once
// The search path repair at start-up: programs started from a desktop launcher
// get a bare PATH, so the folders where ffmpeg and the other helper programs
// usually live are added, our own ffmpeg folder first.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::cli {

// The folders to add, in order: the data folder's "ffmpeg" folder; with a
// home folder, its ".local/bin" and ".cargo/bin"; then the usual system-wide
// places for packaged command-line tools.
std::vector<std::string> search_path_candidates(const std::filesystem::path& ffmpeg_dir,
                                                const std::optional<std::filesystem::path>& home);

// Whether two entries name the same folder, component by component (so a
// trailing or doubled "/" makes no difference).
bool same_path_entry(std::string_view a, std::string_view b);

// The repaired value of PATH (nothing for an unset one): candidates already
// present stay where they are, the first missing candidate goes to the front
// and the others to the end. Nothing when an entry holds ":", which the joined
// value could not carry.
std::optional<std::string> repaired_search_path(const std::optional<std::string>& current,
                                                const std::vector<std::string>& candidates);

// Repairs this process's PATH. Called once, before any thread is started.
void repair_search_path();

}  // namespace ovrane::cli
