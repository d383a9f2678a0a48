#include "fonts/font_tasks.hpp"

#include <utility>

namespace ovrane::fonts {

// A send fails only when the editor has gone; there is no one left to tell.
void list_fonts_task(platform::Sender<FontResult> results, std::shared_ptr<paint::PaintContext> gui) {
    results.send(FontsInstalled{scan_system_fonts()});
    results.send(FontCatalogue{load_google_font_catalogue()});
    if (gui) gui->request_repaint();
}

void download_font_task(platform::Sender<FontResult> results, std::shared_ptr<paint::PaintContext> gui,
                        std::string family) {
    auto file = google_font_download(family);
    results.send(FontDownload{std::move(family), std::move(file)});
    if (gui) gui->request_repaint();
}

}  // namespace ovrane::fonts
