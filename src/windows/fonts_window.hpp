#pragma once
// The Fonts window: one list of the built-in, downloaded, recommended,
// catalogue and installed fonts, narrowed by a search and a category; a click
// picks the font of the selected text item or card.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor_app.hpp"
#include "gui/frame.hpp"
#include "paint/context.hpp"

namespace ovrane::windows {

enum class FontOrigin : std::uint8_t { BuiltIn, Web, ThisComputer };

// One row of the list.
struct FontEntry {
    std::string name;
    std::string label;  // the category word, "Built in" or "On this computer"
    std::optional<std::filesystem::path> file;  // only for downloaded fonts
    FontOrigin origin = FontOrigin::Web;
    bool operator==(const FontEntry&) const = default;
};

// The categories of the filter, in the order they are offered.
inline constexpr std::string_view FONT_CATEGORIES[] = {"All",   "Handwriting", "Display",    "Sans serif",     "Serif",
                                                       "Script", "Monospace",  "Downloaded", "On this computer"};

// Appends the entry unless its name is listed already.
void push_unique_font_entry(std::vector<FontEntry>& entries, std::set<std::string>& names, FontEntry entry);
// The whole list: built in, downloaded, recommended, catalogue, installed.
std::vector<FontEntry> font_entries(const app::FontState& fonts);
// Whether the entry passes the search text and the category.
bool keep_font_entry(const FontEntry& entry, std::string_view search, std::string_view category);
// The state text at the right of a row.
std::string font_row_state(const FontEntry& entry, const app::FontState& fonts);

// A row's state after its font failed to download or load; the message and
// what to do show above the list.
inline constexpr std::string_view FONT_FAILED = "Couldn't get it · pick to retry";
inline constexpr std::string_view FONT_FAILED_ADVICE =
    "Check the internet connection, then pick the font again to retry. Until then its text shows in the built-in "
    "font, and an exported video says so.";

// The last failure's message and what to do, while that font still failed.
std::optional<std::string> font_failure_words(const app::FontState& fonts);
// The sample a Text item's first line gives (a default one otherwise).
std::string font_sample_text(const std::optional<std::string>& item_text);
// A row's "name  ·  sample" in `font`, fitted to `room` points: where the whole
// sample does not fit, as many of its words as do, ended with "…", and the
// name alone when not even one word fits.
std::string font_sample_line(paint::PaintContext& ctx, const std::string& name, std::string_view sample,
                             paint::FontId font, float room);

// The window's contents; sets `chosen` when a row is clicked.
void fonts_window_ui(const app::FontState& fonts, std::string& search, std::string& category,
                     const std::optional<std::string>& target, const std::string& sample,
                     std::optional<std::string>& chosen, gui::Ui& ui);

// The window (while its flag is set), then the chosen font.
void fonts_window(app::EditorApp& app, gui::Ui& ui);

}  // namespace ovrane::windows
