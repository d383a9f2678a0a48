// What the card engine knows about cards: the request that names one
// rendering of one card, the process-wide table of card states, and the disk
// cache of rendered frames with its "meta.json" record.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "model/element.hpp"
#include "model/json_reader.hpp"
#include "platform/guarded.hpp"

namespace ovrane::web {

// One rendering of one card: everything that decides its frames, plus the
// element that asked (which is not part of the key).
struct CardRequest {
    // "web:" and the 16 lower-case hexadecimal digits of the cache hash.
    std::string key{};
    model::Card card{};
    std::uint64_t element_id = 0;
    // Board units of the card, which are also the page's CSS pixels.
    float width = 0.0f;
    model::Rgb color{};
    bool operator==(const CardRequest&) const = default;
};

// The record kept as "meta.json" beside a card's frames.
struct Baked {
    float w = 0.0f;                       // page width in CSS pixels
    float h = 0.0f;                       // page height in CSS pixels
    std::array<std::uint32_t, 2> px{0, 0};  // pixel size of the frame pictures
    std::uint32_t frames = 0;             // animation frames; 0 for a still card
    float fps = 25.0f;
    float secs = 0.0f;                    // animation length; 0 for a still card
    bool operator==(const Baked&) const = default;
};

// The state of one card key.
struct Rendering {
    bool operator==(const Rendering&) const = default;
};
struct Ready {
    Baked baked{};
    bool operator==(const Ready&) const = default;
};
struct Failed {
    std::string message{};
    bool operator==(const Failed&) const = default;
};
using CardState = std::variant<Rendering, Ready, Failed>;

// The frames an element showed last, kept on screen while its new key renders.
struct LastReady {
    std::string key{};
    Baked baked{};
    bool operator==(const LastReady&) const = default;
};

struct CardStore {
    std::unordered_map<std::string, CardState> states{};
    // element id -> the key that element wants now
    std::unordered_map<std::uint64_t, std::string> pending_renders{};
    std::unordered_map<std::uint64_t, LastReady> last_ready{};
};

// The process-wide card store: one lock over its three maps, created on first
// use and never destroyed. Never held together with CARD_ENGINE or
// FOUND_BROWSER, and never while a render runs.
struct CardStoreSlot {
    platform::Guarded<CardStore>& get() const;
    template <class F>
    auto with(F&& f) const {
        return get().with(std::forward<F>(f));
    }
};
inline constexpr CardStoreSlot CARD_STORE{};

// How long the browser may stay unused before the idle reaper closes it.
inline constexpr std::uint64_t kCardEngineIdleSecs = 180;
inline constexpr std::uint64_t kServiceCardEngineIdleSecs = 900;
inline std::atomic<std::uint64_t> CARD_ENGINE_IDLE_SECS{kCardEngineIdleSecs};

// The cache holds at most this many entries after a render.
inline constexpr std::size_t kCardCacheLimit = 300;

// --- Keys ---

// The cache key of a card drawn `width` board units wide in `color`: 64-bit
// FNV-1a over the card's compact JSON, the three colour bytes, the width
// rounded to a whole number as 8 little-endian bytes, and the format number 8.
std::string card_cache_key(const model::Card& card, float width, model::Rgb color);

// The request for an element; nothing unless the element shows a card.
std::optional<CardRequest> make_card_request(std::uint64_t element_id, const model::Kind& kind, model::Rgb color);

// --- States ---

// The stored state of a key; without one, a present cache entry on disk is
// remembered and answered as Ready. Nothing otherwise (also on a broken lock).
std::optional<CardState> card_state(const std::string& key);

void set_card_state(const std::string& key, CardState state);

// Forgets the browser found so far and every Failed state, so that both are
// looked for again (after a browser was installed).
void reset_card_engine_state();

// --- The disk cache ---

// web/cache in the data folder, and one key's folder in it (the key without
// its "web:" prefix). These create nothing themselves.
std::filesystem::path card_cache_dir();
std::filesystem::path card_cache_path(std::string_view key);
// "f0000.png", "f0001.png", ... inside the key's folder.
std::string card_frame_name(std::uint32_t index);
std::filesystem::path card_frame_path(std::string_view key, std::uint32_t index);

// "meta.json": compact, keys in declared order.
std::string write_baked_json(const Baked& baked);
std::expected<Baked, model::ReadError> parse_baked_json(std::string_view text);

// The record of a present entry in `folder` ("meta.json" reads and
// "f0000.png" exists), else nothing.
std::optional<Baked> read_cache_entry(const std::filesystem::path& folder);

// The record of the key's present cache entry, else nothing. A hit also
// renews the entry's modification time, so that another process pruning the
// cache sees it as just used.
std::optional<Baked> read_card_cache(std::string_view key);

// The entries of a folder with their own modification times (links not
// followed), in directory order; entries whose time cannot be read are left
// out. Nothing when the folder cannot be listed.
using CacheEntry = std::pair<std::filesystem::file_time_type, std::filesystem::path>;
std::optional<std::vector<CacheEntry>> list_cache_entries(const std::filesystem::path& folder);

// Removes the oldest entries of `folder` (equal times by path) until at most
// `limit` remain, passing over those named in `keep`. Does nothing when the
// folder cannot be listed; removal errors are ignored.
void prune_cache_folder(const std::filesystem::path& folder, std::size_t limit, const std::set<std::string>& keep);

// Prunes card_cache_dir() to kCardCacheLimit, keeping every entry whose key
// this process holds as Ready.
void prune_card_cache();

}  // namespace ovrane::web
