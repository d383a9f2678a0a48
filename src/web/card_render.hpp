// Rendering a card into the frame cache with the headless browser, saving one
// frame as a picture, and the two threads the card engine runs in any
// process: the live render thread and the idle reaper.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/card_store.hpp"
#include "web/devtools.hpp"

namespace ovrane::web {

// Frame rate of every captured card.
inline constexpr float kCardFps = 25.0f;
// Device scale of the captures: animated frame sets stay smaller.
inline constexpr float kAnimatedCardScale = 1.5f;
inline constexpr float kStillCardScale = 2.0f;

// Set by the first render that starts a browser, so one reaper runs per process.
inline std::atomic<bool> card_reaper_started{false};

// Renders the request into the cache (or finds it there) and records the
// outcome in the card store. Runs on the caller's thread; may take seconds.
std::expected<Baked, std::string> render_card_frames(const CardRequest& request);

// The height in page units that a render of the request measures (the
// page's height once loaded at the card's width and scale): the cached
// record's, else the page is loaded into the engine (started when needed) and
// measured without capturing any frame. Runs on the caller's thread.
std::expected<float, std::string> measure_card_height(const CardRequest& request);

// Renders the card if needed and copies one frame to `target`: frame
// floor(t x fps) (limited to the frames there are) when a time is given for an
// animated card, otherwise the finished look (the last frame). Answers the
// target path.
std::expected<std::filesystem::path, std::string> save_card_png(const CardRequest& request, bool has_time, float t,
                                                                const std::filesystem::path& target);

// Takes the running browser out of CARD_ENGINE, if any, and shuts it down
// (waiting for a render that is running).
void close_card_engine();

// Whether a browser for cards can be found.
bool card_engine_available();

// The body of a live render thread: waits 350 ms, then renders only if the
// element still wants this key (and asks for a repaint), else forgets the key.
void run_card_render_thread(CardRequest request, std::function<void()> request_repaint);

// One look of the idle reaper: when the engine slot is free and its browser
// has gone unused for more than `limit` whole seconds, the browser is taken
// out and shut down. Never waits for the slot. True when it closed one.
bool reap_idle_card_engine(std::chrono::seconds limit);

// The reaper's rhythm. The program's own values; tests shorten them.
struct ReaperTiming {
    std::chrono::milliseconds tick{15000};
    // The idle limit, asked for on every tick (it may change while running).
    std::function<std::chrono::seconds()> idle_limit = [] {
        return std::chrono::seconds(CARD_ENGINE_IDLE_SECS.load(std::memory_order_relaxed));
    };
    // Asked after every sleep; the reaper ends when it answers false.
    std::function<bool()> keep_running = [] { return true; };
};
void run_card_engine_reaper_with(const ReaperTiming& timing);

// The body of the idle reaper thread: every 15 seconds, reap_idle_card_engine
// with CARD_ENGINE_IDLE_SECS. Never returns.
[[noreturn]] void run_card_engine_reaper();

// What a card document reports about itself once loaded: its height in page
// units and the length of its animations.
struct CardPageMeasure {
    double h = 100.0;
    float secs = 0.0f;
};

// Loads `document` into the engine's card page at `page_width` and `scale`,
// waits for the page's readiness signal (fonts and pictures in), and sizes the
// page to the height it reports (held to the page limits). Answers the
// measure with the height as sized.
std::expected<CardPageMeasure, DevToolsError> load_card_document(CardEngine& engine, const std::string& document,
                                                                 std::uint32_t page_width, float scale);

// Seeks the loaded card page to `t` seconds and captures it: PNG bytes.
std::expected<std::string, DevToolsError> capture_card_page(CardEngine& engine, float t);

// Moves a finished staging folder `part` to the key's folder `dir` by one
// rename. When another render of the same card has published a complete
// entry first, that entry stays, `part` is removed and its record answered;
// an incomplete leftover in `dir` is replaced.
std::expected<Baked, std::string> publish_card_frames(const std::filesystem::path& part,
                                                      const std::filesystem::path& dir, const Baked& baked);

// Width and height of a PNG picture from its header.
std::optional<std::array<std::uint32_t, 2>> png_size(std::string_view bytes);

// The frame count for a measured animation length: 1 for a still card or one
// of 0.05 seconds or less (or NaN), otherwise ceil(secs x 25) + 1, with the
// length held to the 30 seconds the page runtime reports at most.
std::uint32_t card_frame_count(bool animate, float secs);

}  // namespace ovrane::web
