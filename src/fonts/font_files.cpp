/*
 * Links font family names and font files in two ways. A downloaded family is found by path alone,
 * since font_file_path builds the same file name from the same family every time. An installed one
 * is found by walking the font folders and comparing names made from the file names. These
 * searches read no font bytes, so a path they give says nothing about the file's contents.
 */
#include "fonts/font_files.hpp"

#include <algorithm>
#include <system_error>

#include "foundation/data_dir.hpp"
#include "foundation/unicode.hpp"
#include "platform/user_file.hpp"

namespace ovrane::fonts {
namespace fs = std::filesystem;

namespace {

// Font folders below this depth are not read: deep trees are rarely font
// folders, and symbolic links may loop.
constexpr int kMaxFolderDepth = 6;

// Lower-cased extension of a file name: the part after the last ".", where a
// name that starts with "." and has no other "." has none.
std::string lower_extension(const fs::path& file) {
    // The extension comes with its dot: "A.TTF" gives ".TTF" and ends as "ttf", while "A." gives a
    // lone "." and counts as having none.
    std::string ext = file.extension().string();
    if (ext.size() < 2) return {};
    std::string lower;
    for (char c : std::string_view(ext).substr(1)) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return lower;
}

}  // namespace

bool is_builtin_font(std::string_view family) {
    return family == kCleanFont || family == kTypewriterFont || family == kPenFont;
}

fs::path fonts_dir() {
    fs::path dir = foundation::app_data_dir() / "fonts";
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    return dir;
}

fs::path font_file_path(std::string_view family) {
    // With separators replaced, the name stays a single path component: "A/B" becomes "A_B.ttf"
    // directly inside the fonts folder.
    std::string file(family);
    std::replace(file.begin(), file.end(), '/', '_');
    std::replace(file.begin(), file.end(), '\\', '_');
    file += ".ttf";
    return fonts_dir() / file;
}

std::optional<std::string> next_missing_font(std::span<const std::string> families, std::size_t& pos) {
    while (pos < families.size()) {
        // The position moves before any test, so skipped names advance it too and a caller's loop
        // must end. For {"", "Clean", "My Font"} from 0, with no file for the last, the answer is
        // "My Font" and the position 3.
        const std::string& family = families[pos++];
        // The empty name is text in the default family: there is no file to get.
        if (family.empty() || is_builtin_font(family)) continue;
        std::error_code ec;
        // A check that fails with an error counts as no file, so the family is reported missing.
        if (fs::exists(font_file_path(family), ec)) continue;
        return family;
    }
    return std::nullopt;
}

void walk_font_folder(const fs::path& folder, int depth, std::vector<InstalledFont>& found) {
    // Scans start at depth 0, so depths 0 to 5 are read; this also ends a loop of linked folders.
    if (depth >= kMaxFolderDepth) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is absent or can't be opened adds nothing, which lets one folder list serve
    // several systems.
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        const fs::path& path = it->path();
        std::error_code status_error;
        // The status follows symbolic links, so a linked folder is entered like a real one.
        if (fs::is_directory(fs::status(path, status_error))) {
            walk_font_folder(path, depth + 1, found);
            continue;
        }
        std::string ext = lower_extension(path.filename());
        if (ext != "ttf" && ext != "otf") continue;
        std::string name = foundation::utf8_lossy(path.stem().native());
        // "My_Font-Bold.otf" is listed as "My Font-Bold": the style suffix stays part of the name.
        std::replace(name.begin(), name.end(), '_', ' ');
        found.push_back(InstalledFont{std::move(name), path});
    }
}

std::vector<InstalledFont> scan_system_fonts() {
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts", "/System/Library/Fonts",
                                     "/Library/Fonts", "C:\\Windows\\Fonts"};
    if (auto home = foundation::current_data_dir_places().home) {
        folders.push_back(*home / ".local/share/fonts");
        folders.push_back(*home / ".fonts");
        folders.push_back(*home / "Library/Fonts");
        folders.push_back(*home / "Library/Application Support/Microsoft/Windows/Fonts");
    }
    std::vector<InstalledFont> found;
    for (const fs::path& folder : folders) walk_font_folder(folder, 0, found);

    std::vector<std::pair<std::string, InstalledFont>> keyed;
    keyed.reserve(found.size());
    // The move only takes effect inside emplace_back, after the lower-cased key has been built
    // from the name.
    for (InstalledFont& font : found) keyed.emplace_back(foundation::to_lower_full(font.name), std::move(font));
    // Stability keeps the folder order among equal keys, so a system folder's font comes before
    // its namesake in the home folder.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<InstalledFont> fonts;
    fonts.reserve(keyed.size());
    for (auto& [key, font] : keyed) {
        if (!fonts.empty() && fonts.back().name == font.name) continue;
        fonts.push_back(std::move(font));
    }
    return fonts;
}

std::optional<fs::path> find_font_file(std::string_view family) {
    fs::path downloaded = font_file_path(family);
    std::error_code ec;
    // Checked first, so a downloaded family wins over an installed one and costs no scan.
    if (fs::exists(downloaded, ec)) return downloaded;
    for (const InstalledFont& font : scan_system_fonts()) {
        if (font.name == family) return font.path;
    }
    return std::nullopt;
}

std::optional<std::string> read_font_file(const fs::path& path) {
    auto bytes = platform::read_user_file(path, kMaxFontFileBytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace ovrane::fonts
