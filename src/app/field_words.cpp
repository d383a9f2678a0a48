/*
 * Turns a stored field path into panel words through two constant tables, one for an item's fields
 * and one for the video's settings. Both public functions share one search, which falls back to
 * the path's own words when no row covers it. Nothing is kept between calls.
 */
#include "app/field_words.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace ovrane::app {

namespace {

using Words = std::pair<std::string_view, std::string_view>;

// Stored path (or its leading part, for records whose fields the panels
// show as one control) to the panel's label. The longest match wins.
constexpr std::array ITEM_FIELDS{
    Words{"kind", "content"},
    Words{"kind.text", "text"},
    Words{"kind.size", "letter size"},
    Words{"kind.font", "font"},
    Words{"kind.name", "drawing"},
    Words{"kind.path", "file"},
    Words{"kind.w", "size"},
    Words{"kind.h", "size"},
    Words{"kind.frames", "animation"},
    Words{"kind.fps", "animation"},
    Words{"kind.card", "card"},
    Words{"kind.card.template", "card design"},
    Words{"kind.card.animate", "card's Animate"},
    Words{"kind.card.font", "card's font"},
    Words{"kind.card.fields", "card's words"},
    Words{"pos", "position"},
    Words{"scale", "size"},
    Words{"color", "ink"},
    Words{"fill", "fill"},
    Words{"reveal", "entrance"},
    Words{"draw_secs", "entrance time"},
    Words{"pause_secs", "pause after"},
    Words{"move_secs", "camera move"},
    Words{"camera", "camera view"},
    Words{"emphasis", "emphasis"},
    Words{"exit", "exit"},
    Words{"exit_angle", "exit angle"},
    Words{"narration", "voice"},
    Words{"narration.text", "words to speak"},
    Words{"narration.offset", "voice start"},
    Words{"rotation", "rotation"},
    Words{"anchor", "anchor"},
};

// No key here has a dot, so a path below a setting takes the words of its part before the first
// dot.
constexpr std::array SETTINGS{
    Words{"format", "file format"},
    Words{"title", "title"},
    Words{"click_to_advance", "wait for a click after each item"},
    Words{"background", "board"},
    Words{"hand", "pen tip"},
    Words{"skin", "skin"},
    Words{"music", "music"},
    Words{"music_volume", "music volume"},
    Words{"zoom_out_at_end", "zoom out to show everything"},
    Words{"end_hold_secs", "hold the last view for"},
    Words{"voice_pacing", "voice pacing"},
    Words{"camera_style", "camera"},
    Words{"camera_drift", "slow push-in"},
    Words{"captions", "captions"},
    Words{"sfx", "sound effects"},
    Words{"sfx_volume", "sound effects volume"},
    Words{"hand_look", "drawing hand"},
    Words{"sleeve", "sleeve"},
    Words{"left_handed", "left-handed"},
    Words{"hand_shadow", "hand shadow"},
    Words{"hand_photo", "photo hand"},
    Words{"hand_asset", "gallery hand"},
    Words{"hand_size", "hand size"},
    Words{"texture", "texture"},
    Words{"vignette", "vignette"},
    Words{"shape", "video shape"},
    Words{"motion", "motion"},
    Words{"punch_in", "punch in"},
    Words{"caption_style", "caption style"},
    Words{"music_bpm", "music tempo"},
    Words{"beat_sync", "move items onto the beat"},
};

// Scans the whole table and keeps the longest covering key, so a general row may stand before or
// after its more specific ones.
template <std::size_t N>
std::string words_for(const std::array<Words, N>& table, std::string_view path) {
    std::string_view best_words;
    std::size_t best = 0;
    for (const auto& [key, words] : table) {
        // The dot must follow the key directly: "hand" covers "hand.x" but not "hand_size", which
        // has its own row.
        const bool covers = path == key || (path.starts_with(key) && path.size() > key.size() && path[key.size()] == '.');
        // For "kind.card.font" the best length goes from 4 ("kind") to 9 ("kind.card") to 14,
        // which gives "card's font".
        if (covers && key.size() > best) {
            best = key.size();
            best_words = words;
        }
    }
    // Zero means that no key covered the path, since every key has at least one character.
    if (best > 0) return std::string(best_words);
    std::string spaced(path);
    // A path without a row still reads as words: "some_field.x" becomes "some field x".
    std::ranges::replace(spaced, '_', ' ');
    std::ranges::replace(spaced, '.', ' ');
    return spaced;
}

}  // namespace

// Different paths may share words: "kind.w", "kind.h" and "scale" all give "size".
std::string item_field_words(std::string_view path) { return words_for(ITEM_FIELDS, path); }

// An item's path isn't refused here: "kind.text" has no row among the settings and comes back as
// "kind text".
std::string setting_words(std::string_view path) { return words_for(SETTINGS, path); }

}  // namespace ovrane::app
