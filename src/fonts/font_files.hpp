#pragma once
// Where font files are: the families downloaded into the program's fonts
// folder, and the fonts installed on the computer.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ovrane::fonts {

// The three family names that need no font file: the painting layer's
// proportional and monospace families, and the stroke font.
inline constexpr std::string_view kCleanFont = "Clean";
inline constexpr std::string_view kTypewriterFont = "Typewriter";
inline constexpr std::string_view kPenFont = "Handwriting (pen)";
bool is_builtin_font(std::string_view family);

// One font found on the computer: the family name made from its file name,
// and the file.
struct InstalledFont {
    std::string name{};
    std::filesystem::path path{};
    bool operator==(const InstalledFont&) const = default;
};

// The "fonts" folder inside the data folder, created with its parents on
// every call (failures are ignored: writers report them).
std::filesystem::path fonts_dir();

// Where a downloaded family's file lives, whether or not it exists: the
// family name with "/" and "\" turned into "_", plus ".ttf".
std::filesystem::path font_file_path(std::string_view family);

// The next name from `pos` on that needs a file and has no downloaded one:
// not built in, not empty, nothing at its font_file_path. Advances `pos`
// past the answer; nothing at the end of the list.
std::optional<std::string> next_missing_font(std::span<const std::string> families, std::size_t& pos);

// The fonts installed on this computer, from the usual system and user font
// folders, sorted by name ignoring letter case; of entries with the same
// name the first one found stays.
std::vector<InstalledFont> scan_system_fonts();

// Adds the TrueType and OpenType files in `folder` and its subfolders (the
// folder counts as `depth`; nothing at depth 6 or deeper is read).
void walk_font_folder(const std::filesystem::path& folder, int depth, std::vector<InstalledFont>& found);

// The file of a family: its downloaded file, else an installed font of
// exactly that name (a fresh scan on every call), else nothing.
std::optional<std::filesystem::path> find_font_file(std::string_view family);

// The most bytes a font file may have: far above any real font (the largest
// collections of East Asian fonts take about 30 MB), far below what would
// hurt to read.
inline constexpr std::size_t kMaxFontFileBytes = std::size_t(128) << 20;

// The bytes of a font file, read as a user's file is (one open, without
// waiting on a pipe, a regular file within kMaxFontFileBytes); nothing when
// it can't be read so.
std::optional<std::string> read_font_file(const std::filesystem::path& path);

}  // namespace ovrane::fonts
