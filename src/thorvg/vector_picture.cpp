#include "thorvg/vector_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/unicode.hpp"
#include "platform/fs.hpp"
#include "platform/user_file.hpp"
#include "thorvg/draw_helper.hpp"
#include "thorvg/engine_fonts.hpp"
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
    std::vector<NamedFileVersion> named{};  // the files it looked for, and what it found
    std::vector<std::string> font_families{};  // what its text is drawn in
};

// The kind the file's extension names; empty when the bytes must tell.
std::string vector_kind_of(const fs::path& path) {
    const auto named = extension_of(path);
    const std::string extension = named ? foundation::to_lower_full(*named) : std::string();
    if (extension == "svg") return "svg";
    if (extension == "lot" || extension == "json") return "lot";
    return {};
}

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

bool is_compressed(std::string_view bytes) { return bytes.starts_with("\x1f\x8b"); }

std::optional<VectorFile> vector_file_of(std::string bytes, const fs::path& path) {
    // A compressed SVG is no picture of ours, whatever its name: what it
    // names can't be embedded or left out without unpacking it, and it is
    // refused alike when added and when a project names it.
    if (bytes.empty() || is_compressed(bytes)) return std::nullopt;
    VectorFile file;
    file.kind = vector_kind_of(path);
    auto written = embed_references(std::move(bytes), file.kind, folder_of(path));
    file.bytes = std::move(written.bytes);
    file.named = std::move(written.files);
    if (file.bytes.starts_with('<')) file.font_families = svg_font_families(file.bytes);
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

bool has_words(std::string_view svg) {
    return svg.find("<text") != std::string_view::npos || svg.find(":text") != std::string_view::npos;
}

capi::Result load_into(const ThorvgLibrary& library, capi::Paint* picture, const VectorFile& file) {
    // An SVG's text is drawn only in fonts the engine has been given; an
    // engine that takes none gets the words as the shapes of their glyphs.
    const bool svg = file.bytes.starts_with('<');
    if (svg && !give_engine_fonts(library, file.font_families) && has_words(file.bytes)) {
        // The bytes were written by the guard already and name no file.
        const std::string outlined = embed_references(file.bytes, "svg", ".", Embedding::Read, TextAs::Outlines).bytes;
        if (!outlined.empty())
            return library.picture_load_data(picture, outlined.data(), static_cast<std::uint32_t>(outlined.size()),
                                             file.kind.c_str(), "", true);
    }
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

namespace {

// The keys of a JSON document's top level, read as a stream: a tree of the
// whole file would take tens of times its size.
struct TopLevelKeys : nlohmann::json_sax<nlohmann::json> {
    std::size_t depth = 0;
    bool started = false;
    bool object = false;
    bool layers = false;
    bool frame_rate = false;

    bool value() {
        started = true;
        return depth > 0;  // a lone value is no object
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return false; }
    bool start(bool is_object) {
        if (!started) object = is_object;
        started = true;
        ++depth;
        return true;
    }
    bool start_object(std::size_t) override { return start(true); }
    bool start_array(std::size_t) override { return start(false); }
    bool key(string_t& name) override {
        if (depth == 1) {
            layers = layers || name == "layers";
            frame_rate = frame_rate || name == "fr";
        }
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

bool is_lottie_text(std::string_view text) {
    if (!foundation::is_valid_utf8(text)) return false;
    TopLevelKeys keys;
    return nlohmann::json::sax_parse(text, &keys) && keys.object && keys.layers && keys.frame_rate;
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

// The frame to draw and its size, set on a loaded picture.
void pose_picture(const ThorvgLibrary& library, capi::Animation* animation, capi::Paint* picture,
                  std::uint32_t width, std::uint32_t height, float frame) {
    float total = 0.0f;
    if (library.animation_get_total_frame(animation, &total) == capi::Success && total > 1.0f) {
        float wrapped = std::fmod(frame, total);
        if (wrapped < 0.0f) wrapped += total;
        (void)library.animation_set_frame(animation, wrapped);
    }
    // Stretched to the target: the caller already chose the shown size.
    (void)library.picture_set_size(picture, static_cast<float>(width), static_cast<float>(height));
}

// Sets the canvas to draw into `pixels`, width x height words, zero-filled.
bool set_target(const ThorvgLibrary& library, capi::Canvas* canvas, std::vector<std::uint8_t>& pixels,
                std::uint32_t width, std::uint32_t height) {
    pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // Bytes in memory order; the library writes them as 32-bit words, R in
    // the lowest byte (straight-alpha ABGR), so the result reads R, G, B, A.
    auto* target = reinterpret_cast<std::uint32_t*>(pixels.data());
    return library.swcanvas_set_target(canvas, target, width, width, height, capi::Abgr8888S) == capi::Success;
}

std::optional<std::vector<std::uint8_t>> render_loaded(const ThorvgLibrary& library, const VectorFile& file,
                                                       std::uint32_t width, std::uint32_t height, float frame) {
    std::vector<std::uint8_t> pixels;
    capi::Canvas* canvas = library.swcanvas_create(capi::OptionDefault);
    if (!canvas) return std::nullopt;
    (void)set_target(library, canvas, pixels, width, height);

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
    pose_picture(library, animation, picture, width, height, frame);
    (void)library.canvas_add(canvas, picture);
    (void)library.canvas_draw(canvas, true);
    (void)library.canvas_sync(canvas);
    (void)library.canvas_destroy(canvas);
    (void)library.animation_del(animation);
    return pixels;
}

// A picture the engine has loaded, kept for its next frames with the canvas
// it is drawn on (a picture drawn on a canvas stays that canvas's own).
// Loading is what costs (reading and decoding what the picture names, which
// may be tens of megabytes); drawing a loaded picture at another size or
// frame is cheap.
struct LoadedPicture {
    std::string path{};
    FileVersion version{};
    // What it embedded (or looked for and didn't find): a change to any of
    // them is a new version of the picture too.
    std::vector<NamedFileVersion> named{};
    capi::Animation* animation = nullptr;
    capi::Canvas* canvas = nullptr;
    std::size_t bytes = 0;  // the document the engine was given: roughly what keeping it holds
    std::uint64_t used = 0;
};

void let_go(const ThorvgLibrary& library, const LoadedPicture& picture) {
    (void)library.canvas_destroy(picture.canvas);
    (void)library.animation_del(picture.animation);
}

// The pictures kept loaded, shared by every door of the process (editor,
// exports, stills, agent sessions): at most kKeptPictures, and documents of
// kKeptPictureBytes in all; the one drawn longest ago goes first. Touched
// only under the engine's lock, with the one library all of them came from
// (a loaded library stays loaded until the process ends).
constexpr std::size_t kKeptPictures = 16;
constexpr std::size_t kKeptPictureBytes = std::size_t(256) << 20;

struct LoadedPictures {
    std::vector<LoadedPicture> kept{};
    std::uint64_t clock = 0;
};

LoadedPictures& loaded_pictures() {
    static auto* pictures = new LoadedPictures();
    return *pictures;
}

bool named_files_unchanged(const std::vector<NamedFileVersion>& files) {
    return std::ranges::all_of(files, [](const NamedFileVersion& named) {
        return version_at(named.path) == named.version;
    });
}

LoadedPicture* kept_picture(const fs::path& path, const FileVersion& version) {
    for (LoadedPicture& picture : loaded_pictures().kept)
        if (picture.path == path.native() && picture.version == version && named_files_unchanged(picture.named))
            return &picture;
    return nullptr;
}

// Keeps the picture in place of an older version of it, then lets go of the
// least recently drawn ones beyond the bounds (the new one too, when it
// alone is over them).
void keep_picture(const ThorvgLibrary& library, LoadedPicture picture) {
    LoadedPictures& pictures = loaded_pictures();
    picture.used = ++pictures.clock;
    std::erase_if(pictures.kept, [&](const LoadedPicture& old) {
        if (old.path != picture.path) return false;
        let_go(library, old);
        return true;
    });
    pictures.kept.push_back(std::move(picture));
    auto held = [&] {
        std::size_t bytes = 0;
        for (const LoadedPicture& kept : pictures.kept) bytes += kept.bytes;
        return bytes;
    };
    while (!pictures.kept.empty() && (pictures.kept.size() > kKeptPictures || held() > kKeptPictureBytes)) {
        const auto oldest = std::ranges::min_element(pictures.kept, {}, &LoadedPicture::used);
        let_go(library, *oldest);
        pictures.kept.erase(oldest);
    }
}

std::optional<std::vector<std::uint8_t>> render_kept(const ThorvgLibrary& library, LoadedPicture& picture,
                                                     std::uint32_t width, std::uint32_t height, float frame) {
    picture.used = ++loaded_pictures().clock;
    std::vector<std::uint8_t> pixels;
    if (!set_target(library, picture.canvas, pixels, width, height)) return std::nullopt;
    pose_picture(library, picture.animation, library.animation_get_picture(picture.animation), width, height, frame);
    (void)library.canvas_draw(picture.canvas, true);
    (void)library.canvas_sync(picture.canvas);
    return pixels;
}

// Loads the file into a new animation on a canvas of its own, draws its
// frame and keeps it.
std::optional<std::vector<std::uint8_t>> render_and_keep(const ThorvgLibrary& library, const fs::path& path,
                                                         const FileVersion& version, const VectorFile& file,
                                                         std::uint32_t width, std::uint32_t height, float frame) {
    capi::Animation* animation = library.animation_new();
    if (!animation) return std::nullopt;
    capi::Paint* picture = library.animation_get_picture(animation);
    capi::Canvas* canvas = nullptr;
    if (load_into(library, picture, file) != capi::Success ||
        !(canvas = library.swcanvas_create(capi::OptionDefault)) || library.canvas_add(canvas, picture) != capi::Success) {
        if (canvas) library.canvas_destroy(canvas);
        library.animation_del(animation);
        return std::nullopt;
    }
    LoadedPicture loaded{path.native(), version, file.named, animation, canvas, file.bytes.size()};
    auto pixels = render_kept(library, loaded, width, height, frame);
    keep_picture(library, std::move(loaded));
    return pixels;
}

// A version of a picture file as the helper knows it: the key it is kept
// under there (the helper may have let go of it since, and says so), and
// whether it failed, the helper dying or being late on it.
struct HelperPicture {
    std::string path{};
    FileVersion version{};
    std::vector<NamedFileVersion> named{};  // what it embedded, as for a picture kept here
    std::uint64_t key = 0;
    bool failed = false;
    std::uint64_t used = 0;
};

// The versions the helper was given, touched only under the engine's lock:
// at most kRememberedHelperPictures, the one used longest ago forgotten
// first.
constexpr std::size_t kRememberedHelperPictures = 256;

struct HelperPictures {
    fs::path library{};  // the engine they were given to
    std::vector<HelperPicture> known{};
    std::uint64_t next_key = 1;
    std::uint64_t clock = 0;
};

HelperPictures& helper_pictures() {
    static auto* pictures = new HelperPictures();
    return *pictures;
}

// What was known of another engine (before an install) says nothing of
// this one.
void forget_other_engines(const ThorvgLibrary& library) {
    HelperPictures& pictures = helper_pictures();
    if (pictures.library == library.path) return;
    pictures.known.clear();
    pictures.library = library.path;
}

HelperPicture* helper_picture(const fs::path& path, const FileVersion& version) {
    HelperPictures& pictures = helper_pictures();
    for (HelperPicture& picture : pictures.known) {
        if (picture.path == path.native() && picture.version == version && named_files_unchanged(picture.named)) {
            picture.used = ++pictures.clock;
            return &picture;
        }
    }
    return nullptr;
}

// The entry for this version, made when there is none. Another version of
// the file gives its entry and key over to it, so that the helper lets go of
// the older picture as it keeps the newer one.
HelperPicture& remember_helper_picture(const fs::path& path, const FileVersion& version,
                                      const std::vector<NamedFileVersion>& named) {
    if (HelperPicture* known = helper_picture(path, version)) return *known;
    HelperPictures& pictures = helper_pictures();
    for (HelperPicture& older : pictures.known) {
        if (older.path != path.native()) continue;
        older.version = version;
        older.named = named;
        older.failed = false;
        older.used = ++pictures.clock;
        return older;
    }
    if (pictures.known.size() >= kRememberedHelperPictures)
        pictures.known.erase(std::ranges::min_element(pictures.known, {}, &HelperPicture::used));
    pictures.known.push_back(HelperPicture{path.native(), version, named, pictures.next_key++, false, ++pictures.clock});
    return pictures.known.back();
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
            if (!draw_helper_program()) return probe_loaded(*library, file);
            const HelperDocument document{file.bytes, file.kind};
            const HelperAnswer answer = helper_probe(*library, document);
            if (answer.status != HelperStatus::Done) return std::nullopt;
            return VectorPictureInfo{answer.facts.width, answer.facts.height, answer.facts.total_frames,
                                     answer.facts.duration};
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
    return references_left_out_of(std::move(*bytes), path);
}

std::vector<LeftOutReference> references_left_out_of(std::string bytes, const fs::path& named) {
    return embed_references(std::move(bytes), vector_kind_of(named), folder_of(named), Embedding::JudgeOnly).left_out;
}

std::optional<std::string> vector_picture_refusal(const fs::path& path) {
    auto bytes = read_vector_bytes(path);
    if (!bytes) return std::nullopt;
    if (is_compressed(*bytes)) return std::string("it is compressed, and compressed pictures aren't read");
    if (!vector_file_of(std::move(*bytes), path)) return std::string("it isn't an SVG or Lottie picture that can be read");
    return std::nullopt;
}

std::string left_out_note(const std::string& picture, const LeftOutReference& reference) {
    return fmt::format("The picture \"{}\" refers to \"{}\", which is left out of it: {}.", picture, reference.name,
                       reference.reason);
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
    if (path.native().find('\0') != std::string::npos) return std::nullopt;
    auto opened = platform::open_user_file(path, static_cast<std::size_t>(kMaxVectorFileBytes));
    if (!opened) return std::nullopt;
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0) return std::nullopt;
    const FileVersion version = version_of(info);
    thorvg_init_engine();

    // A version of the picture loaded before is drawn as it is.
    enum class Found { NoEngine, Drawn, NotKept, Failed };
    const bool helped = draw_helper_program().has_value();
    std::optional<std::vector<std::uint8_t>> pixels;
    const auto found = engine_slot().with([&](const std::optional<ThorvgLibrary>& library) {
        if (!library) return Found::NoEngine;
        if (helped) {
            forget_other_engines(*library);
            HelperPicture* known = helper_picture(path, version);
            if (!known) return Found::NotKept;
            if (known->failed) return Found::Failed;
            HelperAnswer answer = helper_draw(*library, known->key, nullptr, width, height, frame);
            switch (answer.status) {
                case HelperStatus::Done: pixels = std::move(answer.pixels); return Found::Drawn;
                case HelperStatus::NotKept: return Found::NotKept;
                case HelperStatus::Refused: return Found::Drawn;
                case HelperStatus::Broke: break;
            }
            known->failed = true;
            return Found::Failed;
        }
        LoadedPicture* kept = kept_picture(path, version);
        if (!kept) return Found::NotKept;
        pixels = render_kept(*library, *kept, width, height, frame);
        return Found::Drawn;
    });
    if (!found || *found == Found::NoEngine || *found == Found::Failed) return std::nullopt;
    if (*found == Found::Drawn) return pixels;

    // Read, with what it names, before the engine's lock is taken again: a
    // slow disk holds up no one else.
    auto bytes = platform::read_opened_user_file(opened->get(), static_cast<std::size_t>(kMaxVectorFileBytes));
    if (!bytes) return std::nullopt;
    const auto file = vector_file_of(std::move(*bytes), path);
    if (!file) return std::nullopt;
    auto drawn = engine_slot().with(
        [&](const std::optional<ThorvgLibrary>& library) -> std::optional<std::vector<std::uint8_t>> {
            if (!library) return std::nullopt;
            if (!helped) return render_and_keep(*library, path, version, *file, width, height, frame);
            forget_other_engines(*library);
            HelperPicture& known = remember_helper_picture(path, version, file->named);
            const HelperDocument document{file->bytes, file->kind};
            HelperAnswer answer = helper_draw(*library, known.key, &document, width, height, frame);
            if (answer.status == HelperStatus::Done) return std::move(answer.pixels);
            // A picture that took the helper down is not tried again: each
            // try would cost the wait (or the crash) once more.
            if (answer.status == HelperStatus::Broke) known.failed = true;
            return std::nullopt;
        });
    if (!drawn) return std::nullopt;
    return std::move(*drawn);
}

namespace {

// How many sizes between a halved size that draws and the empty one above
// it are tried: each step halves the gap.
constexpr int kFallbackSteps = 2;

bool has_ink(const std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 0) return true;
    return false;
}

}  // namespace

std::optional<VectorFrame> render_vector_frame_or_smaller(const fs::path& path, std::uint32_t width,
                                                         std::uint32_t height, float frame) {
    std::optional<VectorFrame> first;
    for (std::uint32_t w = width, h = height;; w = std::max<std::uint32_t>(w / 2, 1), h = std::max<std::uint32_t>(h / 2, 1)) {
        auto pixels = render_vector_frame(path, w, h, frame);
        if (pixels && has_ink(*pixels)) {
            VectorFrame inked{w, h, std::move(*pixels)};
            // Below a size that came back empty: the sizes between are tried
            // too, so the picture loses as little of its sharpness as can be.
            if (w != width || h != height) {
                float low = 1.0f;
                float high = 2.0f;
                for (int step = 0; step < kFallbackSteps; ++step) {
                    const float middle = (low + high) / 2.0f;
                    const auto mw = std::min(width, static_cast<std::uint32_t>(static_cast<float>(w) * middle));
                    const auto mh = std::min(height, static_cast<std::uint32_t>(static_cast<float>(h) * middle));
                    auto larger = render_vector_frame(path, mw, mh, frame);
                    if (larger && has_ink(*larger)) {
                        inked = VectorFrame{mw, mh, std::move(*larger)};
                        low = middle;
                    } else {
                        high = middle;
                    }
                }
            }
            return inked;
        }
        if (pixels && !first) first = VectorFrame{w, h, std::move(*pixels)};
        // A frame blank at every size is a blank frame (an animation's
        // empty start), drawn as such at the size asked.
        if (std::max(w, h) <= kSmallestFallbackSide) break;
    }
    return first;
}

int serve_vector_draws(const fs::path& library_path) {
    limit_draw_helper();
    auto library = thorvg_load_library(library_path);
    if (!library) return 3;
    // The last answer's pixels, which the pipe may still refer to: let go
    // once the next request shows they have been read.
    HelperAnswer sent;
    while (auto request = read_helper_request(STDIN_FILENO)) {
        sent = {};
        HelperAnswer answer{HelperStatus::Refused};
        // Kept under its key: the asking process tells the versions apart.
        const fs::path key = std::to_string(request->key);
        const bool sized = side_in_range(request->width) && side_in_range(request->height);
        if (request->op == HelperOp::Probe && request->document) {
            const VectorFile file{std::move(*request->document), request->kind};
            if (const auto info = probe_loaded(*library, file)) {
                answer.status = HelperStatus::Done;
                answer.facts = HelperFacts{info->width, info->height, info->frames, info->duration};
            }
        } else if (request->op == HelperOp::Draw && sized && request->document) {
            const VectorFile file{std::move(*request->document), request->kind};
            auto pixels = render_and_keep(*library, key, FileVersion{}, file, request->width, request->height,
                                          request->frame);
            if (pixels) answer = HelperAnswer{HelperStatus::Done, {}, std::move(*pixels)};
        } else if (request->op == HelperOp::Draw && sized) {
            LoadedPicture* kept = kept_picture(key, FileVersion{});
            if (!kept) {
                answer.status = HelperStatus::NotKept;
            } else if (auto pixels = render_kept(*library, *kept, request->width, request->height, request->frame)) {
                answer = HelperAnswer{HelperStatus::Done, {}, std::move(*pixels)};
            }
        }
        if (!write_helper_answer(STDOUT_FILENO, answer)) break;
        sent = std::move(answer);
    }
    return 0;
}

}  // namespace ovrane::thorvg
