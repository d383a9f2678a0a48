#include "thorvg/vector_picture.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "thorvg/references.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;

namespace {

// The text after the last "." of the file name; nothing for a name without
// a dot, a name whose only dot is its first character, and "..".
std::optional<std::string> extension_of(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_lottie_document(const fs::path& path) {
    // Read before any engine sees it: a link to /dev/zero or a pipe named
    // x.json must neither grow without end nor wait for a writer.
    auto text = platform::read_regular_file(path, static_cast<std::size_t>(kMaxVectorFileBytes));
    return text && is_lottie_text(*text);
}

// A vector picture's bytes, read once and handed to the engine, which never
// opens a file itself: the one open refuses a pipe or a device at once (an
// engine opening by name would wait on a pipe for ever) and a file swapped
// in after a check is never the one read. What the picture refers to is
// in the bytes already (references.hpp).
struct VectorFile {
    std::string bytes{};
    std::string kind{};  // "svg" or "lot", from the extension; empty: the engine tells
};

// The kind the file's extension names; empty when the bytes must tell.
std::string vector_kind_of(const fs::path& path) {
    const auto named = extension_of(path);
    const std::string extension = named ? foundation::to_lower_full(*named) : std::string();
    if (extension == "svg" || extension == "svgz") return "svg";
    if (extension == "lot" || extension == "json") return "lot";
    return {};
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

std::optional<VectorFile> vector_file_of(std::string bytes, const fs::path& path) {
    if (bytes.empty()) return std::nullopt;
    VectorFile file;
    file.kind = vector_kind_of(path);
    file.bytes = embed_references(std::move(bytes), file.kind, folder_of(path)).bytes;
    if (file.bytes.empty() || file.bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return file;
}

std::optional<std::string> read_vector_bytes(const fs::path& path) {
    if (path.native().find('\0') != std::string::npos) return std::nullopt;
    auto bytes = platform::read_regular_file(path, static_cast<std::size_t>(kMaxVectorFileBytes));
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<VectorFile> read_vector_file(const fs::path& path) {
    auto bytes = read_vector_bytes(path);
    if (!bytes) return std::nullopt;
    return vector_file_of(std::move(*bytes), path);
}

capi::Result load_into(const ThorvgLibrary& library, capi::Paint* picture, const VectorFile& file) {
    // No folder: the document names no file for the engine to look for.
    return library.picture_load_data(picture, file.bytes.data(), static_cast<std::uint32_t>(file.bytes.size()),
                                     file.kind.c_str(), "", true);
}

bool side_in_range(std::uint32_t side) { return side >= 1 && side <= kMaxFrameSide; }

}  // namespace

namespace {

std::string lower_extension(const fs::path& path) {
    const auto extension = extension_of(path);
    return extension ? foundation::to_lower_full(*extension) : std::string();
}

}  // namespace

bool is_lottie_text(std::string_view text) {
    if (!foundation::is_valid_utf8(text)) return false;
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    return document.is_object() && document.contains("layers") && document.contains("fr");
}

bool has_vector_extension(const fs::path& path) {
    const std::string lower = lower_extension(path);
    return lower == "svg" || lower == "lot" || lower == "json";
}

bool is_vector_picture(const fs::path& path) {
    const std::string lower = lower_extension(path);
    if (lower == "svg" || lower == "lot") return true;
    if (lower == "json") return is_lottie_document(path);
    return false;
}

namespace {

std::optional<VectorPictureInfo> probe_loaded(const ThorvgLibrary& library, const VectorFile& file) {
    capi::Animation* animation = library.animation_new();
    if (!animation) return std::nullopt;
    capi::Paint* picture = library.animation_get_picture(animation);
    if (load_into(library, picture, file) != capi::Success) {
        library.animation_del(animation);
        return std::nullopt;
    }
    VectorPictureInfo info;
    float width = 0.0f;
    float height = 0.0f;
    (void)library.picture_get_size(picture, &width, &height);
    float total = 0.0f;
    if (library.animation_get_total_frame(animation, &total) != capi::Success) total = 0.0f;
    float duration = 0.0f;
    if (library.animation_get_duration(animation, &duration) != capi::Success) duration = 0.0f;
    library.animation_del(animation);
    info.width = width;
    info.height = height;
    info.frames = total > 1.0f ? total : 0.0f;
    info.duration = duration;
    return info;
}

std::optional<std::vector<std::uint8_t>> render_loaded(const ThorvgLibrary& library, const VectorFile& file,
                                                       std::uint32_t width, std::uint32_t height, float frame) {

    // Bytes in memory order; the library writes them as 32-bit words, R in
    // the lowest byte (straight-alpha ABGR), so the result reads R, G, B, A.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    auto* target = reinterpret_cast<std::uint32_t*>(pixels.data());

    capi::Canvas* canvas = library.swcanvas_create(capi::OptionDefault);
    if (!canvas) return std::nullopt;
    (void)library.swcanvas_set_target(canvas, target, width, width, height, capi::Abgr8888S);

    capi::Animation* animation = library.animation_new();
    if (!animation) {
        library.canvas_destroy(canvas);
        return std::nullopt;
    }
    capi::Paint* picture = library.animation_get_picture(animation);
    if (load_into(library, picture, file) != capi::Success) {
        library.canvas_destroy(canvas);
        library.animation_del(animation);
        return std::nullopt;
    }

    float total = 0.0f;
    if (library.animation_get_total_frame(animation, &total) == capi::Success && total > 1.0f) {
        float wrapped = std::fmod(frame, total);
        if (wrapped < 0.0f) wrapped += total;
        (void)library.animation_set_frame(animation, wrapped);
    }

    // Stretched to the target: the caller already chose the shown size.
    (void)library.picture_set_size(picture, static_cast<float>(width), static_cast<float>(height));
    (void)library.canvas_add(canvas, picture);
    (void)library.canvas_draw(canvas, true);
    (void)library.canvas_sync(canvas);
    (void)library.canvas_destroy(canvas);
    (void)library.animation_del(animation);
    return pixels;
}

}  // namespace

bool is_vector_picture_bytes(const fs::path& path, std::string_view bytes) {
    const std::string lower = lower_extension(path);
    if (lower == "svg" || lower == "lot") return true;
    if (lower == "json") return is_lottie_text(bytes);
    return false;
}

std::optional<VectorPictureInfo> probe_vector_picture_with(const ThorvgLibrary& library, const fs::path& path) {
    const auto file = read_vector_file(path);
    if (!file) return std::nullopt;
    return probe_loaded(library, *file);
}

std::optional<std::vector<std::uint8_t>> render_vector_frame_with(const ThorvgLibrary& library, const fs::path& path,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  float frame) {
    if (!side_in_range(width) || !side_in_range(height)) return std::nullopt;
    const auto file = read_vector_file(path);
    if (!file) return std::nullopt;
    return render_loaded(library, *file, width, height, frame);
}

namespace {

std::optional<VectorPictureInfo> probe_under_lock(const VectorFile& file) {
    thorvg_init_engine();
    auto info = engine_slot().with(
        [&](const std::optional<ThorvgLibrary>& library) -> std::optional<VectorPictureInfo> {
            if (!library) return std::nullopt;
            return probe_loaded(*library, file);
        });
    if (!info) return std::nullopt;
    return *info;
}

}  // namespace

std::optional<VectorPictureInfo> probe_vector_picture(const fs::path& path) {
    // Read before the engine's lock is taken: a slow disk holds up no one else.
    const auto file = read_vector_file(path);
    if (!file) return std::nullopt;
    return probe_under_lock(*file);
}

std::vector<LeftOutReference> references_left_out(const fs::path& path) {
    auto bytes = read_vector_bytes(path);
    if (!bytes) return {};
    const std::string kind = vector_kind_of(path);
    return embed_references(std::move(*bytes), kind, folder_of(path), Embedding::JudgeOnly).left_out;
}

std::optional<VectorPictureInfo> probe_vector_bytes(std::string bytes, const fs::path& named) {
    const auto file = vector_file_of(std::move(bytes), named);
    if (!file) return std::nullopt;
    return probe_under_lock(*file);
}

std::optional<std::vector<std::uint8_t>> render_vector_frame(const fs::path& path, std::uint32_t width,
                                                             std::uint32_t height, float frame) {
    // Checked before the engine is touched, so a bad size never loads it.
    if (!side_in_range(width) || !side_in_range(height)) return std::nullopt;
    const auto file = read_vector_file(path);
    if (!file) return std::nullopt;
    thorvg_init_engine();
    auto pixels = engine_slot().with(
        [&](const std::optional<ThorvgLibrary>& library) -> std::optional<std::vector<std::uint8_t>> {
            if (!library) return std::nullopt;
            return render_loaded(*library, *file, width, height, frame);
        });
    if (!pixels) return std::nullopt;
    return std::move(*pixels);
}

}  // namespace ovrane::thorvg
