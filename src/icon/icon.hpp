#pragma once
// The program's icon, drawn in code: an orange rounded tile holding a small
// whiteboard on an easel with a dark wave and a yellow dot. The same picture
// becomes the editor window's icon and the files of --write-icons.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace ovrane::icon {

// Straight-alpha RGBA, rows from the top.
struct IconPicture {
    std::uint32_t size = 0;
    std::vector<std::uint8_t> rgba;
};

// The icon at size × size pixels; size 0 gives an empty picture.
IconPicture render_app_icon(std::uint32_t size);

// One image of an ICO file: its side in pixels and a whole PNG file.
struct IcoImage {
    std::uint32_t size = 0;
    std::string png;
};

// An ICO container holding the images as PNG entries, in order.
std::string build_ico(std::span<const IcoImage> images);

// Writes icon-16.png … icon-1024.png, icon.png (512) and icon.ico (16 to 256)
// into the folder, created with its parents. The first failure stops with the
// underlying error's text.
std::expected<void, std::string> write_icon_files(const std::filesystem::path& folder);

}  // namespace ovrane::icon
