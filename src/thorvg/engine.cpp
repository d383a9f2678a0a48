#include "thorvg/engine.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include <dlfcn.h>
#include <fmt/core.h>
#include <link.h>

#include "foundation/data_dir.hpp"
#include "foundation/unicode.hpp"

namespace ovrane::thorvg {
namespace fs = std::filesystem;

void LibraryCloser::operator()(void* handle) const noexcept {
    if (handle) ::dlclose(handle);
}

namespace {

// Looks one entry point up by name into `out`; false when it is missing.
template <class Fn>
bool resolve(void* handle, const char* name, Fn& out) {
    void* symbol = ::dlsym(handle, name);
    if (!symbol) return false;
    out = reinterpret_cast<Fn>(symbol);
    return true;
}

// The folder of the running program, when it can be found.
std::optional<fs::path> executable_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

// The name and version a library that imitates ThorVG gives itself; empty
// for ThorVG, which has no such entry, and for an answer that is not a short
// UTF-8 text.
std::string own_name_of(void* handle) {
    capi::OwnNameFn own_name = nullptr;
    if (!resolve(handle, capi::kOwnNameEntry, own_name)) return {};
    const char* text = own_name();
    if (!text) return {};
    constexpr std::size_t kLongest = 200;
    const std::size_t length = ::strnlen(text, kLongest + 1);
    if (length > kLongest) return {};
    std::string name(text, length);
    return foundation::is_valid_utf8(name) ? name : std::string();
}

// The file the loader actually opened: a bare name is looked up on the
// loader's own search path.
fs::path opened_file(void* handle, const fs::path& asked) {
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) return map->l_name;
    return asked;
}

std::optional<ThorvgLibrary> first_loadable() {
    for (const fs::path& candidate : thorvg_candidates()) {
        if (auto library = thorvg_load_library(candidate)) return library;
    }
    return std::nullopt;
}

// What the loaded library is, for reports.
struct EngineFacts {
    std::string version{};
    std::string own_name{};
    fs::path path{};
};

struct Engine {
    EngineSlot slot;
    std::once_flag setup;
    // Kept beside the slot, under a lock of its own: a render holds the slot
    // for as long as it takes, and a health report must not wait for it.
    platform::Guarded<std::optional<EngineFacts>> facts;
};

Engine& engine() {
    static Engine* const instance = new Engine();
    return *instance;
}

}  // namespace

fs::path thorvg_dir() { return foundation::app_data_dir() / "thorvg"; }

std::vector<fs::path> thorvg_candidates() {
    std::vector<fs::path> candidates;
    if (const char* named = std::getenv(kLibraryVariable); named && foundation::is_valid_utf8(named))
        candidates.emplace_back(named);
    const fs::path data = thorvg_dir();
    const std::optional<fs::path> beside = executable_dir();
    for (const char* name : kLibraryNames) {
        candidates.push_back(data / name);
        if (beside) candidates.push_back(*beside / name);
    }
    for (const char* name : kLibraryNames) candidates.emplace_back(name);
    if (beside) {
        candidates.push_back(*beside / kOwnLibraryName);
        candidates.push_back((*beside / OVRANE_VECTOR_FROM_PROGRAM / kOwnLibraryName).lexically_normal());
    }
    candidates.push_back(data / kOwnLibraryName);
    return candidates;
}

std::optional<ThorvgLibrary> thorvg_load_library(const fs::path& path) {
    // Lazy binding, local symbols: the library's names stay out of the
    // program's global scope. Every early return below closes it again.
    LibraryHandle handle(::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL));
    if (!handle) return std::nullopt;

    capi::EngineVersionFn engine_version = nullptr;
    if (!resolve(handle.get(), "tvg_engine_version", engine_version)) return std::nullopt;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t micro = 0;
    const char* text = nullptr;
    (void)engine_version(&major, &minor, &micro, &text);
    // The 0.x series has a different interface under the same names.
    if (major == 0) return std::nullopt;

    ThorvgLibrary library;
    library.version = fmt::format("{}.{}.{}", major, minor, micro);
    void* h = handle.get();
    const bool complete = resolve(h, "tvg_engine_init", library.engine_init) &&
                          resolve(h, "tvg_swcanvas_create", library.swcanvas_create) &&
                          resolve(h, "tvg_swcanvas_set_target", library.swcanvas_set_target) &&
                          resolve(h, "tvg_canvas_add", library.canvas_add) &&
                          resolve(h, "tvg_canvas_draw", library.canvas_draw) &&
                          resolve(h, "tvg_canvas_sync", library.canvas_sync) &&
                          resolve(h, "tvg_canvas_destroy", library.canvas_destroy) &&
                          resolve(h, "tvg_picture_new", library.picture_new) &&
                          resolve(h, "tvg_picture_load", library.picture_load) &&
                          resolve(h, "tvg_picture_load_data", library.picture_load_data) &&
                          resolve(h, "tvg_picture_set_size", library.picture_set_size) &&
                          resolve(h, "tvg_picture_get_size", library.picture_get_size) &&
                          resolve(h, "tvg_animation_new", library.animation_new) &&
                          resolve(h, "tvg_animation_get_picture", library.animation_get_picture) &&
                          resolve(h, "tvg_animation_set_frame", library.animation_set_frame) &&
                          resolve(h, "tvg_animation_get_total_frame", library.animation_get_total_frame) &&
                          resolve(h, "tvg_animation_get_duration", library.animation_get_duration) &&
                          resolve(h, "tvg_animation_del", library.animation_del) &&
                          resolve(h, "tvg_paint_rel", library.paint_rel);
    if (!complete) return std::nullopt;
    // No worker threads: the engine's lock already lets one thread in at a time.
    if (library.engine_init(0) != capi::Success) return std::nullopt;
    library.own_name = own_name_of(h);
    library.path = opened_file(h, path);
    library.handle = std::move(handle);
    return library;
}

EngineSlot& engine_slot() { return engine().slot; }

namespace {

// Loads the first library that loads when the slot is empty, and notes
// what it is; called under the slot's lock.
bool fill_slot(Engine& e, std::optional<ThorvgLibrary>& library) {
    if (library) return true;
    library = first_loadable();
    if (!library) return false;
    e.facts.with([&](std::optional<EngineFacts>& facts) {
        facts = EngineFacts{library->version, library->own_name, library->path};
    });
    return true;
}

// The facts of the loaded engine, without waiting for a render; none once
// a failed holder broke the engine's lock (it is used no more).
std::optional<EngineFacts> engine_facts() {
    thorvg_init_engine();
    if (engine().slot.is_broken()) return std::nullopt;
    auto facts = engine().facts.with([](const std::optional<EngineFacts>& known) { return known; });
    if (!facts) return std::nullopt;
    return *facts;
}

}  // namespace

void thorvg_init_engine() {
    Engine& e = engine();
    std::call_once(e.setup, [&e] { e.slot.with([&e](std::optional<ThorvgLibrary>& library) { fill_slot(e, library); }); });
}

bool thorvg_reload() {
    thorvg_init_engine();
    Engine& e = engine();
    return e.slot.with([&e](std::optional<ThorvgLibrary>& library) { return fill_slot(e, library); }).value_or(false);
}

std::optional<std::string> thorvg_version() {
    auto facts = engine_facts();
    if (!facts) return std::nullopt;
    return facts->version;
}

bool thorvg_available() { return thorvg_version().has_value(); }

std::optional<std::string> vector_engine_version() {
    auto facts = engine_facts();
    if (!facts) return std::nullopt;
    return facts->own_name.empty() ? facts->version : facts->own_name;
}

std::string vector_engine_title(std::string_view engine_version) {
    const bool numbers = !engine_version.empty() && std::all_of(engine_version.begin(), engine_version.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
    return numbers ? fmt::format("ThorVG {}", engine_version) : std::string(engine_version);
}

std::optional<fs::path> loaded_own_library() {
    auto facts = engine_facts();
    if (!facts || facts->own_name.empty()) return std::nullopt;
    return facts->path;
}

}  // namespace ovrane::thorvg
