#pragma once
// The files our vector library draws: SVG documents through librsvg and
// Lottie animations through rlottie. Both draw premultiplied 32-bit words
// with alpha in the high byte (B, G, R, A in memory on x86).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <librsvg/rsvg.h>
#include <rlottie.h>

namespace ovrane::vector_lib {

struct GObjectUnref {
    void operator()(void* object) const noexcept { g_object_unref(object); }
};

struct SvgDocument {
    std::unique_ptr<RsvgHandle, GObjectUnref> handle{};
    double width = 0.0;
    double height = 0.0;
    bool has_words = false;  // it holds text elements
};

struct LottieDocument {
    std::unique_ptr<rlottie::Animation> animation{};
    std::size_t first_frame = 0;  // rlottie counts frames from the file's in-point
    std::size_t total_frames = 0;
    double frame_rate = 0.0;
    double width = 0.0;
    double height = 0.0;
};

using Document = std::variant<std::monostate, SvgDocument, LottieDocument>;

// Why a file could not be loaded.
enum class LoadError { Missing, Unsupported };

// Reads an SVG or Lottie file, chosen by its extension (svg, svgz; json, lot)
// or else by its first character. Only a regular file of at most 64 MB is
// read, opened without waiting for a pipe's writer.
std::variant<Document, LoadError> load_document(const char* path);

// The same from the file's bytes: `kind` "svg" or "lot" (and ThorVG's other
// names for them), or empty to go by the first character. What the document
// names is never looked for: only what it holds as data: addresses is drawn.
std::variant<Document, LoadError> load_document_data(std::string_view bytes, std::string_view kind);

struct Size {
    double width = 0.0;
    double height = 0.0;
};
std::optional<Size> natural_size(const Document& document);

// Draws the document's frame (counted from 0; ignored for SVG) stretched to
// width x height at the top left of a premultiplied canvas of
// canvas_width x canvas_height words, over what the canvas holds.
void draw_document(const Document& document, float frame, double width, double height, std::uint32_t* canvas,
                   std::uint32_t canvas_width, std::uint32_t canvas_height);

}  // namespace ovrane::vector_lib
