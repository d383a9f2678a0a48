#pragma once
// The editor's two font threads: listing the installed fonts and the web-font
// catalogue, and downloading one family. Each is the body of a plain thread
// that the editor starts and detaches; it sends its results over the font
// channel and then asks the editor's context for a repaint.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fonts/font_files.hpp"
#include "fonts/web_fonts.hpp"
#include "paint/context.hpp"
#include "platform/channel.hpp"

namespace ovrane::fonts {

// A finished download: the family as asked for, and its file or a message.
struct FontDownload {
    std::string family{};
    std::expected<std::filesystem::path, std::string> file{};
};
// The web-font catalogue.
struct FontCatalogue {
    std::vector<WebFont> fonts{};
};
// The fonts installed on the computer.
struct FontsInstalled {
    std::vector<InstalledFont> fonts{};
};
using FontResult = std::variant<FontDownload, FontCatalogue, FontsInstalled>;

// Sends the installed fonts, then the catalogue, then asks for a repaint.
void list_fonts_task(platform::Sender<FontResult> results, std::shared_ptr<paint::PaintContext> gui);

// Downloads the family, sends the outcome, then asks for a repaint.
void download_font_task(platform::Sender<FontResult> results, std::shared_ptr<paint::PaintContext> gui,
                        std::string family);

}  // namespace ovrane::fonts
