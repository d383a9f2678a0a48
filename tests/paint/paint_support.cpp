/*
 * Saves painted test frames as PNG files.
 */
#include "paint_support.hpp"

#include "support/png_writer.hpp"

namespace ovrane::paint::testing {

std::string write_png(const std::filesystem::path& path, const Frame& frame) {
    // Rows lie back to back, four bytes a pixel.
    return test_support::write_png_file(path, frame.rgba.data(), frame.width, frame.height, 4);
}

}  // namespace ovrane::paint::testing
