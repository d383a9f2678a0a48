#pragma once
// The smaller operations around an export: one frame saved as a picture,
// an output path per requested shape, and a project laid out for another
// shape.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/options.hpp"
#include "model/project.hpp"

namespace ovrane::exporting {

// Paints the project at `t` seconds (negative times paint 0) in `shape` with
// a short side of `quality` pixels, after the vector engine, the fonts and
// the card frames are ready, and saves it at `output` in the picture format
// its extension names: PNG, JPEG, GIF or TIFF. Missing parent folders are
// created. Failures are messages: the card engine's own, "Couldn't make the
// picture." or "Couldn't save the picture: " + the reason.
std::expected<void, std::string> render_still_frame(const model::Project& project, const std::string& output,
                                                    std::uint32_t quality, model::VideoShape shape, float t);

// The picture formats a still can be saved in.
enum class StillFormat { Png, Jpeg, Gif, Tiff };

// The format a path's extension (any case) names, or the reason it names
// none we can write (no extension, an unknown one, or a picture format we
// have no encoder for).
std::expected<StillFormat, std::string> still_format_for(const std::filesystem::path& path);

// Writes width x height RGBA pixels (rows from the top) to `path` in
// `format`; the error is the system's or the encoder's text. `pixels` must
// hold at least width x height x 4 bytes.
std::expected<void, std::string> write_still_picture(const std::filesystem::path& path, StillFormat format,
                                                     std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                     std::uint32_t height);

// One output path per shape, in the order of the shapes: a single shape keeps
// the path; with several, each file name becomes stem + " (" + shape word +
// ")" + the extension, in the same folder.
std::vector<std::pair<model::VideoShape, std::string>> outputs_for_shapes(const std::string& output,
                                                                          std::span<const model::VideoShape> shapes);

// A copy of the project laid out for `shape`: an exact copy when it already
// has that shape, else reframed with its texts measured in a fresh context
// holding the project's fonts. The given project is never changed.
model::Project project_for_shape(const model::Project& project, model::VideoShape shape);

}  // namespace ovrane::exporting
