#pragma once
// Web fonts: the catalogue of the web-font service (cached in the fonts
// folder) and the download of one family as a TrueType file, both through
// the curl program.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ovrane::fonts {

// The service's family list and its stylesheet address.
inline constexpr std::string_view kFontCatalogueUrl = "https://fonts.google.com/metadata/fonts";
inline constexpr std::string_view kFontCssUrl = "https://fonts.googleapis.com/css2";
// The catalogue as the service sent it, in the fonts folder.
inline constexpr std::string_view kFontCatalogueFile = "google-catalog.json";

// One family of the catalogue. The category is "Serif", "Sans serif",
// "Display", "Handwriting", "Monospace", "Other", or another one lower-cased.
struct WebFont {
    std::string family{};
    std::string category{};
    bool operator==(const WebFont&) const = default;
};

// The catalogue: from the cache file, else fetched and cached. Empty when it
// can be had neither way, or holds no family list.
std::vector<WebFont> load_google_font_catalogue();

// The next entry of the catalogue's family array from `pos` on, skipping
// elements without a string "family"; advances `pos` past it.
std::optional<WebFont> parse_font_catalogue(const nlohmann::json& families, std::size_t& pos);

// Downloads a family into its font_file_path and answers that path (at once
// when the file is there already), or a message to show. A service that
// cannot be reached is told apart from one that has no such family.
std::expected<std::filesystem::path, std::string> google_font_download(std::string_view family);
// The same with the stylesheet asked of another address than kFontCssUrl.
std::expected<std::filesystem::path, std::string> google_font_download_from(std::string_view family,
                                                                            std::string_view css_address);

// Makes sure every family of the list that needs a file has one: families
// installed on the computer are left alone, the rest are downloaded. Blocks
// until done; failures are not reported (such text is painted in the
// default family). Once the service turns out to be unreachable, the
// remaining families are not tried.
void fetch_project_fonts(std::span<const std::string> families);

}  // namespace ovrane::fonts
