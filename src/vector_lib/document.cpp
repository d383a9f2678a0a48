#include "vector_lib/document.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <cairo.h>
#include <gio/gio.h>

#include "vector_lib/pixels.hpp"

namespace ovrane::vector_lib {

namespace {

// Renders larger than this in either direction are left out rather than
// allocated.
constexpr double kMaxSide = 16384.0;

enum class Format { Svg, Lottie, Unknown };

std::string lower_extension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The format the file's extension names, else the one its first
// non-blank character suggests.
Format guess_format(const std::string& path, std::ifstream& file) {
    const std::string extension = lower_extension(path);
    if (extension == "svg" || extension == "svgz") return Format::Svg;
    if (extension == "json" || extension == "lot") return Format::Lottie;
    char c = 0;
    while (file.get(c)) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (c == '<') return Format::Svg;
        if (c == '{') return Format::Lottie;
        break;
    }
    return Format::Unknown;
}

struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};

Document svg_from_handle(std::unique_ptr<RsvgHandle, GObjectUnref> handle);

Document load_svg(const std::string& path) {
    std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_path(path.c_str()));
    GError* raw_error = nullptr;
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(
        rsvg_handle_new_from_gfile_sync(file.get(), RSVG_HANDLE_FLAGS_NONE, nullptr, &raw_error));
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    return svg_from_handle(std::move(handle));
}

// From bytes in memory; what the document refers to by a relative name is
// looked for in `folder`.
Document load_svg_data(std::string_view bytes, const std::string& folder) {
    std::unique_ptr<GInputStream, GObjectUnref> stream(
        g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
    // The base names a file inside the folder: references resolve beside it.
    std::unique_ptr<GFile, GObjectUnref> base(
        g_file_new_for_path((std::filesystem::path(folder.empty() ? "." : folder) / "picture.svg").c_str()));
    GError* raw_error = nullptr;
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(
        rsvg_handle_new_from_stream_sync(stream.get(), base.get(), RSVG_HANDLE_FLAGS_NONE, nullptr, &raw_error));
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    return svg_from_handle(std::move(handle));
}

Document svg_from_handle(std::unique_ptr<RsvgHandle, GObjectUnref> handle) {
    if (!handle) return {};
    rsvg_handle_set_dpi(handle.get(), 96.0);

    // The size the document states, else its view box, else what it draws.
    double width = 0.0;
    double height = 0.0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || width <= 0.0 || height <= 0.0) {
        gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
        RsvgLength length_w{}, length_h{};
        RsvgRectangle viewbox{};
        rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_width, &length_w, &has_height, &length_h,
                                             &has_viewbox, &viewbox);
        if (has_viewbox && viewbox.width > 0.0 && viewbox.height > 0.0) {
            width = viewbox.width;
            height = viewbox.height;
        } else {
            RsvgRectangle viewport{0.0, 0.0, 100.0, 100.0};
            RsvgRectangle ink{}, logical{};
            GError* geometry_error = nullptr;
            const bool measured = rsvg_handle_get_geometry_for_layer(handle.get(), nullptr, &viewport, &ink,
                                                                     &logical, &geometry_error);
            std::unique_ptr<GError, GErrorFree> geometry_owned(geometry_error);
            if (!measured || ink.width <= 0.0 || ink.height <= 0.0) return {};
            width = ink.x + ink.width;
            height = ink.y + ink.height;
        }
    }
    SvgDocument svg;
    svg.handle = std::move(handle);
    svg.width = width;
    svg.height = height;
    return svg;
}

Document lottie_from(std::unique_ptr<rlottie::Animation> animation);

Document load_lottie(const std::string& path) {
    // Without the model cache: a file changed on disk is read again.
    return lottie_from(rlottie::Animation::loadFromFile(path, false));
}

Document load_lottie_data(std::string_view bytes, const std::string& folder) {
    // No cache key, so no model cache: the same bytes are parsed again.
    return lottie_from(rlottie::Animation::loadFromData(std::string(bytes), std::string(), folder, false));
}

Document lottie_from(std::unique_ptr<rlottie::Animation> animation) {
    if (!animation) return {};
    std::size_t width = 0;
    std::size_t height = 0;
    animation->size(width, height);
    LottieDocument lottie;
    lottie.first_frame = animation->frameAtPos(0.0);
    lottie.total_frames = animation->totalFrame();
    lottie.frame_rate = animation->frameRate();
    lottie.width = static_cast<double>(width);
    lottie.height = static_cast<double>(height);
    lottie.animation = std::move(animation);
    return lottie;
}

void draw_svg(const SvgDocument& svg, double width, double height, std::uint32_t* canvas, std::uint32_t canvas_width,
              std::uint32_t canvas_height) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(canvas), CAIRO_FORMAT_ARGB32, static_cast<int>(canvas_width),
        static_cast<int>(canvas_height), static_cast<int>(canvas_width * 4));
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, width / svg.width, height / svg.height);
        const RsvgRectangle viewport{0.0, 0.0, svg.width, svg.height};
        GError* error = nullptr;
        rsvg_handle_render_document(svg.handle.get(), cr, &viewport, &error);
        if (error) g_error_free(error);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
}

void draw_lottie(const LottieDocument& lottie, float frame, double width, double height, std::uint32_t* canvas,
                 std::uint32_t canvas_width, std::uint32_t canvas_height) {
    const auto scratch_width = static_cast<std::uint32_t>(std::lround(width));
    const auto scratch_height = static_cast<std::uint32_t>(std::lround(height));
    if (scratch_width == 0 || scratch_height == 0) return;
    // rlottie draws whole frames: a frame in between shows the one it falls in.
    std::size_t index = 0;
    if (lottie.total_frames > 0 && std::isfinite(frame) && frame > 0.0f) {
        index = std::min(static_cast<std::size_t>(std::floor(frame)), lottie.total_frames - 1);
    }
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(scratch_width) * scratch_height, 0);
    rlottie::Surface surface(scratch.data(), scratch_width, scratch_height, scratch_width * 4);
    lottie.animation->renderSync(lottie.first_frame + index, surface, false);
    composite_over(scratch.data(), scratch_width, scratch_height, canvas, canvas_width, canvas_height);
}

}  // namespace

std::variant<Document, LoadError> load_document(const char* path) {
    const std::string file_path = path;
    std::ifstream file(file_path, std::ios::binary);
    if (!file) return LoadError::Missing;
    Document document;
    switch (guess_format(file_path, file)) {
        case Format::Svg: document = load_svg(file_path); break;
        case Format::Lottie: document = load_lottie(file_path); break;
        case Format::Unknown: break;
    }
    if (std::holds_alternative<std::monostate>(document)) return LoadError::Unsupported;
    return document;
}

std::variant<Document, LoadError> load_document_data(std::string_view bytes, std::string_view kind,
                                                     const std::string& folder) {
    if (bytes.empty()) return LoadError::Missing;
    Format format = Format::Unknown;
    if (kind == "svg" || kind == "svg+xml") {
        format = Format::Svg;
    } else if (kind == "lot" || kind == "lottie" || kind == "lottie+json") {
        format = Format::Lottie;
    } else {
        // No kind named: the first character that isn't blank tells.
        for (char c : bytes) {
            if (std::isspace(static_cast<unsigned char>(c))) continue;
            if (c == '<') format = Format::Svg;
            if (c == '{') format = Format::Lottie;
            break;
        }
    }
    Document document;
    switch (format) {
        case Format::Svg: document = load_svg_data(bytes, folder); break;
        case Format::Lottie:
            document = load_lottie_data(bytes, folder.empty() || folder.ends_with('/') ? folder : folder + "/");
            break;
        case Format::Unknown: break;
    }
    if (std::holds_alternative<std::monostate>(document)) return LoadError::Unsupported;
    return document;
}

std::optional<Size> natural_size(const Document& document) {
    if (const auto* svg = std::get_if<SvgDocument>(&document)) return Size{svg->width, svg->height};
    if (const auto* lottie = std::get_if<LottieDocument>(&document)) return Size{lottie->width, lottie->height};
    return std::nullopt;
}

void draw_document(const Document& document, float frame, double width, double height, std::uint32_t* canvas,
                   std::uint32_t canvas_width, std::uint32_t canvas_height) {
    if (!(width > 0.0 && height > 0.0 && width <= kMaxSide && height <= kMaxSide)) return;
    if (const auto* svg = std::get_if<SvgDocument>(&document)) {
        if (svg->width > 0.0 && svg->height > 0.0) draw_svg(*svg, width, height, canvas, canvas_width, canvas_height);
    } else if (const auto* lottie = std::get_if<LottieDocument>(&document)) {
        draw_lottie(*lottie, frame, width, height, canvas, canvas_width, canvas_height);
    }
}

}  // namespace ovrane::vector_lib
