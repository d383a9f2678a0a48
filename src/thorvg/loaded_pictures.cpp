#include "thorvg/loaded_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "thorvg/engine_fonts.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;

namespace {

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

}  // namespace

bool named_files_unchanged(const std::vector<NamedFileVersion>& files) {
    return std::ranges::all_of(files, [](const NamedFileVersion& named) {
        return version_at(named.path) == named.version;
    });
}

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

bool has_kept_picture(const fs::path& path, const FileVersion& version) {
    return kept_picture(path, version) != nullptr;
}

std::optional<std::vector<std::uint8_t>> render_kept_picture(const ThorvgLibrary& library, const fs::path& path,
                                                             const FileVersion& version, std::uint32_t width,
                                                             std::uint32_t height, float frame) {
    LoadedPicture* kept = kept_picture(path, version);
    if (!kept) return std::nullopt;
    return render_kept(library, *kept, width, height, frame);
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

}  // namespace ovrane::thorvg
