#include "fonts/font_context.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "fonts/font_files.hpp"
#include "fonts/sfnt.hpp"

namespace ovrane::fonts {
namespace fs = std::filesystem;

platform::GuardedShared<FontNames>& FontRegistry::get() const {
    static auto* registry = new platform::GuardedShared<FontNames>();
    return *registry;
}

namespace {

bool has_downloaded_file(const std::string& family) {
    std::error_code ec;
    return fs::exists(font_file_path(family), ec);
}

// Names with no file to look for: the built-in families, and the empty name
// (text in the default family).
bool needs_no_file(const std::string& family) { return family.empty() || is_builtin_font(family); }

}  // namespace

std::shared_ptr<paint::PaintContext> new_font_context(std::span<const std::string> families) {
    auto context = paint::PaintContext::create();

    // The system folders are scanned only when some family is not downloaded.
    std::vector<InstalledFont> installed;
    bool any_not_downloaded = std::any_of(families.begin(), families.end(), [](const std::string& family) {
        return !needs_no_file(family) && !has_downloaded_file(family);
    });
    if (any_not_downloaded) installed = scan_system_fonts();

    std::vector<std::string> added;
    for (const std::string& family : families) {
        if (needs_no_file(family)) continue;
        std::optional<fs::path> file;
        if (has_downloaded_file(family)) {
            file = font_file_path(family);
        } else {
            auto it = std::find_if(installed.begin(), installed.end(),
                                   [&](const InstalledFont& font) { return font.name == family; });
            if (it != installed.end()) file = it->path;
        }
        if (!file) continue;
        auto bytes = read_font_file(*file);
        if (!bytes || !is_sfnt_font(*bytes)) continue;
        if (!context->add_font_family(family, std::vector<std::uint8_t>(bytes->begin(), bytes->end()))) continue;
        added.push_back(family);
    }

    // One empty pass, so the fonts are in force before the caller paints.
    (void)context->run(paint::RawInput{}, nullptr);

    if (!added.empty()) {
        FONT_REGISTRY->write([&](FontNames& names) { names.insert(added.begin(), added.end()); });
    }
    return context;
}

bool is_font_registered(std::string_view family) {
    return FONT_REGISTRY->read([&](const FontNames& names) { return names.contains(family); }).value_or(false);
}

}  // namespace ovrane::fonts
