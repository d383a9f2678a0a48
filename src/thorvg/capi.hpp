#pragma once
// The part of ThorVG's C interface (version 1) that the program uses: opaque
// handles, result codes, option and colour-space values, and the type of each
// entry point. The program never links against ThorVG; the loader resolves
// these by name, and our own vector library defines them with the same types.
#include <cstdint>

namespace ovrane::thorvg::capi {

// Opaque objects behind the handles. ThorVG leaves them incomplete; our own
// library completes them.
struct Canvas;
struct Paint;
struct Animation;

// Every call that can fail answers one of these; 0 is success.
enum Result : int {
    Success = 0,
    InvalidArgument = 1,
    InsufficientCondition = 2,
    FailedAllocation = 3,
    MemoryCorruption = 4,
    NotSupported = 5,
    Unknown = 255,
};

// Options of a software canvas.
enum EngineOption : int {
    OptionNone = 0,
    OptionDefault = 1,
};

// Pixel layouts of a canvas target, as 32-bit words. ABGR puts R in the low
// byte (memory order R, G, B, A on little-endian machines), ARGB puts B there.
// The plain forms hold premultiplied alpha, the "S" forms straight alpha.
enum Colorspace : int {
    Abgr8888 = 0,
    Argb8888 = 1,
    Abgr8888S = 2,
    Argb8888S = 3,
};

// The entry points, in the order the loader resolves them.
using EngineVersionFn = Result (*)(std::uint32_t* major, std::uint32_t* minor, std::uint32_t* micro,
                                   const char** version);
using EngineInitFn = Result (*)(unsigned threads);
using SwcanvasCreateFn = Canvas* (*)(EngineOption option);
using SwcanvasSetTargetFn = Result (*)(Canvas* canvas, std::uint32_t* buffer, std::uint32_t stride, std::uint32_t width,
                                       std::uint32_t height, Colorspace colorspace);
using CanvasAddFn = Result (*)(Canvas* canvas, Paint* paint);
using CanvasDrawFn = Result (*)(Canvas* canvas, bool clear);
using CanvasSyncFn = Result (*)(Canvas* canvas);
using CanvasDestroyFn = Result (*)(Canvas* canvas);
using PictureNewFn = Paint* (*)();
using PictureLoadFn = Result (*)(Paint* picture, const char* path);
// The file's bytes instead of its path: "svg" or "lot" as the kind, the
// file's folder for what it refers to, `copy` true for the engine to keep
// its own copy.
using PictureLoadDataFn = Result (*)(Paint* picture, const char* data, std::uint32_t size, const char* mimetype,
                                     const char* resource_path, bool copy);
using PictureSetSizeFn = Result (*)(Paint* picture, float width, float height);
using PictureGetSizeFn = Result (*)(const Paint* picture, float* width, float* height);
using AnimationNewFn = Animation* (*)();
using AnimationGetPictureFn = Paint* (*)(Animation* animation);
using AnimationSetFrameFn = Result (*)(Animation* animation, float frame);
using AnimationGetTotalFrameFn = Result (*)(Animation* animation, float* total);
using AnimationGetDurationFn = Result (*)(Animation* animation, float* seconds);
using AnimationDelFn = Result (*)(Animation* animation);
using PaintRelFn = Result (*)(Paint* paint);

// Not among the entry points every engine must have: a font's bytes given to
// the engine under a family name, which its text then draws with ("ttf" as
// the kind; `copy` false for bytes that outlive the engine). A ThorVG built
// without its font loader answers NotSupported.
inline constexpr const char* kFontLoadDataEntry = "tvg_font_load_data";
using FontLoadDataFn = Result (*)(const char* name, const char* data, std::uint32_t size, const char* mimetype,
                                  bool copy);

// Not ThorVG's: a library that only speaks ThorVG's interface (our own) says
// here what it really is, its name and version ("ovrane-vector 0.0.45"), so
// that reports never pass it off as ThorVG. ThorVG itself has no such entry.
inline constexpr const char* kOwnNameEntry = "ovrane_vector_name";
using OwnNameFn = const char* (*)();

}  // namespace ovrane::thorvg::capi
