// Measuring items without a window, and whether an item's font can be had.
#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "fonts/font_context.hpp"
#include "fonts/font_files.hpp"
#include "fonts/web_fonts.hpp"
#include "mcp/item_arguments.hpp"
#include "render/element_size.hpp"

namespace ovrane::mcp {

namespace {

// Text is measured in its own font, so each thread keeps a painting context
// with every family it has measured so far. Building one is costly: it is
// rebuilt, with all families, only when a font it lacks arrives.
struct TextMeasure {
    std::vector<std::string> families;
    std::shared_ptr<paint::PaintContext> gui;

    paint::PaintContext& context_for(const std::string& family) {
        if (!gui || std::find(families.begin(), families.end(), family) == families.end()) {
            families.push_back(family);
            gui = fonts::new_font_context(families);
        }
        return *gui;
    }
};

}  // namespace

model::Pair measure_item(const model::Element& element) {
    if (const auto* text = std::get_if<model::TextKind>(&element.kind)) {
        thread_local TextMeasure measure;
        return render::element_size(measure.context_for(text->font), element);
    }
    // Only text needs fonts; every other item is sized from its own fields.
    paint::PaintContext gui;
    return render::element_size(gui, element);
}

model::ElementSizeFn item_measurer() {
    return [](const model::Element& element) { return measure_item(element); };
}

std::optional<std::string> check_font_name(std::string_view name) {
    if (fonts::is_builtin_font(name)) return std::nullopt;
    for (const auto& installed : fonts::scan_system_fonts())
        if (installed.name == name) return std::nullopt;
    auto downloaded = fonts::google_font_download(name);
    if (downloaded) return std::nullopt;
    return fmt::format("Font '{}': {} The default font will be used.", name, downloaded.error());
}

}  // namespace ovrane::mcp
