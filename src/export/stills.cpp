/*
 * Saves one painted frame of a project as a PNG, JPEG, GIF or TIFF, and works out paths and
 * layouts for other video shapes. A still goes from project to rendered cards, beat-snapped timing
 * and RGBA pixels; the target's extension then picks an encoder, which writes to a staged path
 * that is committed over the target only after a successful save. The encoders take tightly packed
 * rows of four bytes a pixel and return failures as text, to which the still path adds its own
 * prefix. JPEG and TIFF bridge C libraries, so their error callbacks and cleanup order matter.
 */
#include "export/stills.hpp"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

// jpeglib.h expects the standard C declarations before it.
#include <jpeglib.h>
#include <tiffio.h>

#include <fmt/format.h>

#include "export/gif.hpp"
#include "export/neuquant.hpp"
#include "export/output_file.hpp"
#include "export/png_file.hpp"
#include "export/prepare.hpp"
#include "fonts/font_context.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "platform/fd.hpp"
#include "platform/guarded_file.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"
#include "reframe/card_fit.hpp"
#include "reframe/reframe.hpp"
#include "web/card_size.hpp"

namespace ovrane::exporting {

namespace {

// On libjpeg's scale, which runs up to 100.
constexpr int kJpegQuality = 90;

// Shifts only A to Z, so the result doesn't depend on the locale and the bytes of UTF-8 letters
// pass through unchanged. 'G' is 71, and 71 - 65 + 97 gives 103, which is 'g'.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Picture formats that are known by their extension but that stills cannot
// be written in: naming them gets a clearer reason than an unknown word.
struct KnownFormat {
    std::string_view extension;
    std::string_view name;
};
// Extensions are compared with an already lowered one that has lost its dot, so entries must be
// lower case and dotless. Several extensions may share a name, as the PNM family does.
constexpr KnownFormat kUnwritableFormats[] = {
    {"bmp", "BMP"},  {"webp", "WebP"}, {"ico", "ICO"},  {"tga", "TGA"},  {"avif", "AVIF"},
    {"heic", "HEIC"}, {"heif", "HEIF"}, {"jxl", "JPEG XL"}, {"jp2", "JPEG 2000"}, {"dds", "DDS"},
    {"hdr", "Radiance HDR"}, {"exr", "OpenEXR"}, {"qoi", "QOI"}, {"pbm", "PNM"}, {"pgm", "PNM"},
    {"ppm", "PNM"},  {"pnm", "PNM"},  {"pam", "PNM"},  {"psd", "PSD"},  {"svg", "SVG"},
};

// ------------------------------------------------------------------ JPEG

struct JpegErrors {
    // Must stay the first member: libjpeg hands back a pointer to this manager, and on_jpeg_error
    // casts it to the whole struct.
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg requires that its error exit never returns. The text is formatted before the jump, while
// the codec object still holds the error's details.
void on_jpeg_error(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Replaces libjpeg's default, which can print warnings to stderr; here they are dropped and
// encoding goes on.
void on_jpeg_message(j_common_ptr, int) {}

// The libjpeg part, in a frame holding no objects with destructors (libjpeg
// leaves by longjmp). The encoded bytes are left in `*out` (malloc'ed).
bool encode_jpeg(JpegErrors& errors, std::span<const std::uint8_t> pixels, std::uint32_t width,
                 std::uint32_t height, unsigned char** out, unsigned long* size) {
    // Zeroed so that jpeg_destroy_compress finds no memory manager to release if creation itself
    // fails.
    jpeg_compress_struct info{};
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // errors through it. The two overrides follow jpeg_std_error because that call fills in every
    // callback.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_jpeg_error;
    errors.manager.emit_message = on_jpeg_message;
    // setjmp returns zero at first and encoding proceeds; a later libjpeg error lands here again
    // with 1. The message survives because `errors` belongs to the caller.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // With a null buffer and size zero, as write_jpeg passes them, libjpeg allocates the output
    // and grows it as needed.
    jpeg_mem_dest(&info, out, size);
    info.image_width = width;
    info.image_height = height;
    // Frames are opaque; the encoder reads four bytes a pixel and drops alpha.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    // Needs in_color_space set beforehand, and sets a quality of its own, so jpeg_set_quality has
    // to come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Widening to size_t before multiplying keeps the offset from wrapping at 32 bits. With a
        // width of 1080, row 2 starts at byte 2 * 1080 * 4 = 8640. The loop advances because
        // jpeg_write_scanlines increments next_scanline.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + std::size_t(info.next_scanline) * width * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::expected<void, std::string> write_jpeg(const std::filesystem::path& path, std::span<const std::uint8_t> pixels,
                                            std::uint32_t width, std::uint32_t height) {
    // Opened before encoding, so a path that can't be written fails without the cost of
    // compressing the picture.
    auto opened = platform::open_output(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    platform::Fd fd = std::move(*opened);
    JpegErrors errors;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool encoded = encode_jpeg(errors, pixels, width, height, &bytes, &size);
    std::string data;
    if (encoded && bytes) data.assign(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    if (!encoded) return std::unexpected(std::string(errors.message));
    if (auto written = platform::write_all(fd.get(), data); !written) return std::unexpected(written.error());
    // Closing can be the first place a delayed write error appears, so it is checked. The
    // descriptor is released first so that it isn't closed a second time; EINTR counts as closed,
    // since Linux has already let go of the descriptor by then.
    if (::close(fd.release()) != 0 && errno != EINTR) return std::unexpected(platform::os_error_text(errno));
    return {};
}

// ------------------------------------------------------------------ TIFF

// libtiff reports through a handler; the first error of one file is kept.
int on_tiff_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* first = static_cast<std::string*>(user);
    if (!first->empty()) return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *first = module && *module ? fmt::format("{}: {}", module, text) : std::string(text);
    return 1;
}

int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::expected<void, std::string> write_tiff(const std::filesystem::path& path, std::span<const std::uint8_t> pixels,
                                            std::uint32_t width, std::uint32_t height) {
    auto opened = platform::open_output(path, {.read_too = true});
    if (!opened) return std::unexpected(std::move(opened.error()));
    platform::Fd fd = std::move(*opened);
    // Lives outside libtiff and must outlast the TIFF, since the handler writes into it through a
    // raw pointer, possibly as late as TIFFClose.
    std::string error;
    // Handlers attached to the open options apply to this file alone, so no process-wide libtiff
    // state is changed. libtiff copies them on opening, which is why the options can be freed
    // straight afterwards.
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_tiff_error, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_tiff_warning, nullptr);
    // The TIFF owns the descriptor from here and closes it.
    TIFF* tiff = TIFFFdOpenExt(fd.get(), path.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) return std::unexpected(error.empty() ? std::string("Couldn't start the TIFF encoder") : error);
    // Only after a successful open: if opening failed, the descriptor still belongs to `fd`.
    fd.release();

    // Marks the fourth sample as alpha that isn't premultiplied into the colours; without it, RGB
    // with four samples would have an undescribed channel.
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    // The order matters, and && keeps it while stopping at the first failure. The extra-sample
    // count is checked against the samples per pixel, and the default strip size is computed from
    // the width, depth and layout set before it. Without LZW in the library, the data is stored
    // uncompressed.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) &&
              TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION,
                           TIFFIsCODECConfigured(COMPRESSION_LZW) ? COMPRESSION_LZW : COMPRESSION_NONE) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    for (std::uint32_t y = 0; ok && y < height; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(pixels.data() + std::size_t(y) * width * 4), y, 0) == 1;
    // Flushing writes the last strip and the directory: a full disk shows here.
    ok = ok && TIFFFlush(tiff) == 1;
    // Runs after failures as well, to free the handle and close the descriptor. It returns
    // nothing, so success has to be settled by the flush before it.
    TIFFClose(tiff);
    if (!ok) return std::unexpected(error.empty() ? std::string("Couldn't write the TIFF data") : error);
    return {};
}

// ------------------------------------------------------------------ GIF

std::expected<void, std::string> write_gif(const std::filesystem::path& path, std::span<const std::uint8_t> pixels,
                                           std::uint32_t width, std::uint32_t height) {
    // GIF stores its dimensions in 16 bits, so 65535 is the largest side. Checking first makes the
    // casts below lossless and leaves no file behind for a refused picture.
    if (width > std::numeric_limits<std::uint16_t>::max() || height > std::numeric_limits<std::uint16_t>::max())
        return std::unexpected(std::string("the picture is too large for a GIF"));
    const std::size_t count = std::size_t(width) * height;
    // The palette is built from this picture's own pixels; any bytes beyond width * height * 4 are
    // cut off. A 1920 x 1080 picture gives 2,073,600 pixels and 8,294,400 bytes.
    const NeuQuant quant(10, 256, pixels.first(count * 4));
    std::vector<std::uint8_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels.data() + i * 4;
        indices[i] = quant.index_of(p[0], p[1], p[2], p[3]);
    }
    const auto w = static_cast<std::uint16_t>(width);
    const auto h = static_cast<std::uint16_t>(height);
    auto stream = GifStream::create(path, w, h, quant.color_map_rgb());
    if (!stream) return std::unexpected(stream.error());
    if (auto frame = write_gif_frame(*stream, w, h, indices, 0); !frame) return std::unexpected(frame.error());
    // Ending the stream can fail too, so its result becomes the result of the whole write.
    return stream->finish();
}

}  // namespace

std::expected<StillFormat, std::string> still_format_for(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    const std::string dotted = name.extension().string();
    // The extension includes its dot, so a name ending in a bare dot has length 1 and is refused
    // like one without any. A name such as ".png" also counts as having no extension, while
    // "shot.PNG" goes on as "png".
    if (dotted.size() <= 1) return std::unexpected(std::string("the file name has no extension to tell the picture format"));
    const std::string ext = lower_ascii(std::string_view(dotted).substr(1));
    if (ext == "png") return StillFormat::Png;
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif") return StillFormat::Jpeg;
    if (ext == "gif") return StillFormat::Gif;
    if (ext == "tif" || ext == "tiff") return StillFormat::Tiff;
    for (const KnownFormat& known : kUnwritableFormats)
        if (ext == known.extension) return std::unexpected(fmt::format("saving {} pictures isn't supported", known.name));
    return std::unexpected(fmt::format("the file extension \"{}\" isn't a known picture format", ext));
}

std::expected<void, std::string> write_still_picture(const std::filesystem::path& path, StillFormat format,
                                                     std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                     std::uint32_t height) {
    switch (format) {
    case StillFormat::Png: return write_png_rgba(path, pixels, width, height);
    case StillFormat::Jpeg: return write_jpeg(path, pixels, width, height);
    case StillFormat::Gif: return write_gif(path, pixels, width, height);
    case StillFormat::Tiff: return write_tiff(path, pixels, width, height);
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return std::unexpected(std::string("unknown picture format"));
}

std::expected<void, std::string> render_still_frame(const model::Project& project, const std::string& output,
                                                    std::uint32_t quality, model::VideoShape shape, float t) {
    // Comes before any rendering or writing, so a still can't replace a file the project itself
    // reads.
    if (auto clash = output_overwrites_input(output, project, std::nullopt)) return std::unexpected(std::move(*clash));
    ensure_vector_engine(project);
    (void)fetch_fonts_for(project);  // a still has no notes
    auto carded = render_cards_for_shape(project, shape);
    if (!carded) return std::unexpected(carded.error());
    // Snapping works on the project with its cards already rendered, and the frame is painted from
    // this copy; the caller's project stays as it was.
    const model::Project timed = model::beat_snapped_copy(*carded);
    carded = {};

    offscreen::FrameRenderer renderer = offscreen::new_frame_renderer(timed, quality, shape);
    // Times before the start (and a time that is not a number) show the first frame.
    const std::vector<std::uint8_t> pixels = offscreen::run_offscreen_frame(renderer, t > 0.0f ? t : 0.0f);

    const std::filesystem::path path(output);
    if (path.has_parent_path()) {
        std::error_code ignored;  // the save below reports what really went wrong
        std::filesystem::create_directories(path.parent_path(), ignored);
    }

    const std::uint64_t w = renderer.width;
    const std::uint64_t h = renderer.height;
    // Dividing the limit by 4 keeps w * h * 4 from wrapping before it is compared with the
    // buffer's size. This also upholds the encoders' precondition: a 1080 x 1920 frame needs at
    // least 8,294,400 bytes.
    if (w == 0 || h == 0 || w * h > std::numeric_limits<std::uint64_t>::max() / 4 || pixels.size() < w * h * 4)
        return std::unexpected(std::string("Couldn't make the picture."));

    // Read from the requested path and passed on explicitly, so the encoder choice doesn't depend
    // on what the staged file is called.
    auto format = still_format_for(path);
    if (!format) return std::unexpected("Couldn't save the picture: " + format.error());
    // Written under a temporary name and renamed over the target only when
    // whole: a full disk or a crash never leaves half a picture where a good
    // one was.
    if (auto loop = platform::link_loop_at(path)) return std::unexpected("Couldn't save the picture: " + *loop);
    if (auto refused = platform::output_not_a_file(path)) return std::unexpected(std::move(*refused));
    StagedFile staged = StagedFile::plan(path);
    auto saved = write_still_picture(staged.path(), *format, pixels, renderer.width, renderer.height);
    if (!saved) return std::unexpected("Couldn't save the picture: " + saved.error());
    // The target is replaced only here, once the encoder has reported success.
    if (auto committed = staged.commit(); !committed)
        return std::unexpected("Couldn't save the picture: " + committed.error());
    return {};
}

// With several shapes, "out/clip.mp4" becomes "out/clip (wide).mp4" for a shape whose word is
// "wide". Only the last extension is split off, so "a.b.mp4" keeps "a.b" as its stem. No shapes
// give an empty list.
std::vector<std::pair<model::VideoShape, std::string>> outputs_for_shapes(const std::string& output,
                                                                          std::span<const model::VideoShape> shapes) {
    std::vector<std::pair<model::VideoShape, std::string>> outputs;
    if (shapes.size() == 1) {
        outputs.emplace_back(shapes.front(), output);
        return outputs;
    }
    const std::filesystem::path path(output);
    std::filesystem::path name = path.filename();
    // "." and ".." are steps, not file names.
    if (name == "." || name == "..") name.clear();
    const std::string stem = name.stem().string();
    const std::string suffix = name.extension().string();
    for (model::VideoShape shape : shapes) {
        std::filesystem::path shaped = path;
        // Adds a trailing separator so that replace_filename appends instead of replacing the last
        // step: "out/.." becomes "out/../" and then "out/../ (wide)", not "out/ (wide)".
        if (name.empty()) shaped /= "";
        shaped.replace_filename(fmt::format("{} ({}){}", stem, model::agent_word(shape), suffix));
        outputs.emplace_back(shape, shaped.string());
    }
    return outputs;
}

model::Project project_for_shape(const model::Project& project, model::VideoShape shape) {
    if (project.shape == shape) return model::clone_project(project);
    const std::vector<std::string> families = model::fonts_in_use(project.elements);
    // Kept in a local because the measuring function is made from a reference to this context,
    // which must stay alive until reframing is done.
    std::shared_ptr<paint::PaintContext> gui = fonts::new_font_context(families);
    // Cards too wide to read in the new shape take the width a card made
    // for it has (measured where a browser can tell their height).
    return reframe::reframe_project(reframe::cards_for_shape(project, shape, web::rendered_card_sizer()), shape,
                                    reframe::element_measure(*gui));
}

}  // namespace ovrane::exporting
