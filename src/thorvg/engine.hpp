#pragma once
// The vector engine: a ThorVG library opened at run time, checked and kept
// for the whole process. The program runs without one and can install one
// later (install.hpp); nothing here reports a message, every failure is an
// empty answer.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/guarded.hpp"
#include "thorvg/capi.hpp"

namespace ovrane::thorvg {

// Closes a library handle (dlclose).
struct LibraryCloser {
    void operator()(void* handle) const noexcept;
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// One loaded and initialised library. Move-only; dropping it closes the
// library.
struct ThorvgLibrary {
    // Major, minor and micro numbers joined by dots, e.g. "1.0.4".
    std::string version{};
    capi::EngineInitFn engine_init = nullptr;
    capi::SwcanvasCreateFn swcanvas_create = nullptr;
    capi::SwcanvasSetTargetFn swcanvas_set_target = nullptr;
    capi::CanvasAddFn canvas_add = nullptr;
    capi::CanvasDrawFn canvas_draw = nullptr;
    capi::CanvasSyncFn canvas_sync = nullptr;
    capi::CanvasDestroyFn canvas_destroy = nullptr;
    capi::PictureNewFn picture_new = nullptr;
    capi::PictureLoadFn picture_load = nullptr;
    capi::PictureSetSizeFn picture_set_size = nullptr;
    capi::PictureGetSizeFn picture_get_size = nullptr;
    capi::AnimationNewFn animation_new = nullptr;
    capi::AnimationGetPictureFn animation_get_picture = nullptr;
    capi::AnimationSetFrameFn animation_set_frame = nullptr;
    capi::AnimationGetTotalFrameFn animation_get_total_frame = nullptr;
    capi::AnimationGetDurationFn animation_get_duration = nullptr;
    capi::AnimationDelFn animation_del = nullptr;
    capi::PaintRelFn paint_rel = nullptr;
    LibraryHandle handle{};
};

// File names a ThorVG library goes by, in the order they are tried.
inline constexpr const char* kLibraryNames[] = {"libthorvg-1.so", "libthorvg.so.1", "libthorvg.so"};
// Our own library with the same entry points, built beside the program and
// tried after every ThorVG.
inline constexpr const char* kOwnLibraryName = "libovrane-vector.so";
// Names a library explicitly; tried before everything else.
inline constexpr const char* kLibraryVariable = "STROV_THORVG";

// The data folder's "thorvg" folder (not created here).
std::filesystem::path thorvg_dir();

// The library paths to try, in order: $STROV_THORVG; each ThorVG name in the
// "thorvg" folder and then beside the running program; the bare names for
// the system's loader; our own library beside the program.
std::vector<std::filesystem::path> thorvg_candidates();

// Opens and checks one library: version 1 or later, every entry point
// present, initialised without worker threads. Nothing when it is not usable.
std::optional<ThorvgLibrary> thorvg_load_library(const std::filesystem::path& path);

// Runs once per process, from the first operation that needs the engine:
// keeps the first candidate that loads, or leaves the engine empty.
void thorvg_init_engine();

// Tries the candidates again when the engine is empty (after an install).
// True when an engine is loaded afterwards.
bool thorvg_reload();

// The loaded engine's version text.
std::optional<std::string> thorvg_version();
bool thorvg_available();

// The process-wide engine: a lock over the loaded library, if any. Made on
// first use and never destroyed (detached threads may still render while the
// process ends). Callers run thorvg_init_engine first.
using EngineSlot = platform::Guarded<std::optional<ThorvgLibrary>>;
EngineSlot& engine_slot();

}  // namespace ovrane::thorvg
