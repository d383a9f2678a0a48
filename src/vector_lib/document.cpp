#include "vector_lib/document.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vector_lib/pixels.hpp"

namespace ovrane::vector_lib {

namespace {

// Renders larger than this in either direction are left out rather than
// allocated.
constexpr double kMaxSide = 16384.0;

// The most bytes a file loaded by name may have: far above any real
// picture, far below what would hurt to read.
constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;

enum class Format { Svg, Lottie, Unknown };

std::string lower_extension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The format `kind` names (ThorVG's names for them), else the one the
// first character that isn't blank suggests.
Format format_of(std::string_view kind, std::string_view bytes) {
    if (kind == "svg" || kind == "svg+xml") return Format::Svg;
    if (kind == "lot" || kind == "lottie" || kind == "lottie+json") return Format::Lottie;
    for (char c : bytes) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (c == '<') return Format::Svg;
        if (c == '{') return Format::Lottie;
        break;
    }
    return Format::Unknown;
}

// The whole file when it is a regular file within kMaxFileBytes, opened
// without waiting: a pipe would hold the caller until a writer came, a
// device would never end.
std::optional<std::string> read_regular(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) <= kMaxFileBytes) {
        bytes.emplace();
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || bytes->size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
                bytes.reset();
                break;
            }
            if (n == 0) break;
            bytes->append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};

Document svg_from_handle(std::unique_ptr<RsvgHandle, GObjectUnref> handle);

bool has_words(std::string_view svg) {
    return svg.find("<text") != std::string_view::npos || svg.find(":text") != std::string_view::npos;
}

// librsvg lays words out with the thread's default Pango font map, which
// keeps every font it has made. It asks for a font at its size times the
// square of the drawing's scale (a 32-pixel word in a 128-pixel icon drawn
// at 1472 pixels is past the largest size FreeType takes): asked for first,
// such a size still draws, but a font the map has made at another size then
// fails there, and fails for good: that drawing is empty, and so is every
// later one with that font at any size. So each drawing of a document with
// words starts from a new font map, as the first drawing of a process does.
// Pango's functions are reached through librsvg's own copy of the library.
void forget_fonts() {
    using SetDefault = void (*)(void*);
    static const SetDefault set_default = []() -> SetDefault {
        void* pango = ::dlopen("libpangocairo-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        return pango ? reinterpret_cast<SetDefault>(::dlsym(pango, "pango_cairo_font_map_set_default")) : nullptr;
    }();
    // The map is the calling thread's: no other thread's drawing is touched.
    if (set_default) set_default(nullptr);
}

// From bytes in memory, with no place to look for what the document names:
// librsvg then loads only data: addresses, never a file.
Document load_svg_data(std::string_view bytes) {
    std::unique_ptr<GInputStream, GObjectUnref> stream(
        g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
    // The parser's default limits refuse any attribute over 10 MB, and so a
    // whole document that embeds a picture of more than 7.5 MB. They are
    // lifted only for a document that declares nothing (no document type,
    // so no entities to multiply): a large picture then costs its own size.
    const bool declares = bytes.find("<!DOCTYPE") != std::string_view::npos ||
                          bytes.find("<!ENTITY") != std::string_view::npos;
    const RsvgHandleFlags flags = declares ? RSVG_HANDLE_FLAGS_NONE : RSVG_HANDLE_FLAG_UNLIMITED;
    GError* raw_error = nullptr;
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(
        rsvg_handle_new_from_stream_sync(stream.get(), nullptr, flags, nullptr, &raw_error));
    std::unique_ptr<GError, GErrorFree> error(raw_error);
    Document document = svg_from_handle(std::move(handle));
    if (auto* svg = std::get_if<SvgDocument>(&document)) svg->has_words = has_words(bytes);
    return document;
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

// rlottie looks for an image asset that isn't embedded at this folder + the
// asset's "u" + its "p": under a device no such name exists, so it opens no
// file (the caller embeds what it wants drawn).
constexpr const char* kNoFolder = "/dev/null/";

Document load_lottie_data(std::string_view bytes) {
    // No cache key, so no model cache: the same bytes are parsed again.
    return lottie_from(rlottie::Animation::loadFromData(std::string(bytes), std::string(), kNoFolder, false));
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
        if (svg.has_words) forget_fonts();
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
    const auto bytes = read_regular(path);
    if (!bytes) return LoadError::Missing;
    const std::string extension = lower_extension(path);
    std::string_view kind;
    if (extension == "svg" || extension == "svgz") kind = "svg";
    if (extension == "json" || extension == "lot") kind = "lot";
    return load_document_data(*bytes, kind);
}

std::variant<Document, LoadError> load_document_data(std::string_view bytes, std::string_view kind) {
    if (bytes.empty()) return LoadError::Missing;
    Document document;
    switch (format_of(kind, bytes)) {
        case Format::Svg: document = load_svg_data(bytes); break;
        case Format::Lottie: document = load_lottie_data(bytes); break;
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
