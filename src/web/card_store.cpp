/*
 * Turns a card, its width and its colour into a key, and uses that key both for the in-memory
 * state table and for the folder holding the rendered frames on disk. A state lookup tries the
 * table first and falls back to the folder's record, storing a hit as Ready. Pruning reads the
 * same table in the other direction: entries held as Ready are spared while older folders go. The
 * table is reached through one lock, while the disk functions themselves take none.
 */
#include "web/card_store.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <sys/stat.h>

#include "foundation/data_dir.hpp"
#include "model/project_file.hpp"
#include "platform/fnv1a.hpp"
#include "platform/fs.hpp"
#include "web/baked_form.hpp"
#include "web/browser.hpp"

namespace ovrane::web {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kKeyPrefix = "web:";
// Bumped whenever the rendering of a card changes, so old frames are not reused.
constexpr std::uint32_t kCardFormat = 9;

// Rounded half away from zero, saturating at the ends of the range; NaN is 0.
std::int64_t rounded_width(float width) {
    // A NaN or out-of-range value must not reach the cast below, where converting it to an integer
    // is undefined.
    if (std::isnan(width)) return 0;
    // Widths that round alike share a key: 319.6 and 320.4 both give 320, and 320.5 gives 321.
    const double rounded = std::round(static_cast<double>(width));
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (rounded >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Accepts a key with or without its prefix, so a bare hash passes through unchanged.
std::string_view key_hex(std::string_view key) {
    while (key.starts_with(kKeyPrefix)) key.remove_prefix(kKeyPrefix.size());
    return key;
}

}  // namespace

platform::Guarded<CardStore>& CardStoreSlot::get() const {
    // The local static makes the first call safe from several threads at once, and the object is
    // leaked so that threads still running at exit can use it.
    static auto* store = new platform::Guarded<CardStore>();
    return *store;
}

std::string card_cache_key(const model::Card& card, float width, model::Rgb color) {
    // The card's JSON, the colour's three bytes, then the width and the
    // format number, each little-endian.
    std::string bytes = model::write_card_json(card);
    bytes += {static_cast<char>(color.r), static_cast<char>(color.g), static_cast<char>(color.b)};
    const auto whole = static_cast<std::uint64_t>(rounded_width(width));
    // Shifting fixes the byte order whatever the machine: a width of 320 (0x140) appends 0x40,
    // 0x01 and six zeros.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(whole >> (8 * i)));
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(kCardFormat >> (8 * i)));
    return fmt::format("{}{:016x}", kKeyPrefix, platform::fnv1a_64(bytes));
}

std::optional<CardRequest> make_card_request(std::uint64_t element_id, const model::Kind& kind, model::Rgb color) {
    const auto* web = std::get_if<model::WebKind>(&kind);
    if (!web) return std::nullopt;
    CardRequest request;
    request.key = card_cache_key(web->card, web->w, color);
    request.card = web->card;
    request.element_id = element_id;
    // The width stays unrounded here, although the key was made from the rounded one.
    request.width = web->w;
    request.color = color;
    return request;
}

std::optional<CardState> card_state(const std::string& key) {
    // The disk is read under the lock, so no other thread can set a state between the failed
    // lookup and the store of Ready.
    auto answer = CARD_STORE.with([&](CardStore& store) -> std::optional<CardState> {
        if (auto it = store.states.find(key); it != store.states.end()) return it->second;
        std::optional<Baked> cached = read_card_cache(key);
        if (!cached) return std::nullopt;
        CardState ready = Ready{*cached};
        store.states[key] = ready;
        return ready;
    });
    // The outer optional is empty when the lock could not be used, the inner one when the key is
    // unknown; both become nothing.
    return answer ? std::move(*answer) : std::nullopt;
}

void set_card_state(const std::string& key, CardState state) {
    CARD_STORE.with([&](CardStore& store) { store.states[key] = std::move(state); });
}

void reset_card_engine_state() {
    // Done before the store's lock is taken, so the two locks are never held together.
    FOUND_BROWSER.reset();
    CARD_STORE.with([](CardStore& store) {
        std::erase_if(store.states, [](const auto& entry) { return std::holds_alternative<Failed>(entry.second); });
    });
}

fs::path card_cache_dir() { return foundation::app_data_dir() / "web" / "cache"; }

fs::path card_cache_path(std::string_view key) { return card_cache_dir() / std::string(key_hex(key)); }

// Four digits are a minimum: 12 gives "f0012.png" and 10000 gives "f10000.png".
std::string card_frame_name(std::uint32_t index) { return fmt::format("f{:04}.png", index); }

fs::path card_frame_path(std::string_view key, std::uint32_t index) {
    return card_cache_path(key) / card_frame_name(index);
}

std::string write_baked_json(const Baked& baked) {
    model::JsonWriter w;
    model::write_record(w, baked);
    return std::move(w.out);
}

std::expected<Baked, model::ReadError> parse_baked_json(std::string_view text) {
    return model::JsonReader::parse_whole<Baked>(text, model::read_record<Baked>);
}

std::optional<Baked> read_cache_entry(const fs::path& folder) {
    auto text = platform::read_file(folder / "meta.json");
    if (!text) return std::nullopt;
    auto baked = parse_baked_json(*text);
    if (!baked) return std::nullopt;
    std::error_code ec;
    // Only the first frame is checked, and a file system error counts as a miss.
    if (!fs::exists(folder / card_frame_name(0), ec)) return std::nullopt;
    return *baked;
}

std::optional<Baked> read_card_cache(std::string_view key) {
    const fs::path folder = card_cache_path(key);
    std::optional<Baked> baked = read_cache_entry(folder);
    if (baked) {
        std::error_code ignored;
        fs::last_write_time(folder, fs::file_time_type::clock::now(), ignored);
    }
    return baked;
}

std::optional<std::vector<CacheEntry>> list_cache_entries(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    if (error) return std::nullopt;
    std::vector<CacheEntry> entries;
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) break;
        const fs::path path = listing->path();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        // Nanoseconds are kept so that entries written within the same second still sort by age.
        const auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) +
                                 std::chrono::nanoseconds(info.st_mtim.tv_nsec);
        const auto as_system = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
        entries.emplace_back(
            std::chrono::time_point_cast<fs::file_time_type::duration>(fs::file_time_type::clock::from_sys(as_system)),
            path);
    }
    return entries;
}

void prune_cache_folder(const fs::path& folder, std::size_t limit, const std::set<std::string>& keep) {
    std::optional<std::vector<CacheEntry>> entries = list_cache_entries(folder);
    if (!entries || entries->size() <= limit) return;
    // With 303 entries and a limit of 300, three must go. The early return above keeps this
    // unsigned subtraction from wrapping.
    std::size_t excess = entries->size() - limit;
    std::sort(entries->begin(), entries->end());  // by time, then by path
    for (const auto& [time, path] : *entries) {
        if (excess == 0) break;
        // A kept entry does not lower the excess, so the next oldest is tried instead, and the
        // folder stays above the limit when too few others exist.
        if (keep.contains(path.filename().string())) continue;
        std::error_code ignored;
        fs::remove_all(path, ignored);
        // Counted even when the removal failed, so a stubborn entry does not cost a newer one its
        // place.
        --excess;
    }
}

void prune_card_cache() {
    // Entries this process has handed out as ready stay: an export that just
    // looked a card up must still find its frames when it draws them.
    std::set<std::string> keep;
    // Names are copied out without the prefix to match the folder names, and the lock is released
    // before any deletion starts.
    CARD_STORE.with([&](const CardStore& store) {
        for (const auto& [key, state] : store.states)
            if (std::holds_alternative<Ready>(state)) keep.insert(std::string(key_hex(key)));
    });
    prune_cache_folder(card_cache_dir(), kCardCacheLimit, keep);
}

}  // namespace ovrane::web
