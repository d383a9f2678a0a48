// ThorVG's C entry points, the ones the program's vector engine uses, with
// ThorVG's types and object rules: an animation owns its picture; a canvas
// holds a reference to each paint added to it and lets go of them when it is
// destroyed; a paint is freed when its last holder lets go. Drawing happens
// in tvg_canvas_draw; tvg_canvas_sync has nothing left to wait for.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "thorvg/capi.hpp"
#include "vector_lib/document.hpp"
#include "vector_lib/pixels.hpp"

namespace capi = ovrane::thorvg::capi;
using ovrane::vector_lib::Document;

// The objects behind ThorVG's opaque handles.
struct ovrane::thorvg::capi::Paint {
    // Counts the canvas entries and the animation holding this paint. A picture from
    // tvg_picture_new starts at 0, and only in that state does tvg_paint_rel free it.
    unsigned holders = 0;
    Document document{};
    // While false, the document's natural size is used for drawing and for tvg_picture_get_size.
    // Loading another document does not reset it, so a size once set carries over.
    bool sized = false;
    float width = 0.0f;  // the size set by tvg_picture_set_size
    float height = 0.0f;
    float frame = 0.0f;
};

struct ovrane::thorvg::capi::Animation {
    // Backed by one count in the picture's `holders`, so the picture outlives the animation while
    // a canvas still holds it.
    capi::Paint* picture = nullptr;
};

struct ovrane::thorvg::capi::Canvas {
    // The caller's buffer, never freed here. It must stay valid for as long as the canvas is
    // drawn; null means that no target has been set yet.
    std::uint32_t* target = nullptr;
    // Distance between the starts of two rows, in words rather than bytes; at least `width`.
    std::uint32_t stride = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    capi::Colorspace colorspace = capi::Abgr8888;
    // Drawn in this order, so a later paint covers an earlier one. Each entry stands for one count
    // in the paint's `holders`; a paint added twice is listed and counted twice.
    std::vector<capi::Paint*> paints{};
};

namespace {

constexpr std::uint32_t kVersionMajor = 1;
constexpr std::uint32_t kVersionMinor = 0;
constexpr std::uint32_t kVersionMicro = 0;
constexpr const char* kVersionText = "1.0.0";
// What this library is: the version above is that of the ThorVG interface it
// implements, not its own.
constexpr const char* kOwnName = "ovrane-vector " OVRANE_VECTOR_VERSION;

// Gives back one hold. For a picture held by its animation and one canvas, destroying the canvas
// takes the count from 2 to 1, and deleting the animation takes it to 0 and frees the picture. The
// test for 0 comes first because the unsigned count would otherwise wrap around.
void let_go(capi::Paint* paint) {
    if (paint->holders > 0 && --paint->holders == 0) delete paint;
}

// Takes an int because a C caller can pass a number outside the enum. The range test relies on the
// colour spaces having consecutive values from Abgr8888 to Argb8888S.
bool is_colorspace(int value) { return value >= capi::Abgr8888 && value <= capi::Argb8888S; }

// Gives 0 for an SVG and for an empty picture, which the callers read as "not an animation".
std::size_t total_frames(const Document& document) {
    if (const auto* lottie = std::get_if<ovrane::vector_lib::LottieDocument>(&document)) return lottie->total_frames;
    return 0;
}

// Composes everything in a buffer of its own and writes the target only in the last loop, so an
// exception thrown while drawing leaves the target as it was.
void draw_canvas(capi::Canvas& canvas, bool clear) {
    // The cast comes before the multiplication because 65536 x 65536 would wrap to 0 in 32 bits.
    const std::size_t count = static_cast<std::size_t>(canvas.width) * canvas.height;
    std::vector<std::uint32_t> work(count, 0);
    // Without clearing, the paints go over what the target already shows, so its pixels are first
    // brought into the working layout. Rows of `work` lie `width` words apart, those of the target
    // `stride` words.
    if (!clear) {
        for (std::uint32_t y = 0; y < canvas.height; ++y) {
            for (std::uint32_t x = 0; x < canvas.width; ++x) {
                work[static_cast<std::size_t>(y) * canvas.width + x] = ovrane::vector_lib::from_target(
                    canvas.target[static_cast<std::size_t>(y) * canvas.stride + x], canvas.colorspace);
            }
        }
    }
    for (const capi::Paint* paint : canvas.paints) {
        const auto size = ovrane::vector_lib::natural_size(paint->document);
        // A picture with no natural size, such as one with nothing loaded, is skipped and the
        // others are still drawn.
        if (!size) continue;
        const double width = paint->sized ? paint->width : size->width;
        const double height = paint->sized ? paint->height : size->height;
        ovrane::vector_lib::draw_document(paint->document, paint->frame, width, height, work.data(), canvas.width,
                                          canvas.height);
    }
    // Only the first `width` words of each target row are written: with a width of 100 and a
    // stride of 128, the last 28 words keep their contents.
    for (std::uint32_t y = 0; y < canvas.height; ++y)
        ovrane::vector_lib::to_target_row(work.data() + static_cast<std::size_t>(y) * canvas.width,
                                          canvas.target + static_cast<std::size_t>(y) * canvas.stride, canvas.width,
                                          canvas.colorspace);
}

}  // namespace

// C linkage keeps the names unmangled so that they can be looked up by name, and default
// visibility exports them even from a build that hides its symbols.
#define OVRANE_VECTOR_API extern "C" __attribute__((visibility("default")))

// Each out pointer may be null when the caller does not want that value.
OVRANE_VECTOR_API capi::Result tvg_engine_version(std::uint32_t* major, std::uint32_t* minor, std::uint32_t* micro,
                                                  const char** version) {
    if (major) *major = kVersionMajor;
    if (minor) *minor = kVersionMinor;
    if (micro) *micro = kVersionMicro;
    if (version) *version = kVersionText;
    return capi::Success;
}

OVRANE_VECTOR_API const char* ovrane_vector_name() { return kOwnName; }

OVRANE_VECTOR_API capi::Result tvg_engine_init(unsigned /*threads*/) { return capi::Success; }

// Returns null when memory runs out, since no exception may cross the C interface. The new canvas
// has no target and can't be drawn until tvg_swcanvas_set_target succeeds.
OVRANE_VECTOR_API capi::Canvas* tvg_swcanvas_create(capi::EngineOption /*option*/) {
    return new (std::nothrow) capi::Canvas();
}

OVRANE_VECTOR_API capi::Result tvg_swcanvas_set_target(capi::Canvas* canvas, std::uint32_t* buffer,
                                                       std::uint32_t stride, std::uint32_t width,
                                                       std::uint32_t height, capi::Colorspace colorspace) {
    // Everything is checked before anything is stored, so a refused call leaves the previous
    // target in place.
    if (!canvas || !buffer || width == 0 || height == 0 || stride < width || !is_colorspace(colorspace))
        return capi::InvalidArgument;
    canvas->target = buffer;
    canvas->stride = stride;
    canvas->width = width;
    canvas->height = height;
    canvas->colorspace = colorspace;
    return capi::Success;
}

OVRANE_VECTOR_API capi::Result tvg_canvas_add(capi::Canvas* canvas, capi::Paint* paint) {
    if (!canvas || !paint) return capi::InvalidArgument;
    // The entry is added before the hold is counted: if push_back throws, the count still matches
    // the lists, and tvg_paint_rel can free the paint.
    try {
        canvas->paints.push_back(paint);
    } catch (...) {
        return capi::FailedAllocation;
    }
    ++paint->holders;
    return capi::Success;
}

OVRANE_VECTOR_API capi::Result tvg_canvas_draw(capi::Canvas* canvas, bool clear) {
    if (!canvas) return capi::InvalidArgument;
    if (!canvas->target) return capi::InsufficientCondition;
    // Exceptions are turned into results here because they must not reach a C caller.
    try {
        draw_canvas(*canvas, clear);
    } catch (const std::bad_alloc&) {
        return capi::FailedAllocation;
    } catch (...) {
        return capi::Unknown;
    }
    return capi::Success;
}

OVRANE_VECTOR_API capi::Result tvg_canvas_sync(capi::Canvas* canvas) {
    return canvas ? capi::Success : capi::InvalidArgument;
}

OVRANE_VECTOR_API capi::Result tvg_canvas_destroy(capi::Canvas* canvas) {
    if (!canvas) return capi::InvalidArgument;
    for (capi::Paint* paint : canvas->paints) let_go(paint);
    delete canvas;
    return capi::Success;
}

// Nobody holds the new picture yet: the caller either adds it to a canvas, which then takes care
// of freeing it, or frees it with tvg_paint_rel.
OVRANE_VECTOR_API capi::Paint* tvg_picture_new() { return new (std::nothrow) capi::Paint(); }

namespace {

// Puts what `load` parsed into the picture, at its first frame; a document
// that can't be had leaves the picture as it was.
template <class Load>
capi::Result load_picture(capi::Paint& picture, Load load) {
    try {
        auto loaded = load();
        // The error is looked at before the picture is touched. Missing becomes InvalidArgument
        // and any other error NotSupported.
        if (auto* error = std::get_if<ovrane::vector_lib::LoadError>(&loaded))
            return *error == ovrane::vector_lib::LoadError::Missing ? capi::InvalidArgument : capi::NotSupported;
        picture.document = std::move(std::get<Document>(loaded));
        // A frame left from the previous document could lie past the end of the new one.
        picture.frame = 0.0f;
    } catch (const std::bad_alloc&) {
        return capi::FailedAllocation;
    } catch (...) {
        return capi::Unknown;
    }
    return capi::Success;
}

}  // namespace

OVRANE_VECTOR_API capi::Result tvg_picture_load(capi::Paint* picture, const char* path) {
    if (!picture || !path) return capi::InvalidArgument;
    return load_picture(*picture, [&] { return ovrane::vector_lib::load_document(path); });
}

OVRANE_VECTOR_API capi::Result tvg_picture_load_data(capi::Paint* picture, const char* data, std::uint32_t size,
                                                     const char* mimetype, const char* /*resource_path*/,
                                                     bool /*copy*/) {
    // The document is parsed here, so the bytes are never kept: copied or
    // not. Nothing it names is looked for, in the resource folder or
    // elsewhere: the caller embeds what it wants drawn.
    if (!picture || !data || size == 0) return capi::InvalidArgument;
    // A null type is passed on as an empty one, which makes the loader go by the first character.
    return load_picture(*picture, [&] {
        return ovrane::vector_lib::load_document_data(std::string_view(data, size), mimetype ? mimetype : "");
    });
}

// Text is drawn by librsvg with the fonts fontconfig finds, the program's
// built-in ones among them (Debian's fonts-dejavu-core): a font given by
// name is one it can draw with already.
OVRANE_VECTOR_API capi::Result tvg_font_load_data(const char* name, const char* data, std::uint32_t size,
                                                  const char* /*mimetype*/, bool /*copy*/) {
    if (!name || !data || size == 0) return capi::InvalidArgument;
    return capi::Success;
}

// May be called before a document is loaded; the size takes effect at the next draw.
OVRANE_VECTOR_API capi::Result tvg_picture_set_size(capi::Paint* picture, float width, float height) {
    if (!picture) return capi::InvalidArgument;
    picture->sized = true;
    picture->width = width;
    picture->height = height;
    return capi::Success;
}

// Needs a loaded document even when a size was set, because the natural size is asked for first.
// Either out pointer may be null.
OVRANE_VECTOR_API capi::Result tvg_picture_get_size(const capi::Paint* picture, float* width, float* height) {
    if (!picture) return capi::InvalidArgument;
    const auto size = ovrane::vector_lib::natural_size(picture->document);
    if (!size) return capi::InsufficientCondition;
    if (width) *width = picture->sized ? picture->width : static_cast<float>(size->width);
    if (height) *height = picture->sized ? picture->height : static_cast<float>(size->height);
    return capi::Success;
}

OVRANE_VECTOR_API capi::Animation* tvg_animation_new() {
    auto* animation = new (std::nothrow) capi::Animation();
    if (!animation) return nullptr;
    animation->picture = new (std::nothrow) capi::Paint();
    // The half-made animation is freed, so the caller gets either both objects or null.
    if (!animation->picture) {
        delete animation;
        return nullptr;
    }
    // This is the animation's own hold. It keeps the picture alive when a canvas showing it is
    // destroyed, and makes tvg_paint_rel refuse to free it.
    animation->picture->holders = 1;
    return animation;
}

// The picture is lent, not handed over: the caller loads into it and adds it to a canvas, but the
// animation keeps its hold.
OVRANE_VECTOR_API capi::Paint* tvg_animation_get_picture(capi::Animation* animation) {
    return animation ? animation->picture : nullptr;
}

OVRANE_VECTOR_API capi::Result tvg_animation_set_frame(capi::Animation* animation, float frame) {
    if (!animation) return capi::InvalidArgument;
    const std::size_t total = total_frames(animation->picture->document);
    // Besides turning away an SVG or an empty picture, this keeps `total - 1` below from wrapping
    // around.
    if (total == 0) return capi::InsufficientCondition;
    // std::clamp would let a NaN through, as every comparison with it is false.
    if (!std::isfinite(frame)) return capi::InvalidArgument;
    // With 60 frames, 75 becomes 59 and -3 becomes 0; a fraction such as 12.5 is kept.
    animation->picture->frame = std::clamp(frame, 0.0f, static_cast<float>(total - 1));
    return capi::Success;
}

OVRANE_VECTOR_API capi::Result tvg_animation_get_total_frame(capi::Animation* animation, float* total) {
    if (!animation || !total) return capi::InvalidArgument;
    *total = static_cast<float>(total_frames(animation->picture->document));
    return capi::Success;
}

OVRANE_VECTOR_API capi::Result tvg_animation_get_duration(capi::Animation* animation, float* seconds) {
    if (!animation || !seconds) return capi::InvalidArgument;
    *seconds = 0.0f;
    // 90 frames at 30 frames a second last 3 seconds. An SVG, an empty picture or a rate of 0
    // reports 0 seconds and still succeeds.
    if (const auto* lottie = std::get_if<ovrane::vector_lib::LottieDocument>(&animation->picture->document)) {
        if (lottie->frame_rate > 0.0)
            *seconds = static_cast<float>(static_cast<double>(lottie->total_frames) / lottie->frame_rate);
    }
    return capi::Success;
}

OVRANE_VECTOR_API capi::Result tvg_animation_del(capi::Animation* animation) {
    if (!animation) return capi::InvalidArgument;
    let_go(animation->picture);
    delete animation;
    return capi::Success;
}

// Frees only a picture that nobody holds. A held one is refused, since its canvas or animation
// still points to it and will let go of it later.
OVRANE_VECTOR_API capi::Result tvg_paint_rel(capi::Paint* paint) {
    if (!paint) return capi::InvalidArgument;
    if (paint->holders > 0) return capi::InsufficientCondition;
    delete paint;
    return capi::Success;
}

// The definitions above must have exactly the types the loader calls them by.
static_assert(std::is_same_v<decltype(&tvg_engine_version), capi::EngineVersionFn>);
static_assert(std::is_same_v<decltype(&tvg_engine_init), capi::EngineInitFn>);
static_assert(std::is_same_v<decltype(&tvg_swcanvas_create), capi::SwcanvasCreateFn>);
static_assert(std::is_same_v<decltype(&tvg_swcanvas_set_target), capi::SwcanvasSetTargetFn>);
static_assert(std::is_same_v<decltype(&tvg_canvas_add), capi::CanvasAddFn>);
static_assert(std::is_same_v<decltype(&tvg_canvas_draw), capi::CanvasDrawFn>);
static_assert(std::is_same_v<decltype(&tvg_canvas_sync), capi::CanvasSyncFn>);
static_assert(std::is_same_v<decltype(&tvg_canvas_destroy), capi::CanvasDestroyFn>);
static_assert(std::is_same_v<decltype(&tvg_picture_new), capi::PictureNewFn>);
static_assert(std::is_same_v<decltype(&tvg_picture_load), capi::PictureLoadFn>);
static_assert(std::is_same_v<decltype(&tvg_picture_load_data), capi::PictureLoadDataFn>);
static_assert(std::is_same_v<decltype(&tvg_font_load_data), capi::FontLoadDataFn>);
static_assert(std::is_same_v<decltype(&tvg_picture_set_size), capi::PictureSetSizeFn>);
static_assert(std::is_same_v<decltype(&tvg_picture_get_size), capi::PictureGetSizeFn>);
static_assert(std::is_same_v<decltype(&tvg_animation_new), capi::AnimationNewFn>);
static_assert(std::is_same_v<decltype(&tvg_animation_get_picture), capi::AnimationGetPictureFn>);
static_assert(std::is_same_v<decltype(&tvg_animation_set_frame), capi::AnimationSetFrameFn>);
static_assert(std::is_same_v<decltype(&tvg_animation_get_total_frame), capi::AnimationGetTotalFrameFn>);
static_assert(std::is_same_v<decltype(&tvg_animation_get_duration), capi::AnimationGetDurationFn>);
static_assert(std::is_same_v<decltype(&tvg_animation_del), capi::AnimationDelFn>);
static_assert(std::is_same_v<decltype(&tvg_paint_rel), capi::PaintRelFn>);
static_assert(std::is_same_v<decltype(&ovrane_vector_name), capi::OwnNameFn>);
