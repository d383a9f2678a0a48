/*
 * Takes the font families named by text items from a bare name to a registered font, with
 * downloads kept off the frame. font_results_step first drains the channel the font threads write
 * to, then offers the family of every text item to ensure_font_loaded, which takes the one step
 * that family needs next. What was already tried is kept in FontState, and those entries stop the
 * calls of later frames from repeating it.
 */
#include "app/font_loading.hpp"

#include <algorithm>
#include <thread>
#include <utility>
#include <variant>

#include "fonts/font_context.hpp"
#include "fonts/font_files.hpp"
#include "fonts/sfnt.hpp"
#include "foundation/overloaded.hpp"
#include "foundation/unicode.hpp"

namespace ovrane::app {

namespace fs = std::filesystem;

namespace {

// A downloaded file wins over an installed one of the same name; nullopt sends the caller to the
// web.
std::optional<fs::path> file_for_family(FontState& fonts, const std::string& family) {
    if (auto it = fonts.downloaded.find(family); it != fonts.downloaded.end()) return it->second;
    // The installed fonts are listed by the fonts window's thread; until that
    // list has come, one scan here keeps an installed family from being
    // looked for on the web.
    if (fonts.installed.empty()) {
        for (fonts::InstalledFont& font : fonts::scan_system_fonts())
            fonts.installed.emplace_back(std::move(font.name), foundation::utf8_lossy(font.path.native()));
    }
    auto row = std::find_if(fonts.installed.begin(), fonts.installed.end(),
                            [&](const auto& r) { return r.first == family; });
    if (row == fonts.installed.end()) return std::nullopt;
    return fs::path(row->second);
}

}  // namespace

void ensure_font_loaded(FontState& fonts, const std::shared_ptr<paint::PaintContext>& ctx, const std::string& family) {
    // Called every frame for every text item: everything before the file
    // lookup answers from memory.
    // The empty name is text in the default family.
    if (family.empty() || fonts::is_builtin_font(family)) return;
    if (fonts::is_font_registered(family)) return;
    if (std::find(fonts.pending_names.begin(), fonts.pending_names.end(), family) != fonts.pending_names.end() ||
        fonts.downloading.contains(family) || fonts.errors.contains(family))
        return;

    if (const std::optional<fs::path> file = file_for_family(fonts, family)) {
        auto bytes = fonts::read_font_file(*file);
        // An unreadable file, one that isn't sfnt and one the context refuses all end the same
        // way: the entry in errors keeps the file from being read again every frame.
        if (!bytes || !fonts::is_sfnt_font(*bytes) || !ctx ||
            !ctx->add_font_family(family, std::vector<std::uint8_t>(bytes->begin(), bytes->end()))) {
            fonts.errors.insert_or_assign(family, UNUSABLE_FONT);
            fonts.last_failed = family;
            return;
        }
        fonts.pending_names.push_back(family);
        return;
    }
    // Entered before the thread starts, so the next frame's call starts no second download;
    // font_results_step removes it when the answer comes.
    fonts.downloading.insert(family);
    // The detached thread holds its own copies of the sender, the context pointer and the name, so
    // it can outlive this call.
    std::thread(fonts::download_font_task, fonts.tx, ctx, family).detach();
}

void font_results_step(EditorApp& app, gui::Ui& /*ui*/) {
    FontState& fonts = app.font_state;
    while (auto message = fonts.rx.try_receive()) {
        std::visit(foundation::overloaded{
                       [&](fonts::FontDownload& m) {
                           // Has to come before ensure_font_loaded below, which returns at once
                           // for a family still listed as downloading.
                           fonts.downloading.erase(m.family);
                           if (!m.file) {
                               fonts.errors.insert_or_assign(m.family, std::move(m.file.error()));
                               fonts.last_failed = m.family;
                               return;
                           }
                           // Recorded first because the call below finds the file through this
                           // map.
                           fonts.downloaded.insert_or_assign(m.family, std::move(*m.file));
                           ensure_font_loaded(fonts, app.gui, m.family);
                       },
                       [&](fonts::FontCatalogue& m) {
                           fonts.catalogue.clear();
                           for (fonts::WebFont& f : m.fonts)
                               fonts.catalogue.emplace_back(std::move(f.family), std::move(f.category));
                           fonts.catalogue_status = fonts.catalogue.empty() ? "offline" : "ready";
                       },
                       [&](fonts::FontsInstalled& m) {
                           // Replaces the rows a scan in file_for_family may have added, so the
                           // two lists never mix.
                           fonts.installed.clear();
                           for (fonts::InstalledFont& f : m.fonts)
                               fonts.installed.emplace_back(std::move(f.name), foundation::utf8_lossy(f.path.native()));
                       },
                   },
                   *message);
    }
    for (const model::Element& e : app.project.elements)
        if (const auto* text = std::get_if<model::TextKind>(&e.kind)) ensure_font_loaded(fonts, app.gui, text->font);
}

}  // namespace ovrane::app
