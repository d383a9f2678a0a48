#pragma once
// The vector engine: a ThorVG library opened at run time, checked and kept
// for the whole process. The program runs without one and can install one
// later (install.hpp); nothing here reports a message, every failure is an
// empty answer.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    // Major, minor and micro numbers joined by dots, e.g. "1.0.4": ThorVG's
    // version, or the version of ThorVG's interface that another library
    // implements.
    std::string version{};
    // Empty for ThorVG. A library that only speaks ThorVG's interface (our
    // own) gives its real name and version here, e.g. "ovrane-vector 0.0.45".
    std::string own_name{};
    // The file the library was loaded from.
    std::filesystem::path path{};
    capi::EngineInitFn engine_init = nullptr;
    capi::SwcanvasCreateFn swcanvas_create = nullptr;
    capi::SwcanvasSetTargetFn swcanvas_set_target = nullptr;
    capi::CanvasAddFn canvas_add = nullptr;
    capi::CanvasDrawFn canvas_draw = nullptr;
    capi::CanvasSyncFn canvas_sync = nullptr;
    capi::CanvasDestroyFn canvas_destroy = nullptr;
    capi::PictureNewFn picture_new = nullptr;
    capi::PictureLoadFn picture_load = nullptr;
    capi::PictureLoadDataFn picture_load_data = nullptr;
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
// Our own library with the same entry points, tried after every ThorVG:
// beside the program (the build folder), in an installed program's library
// folder, then in the data folder's "thorvg" folder, where a copy of the
// program that has none of the others still finds it.
inline constexpr const char* kOwnLibraryName = "libovrane-vector.so";
// Names a library explicitly; tried before everything else.
inline constexpr const char* kLibraryVariable = "STROV_THORVG";

// The data folder's "thorvg" folder (not created here).
std::filesystem::path thorvg_dir();

// The library paths to try, in order: $STROV_THORVG; each ThorVG name in the
// "thorvg" folder and then beside the running program; the bare names for
// the system's loader; our own library beside the program, in the installed
// layout's library folder relative to the program (../lib/ovrane), and in
// the "thorvg" folder.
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

// The loaded engine's version text (for our own library, the version of
// ThorVG's interface it implements).
std::optional<std::string> thorvg_version();
bool thorvg_available();

// What the loaded engine is, as reports and the installer give it: ThorVG's
// version text ("1.0.4"), or our own library's name and version
// ("ovrane-vector 0.0.45") rather than the ThorVG version it imitates.
std::optional<std::string> vector_engine_version();
// That text for people: "ThorVG 1.0.4" for a ThorVG version, any other text
// as it is.
std::string vector_engine_title(std::string_view engine_version);

// The loaded engine's file, when the engine is our own library.
std::optional<std::filesystem::path> loaded_own_library();

// The process-wide engine: a lock over the loaded library, if any. Made on
// first use and never destroyed (detached threads may still render while the
// process ends). Callers run thorvg_init_engine first.
using EngineSlot = platform::Guarded<std::optional<ThorvgLibrary>>;
EngineSlot& engine_slot();

}  // namespace ovrane::thorvg
