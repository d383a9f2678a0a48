// Cost of rendering a 4-second animated card with the headless browser (how
// many frames per second the capture reaches), and of looking a rendered card
// up again: from disk as a fresh process does, and from the card store.
//
//   bench_cards [lookups]
//
// Runs in a data folder of its own (a temporary folder, removed at the end),
// with the browser that the program would find.
#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"

using namespace ovrane;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

web::CardRequest html_request(const std::string& html, bool animate) {
    model::WebKind kind;
    kind.card.template_key = "html";
    kind.card.fields["html"] = html;
    kind.card.animate = animate;
    kind.w = 1000.0f;
    return *web::make_card_request(1, kind, {34, 34, 40});
}

}  // namespace

int main(int argc, char** argv) {
    const int lookups = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    std::string folder = (std::filesystem::temp_directory_path() / "ovrane-bench-cards-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        fmt::print(stderr, "Couldn't make a temporary folder.\n");
        return 1;
    }
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    auto clean_up = [&] {
        web::close_card_engine();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    };

    auto browser = web::find_browser();
    if (!browser) {
        fmt::print(stderr, "No browser for cards on this computer.\n");
        clean_up();
        return 1;
    }
    fmt::print("browser: {}\n", browser->string());

    // A still card first: starts the browser, so the animated render below
    // measures the capture alone.
    auto started = Clock::now();
    auto still = web::render_card_frames(html_request("<h1>Warming up</h1>", false));
    if (!still) {
        fmt::print(stderr, "{}\n", still.error());
        clean_up();
        return 1;
    }
    fmt::print("browser start and one still card: {:.3f} s\n", seconds_since(started));

    const web::CardRequest animated = html_request(
        "<h1 class=\"a\" style=\"--dur:4s\">Four seconds</h1>"
        "<p class=\"a\" style=\"--anim:fade;--dur:3s;--d:1s\">of entrance, captured 25 times a second</p>",
        true);
    started = Clock::now();
    auto baked = web::render_card_frames(animated);
    const double render_secs = seconds_since(started);
    if (!baked) {
        fmt::print(stderr, "{}\n", baked.error());
        clean_up();
        return 1;
    }
    fmt::print("4-second animated card: {} frames of {}x{} px in {:.3f} s = {:.1f} frames per second\n",
               baked->frames, baked->px[0], baked->px[1], render_secs, baked->frames / render_secs);

    started = Clock::now();
    for (int i = 0; i < lookups; ++i) {
        if (!web::read_card_cache(animated.key)) {
            fmt::print(stderr, "The cache entry went missing.\n");
            clean_up();
            return 1;
        }
    }
    fmt::print("cached lookup from disk: {:.1f} us each ({} lookups)\n", seconds_since(started) * 1e6 / lookups,
               lookups);

    started = Clock::now();
    for (int i = 0; i < lookups; ++i) (void)web::card_state(animated.key);
    fmt::print("cached lookup in the card store: {:.3f} us each\n", seconds_since(started) * 1e6 / lookups);

    started = Clock::now();
    auto again = web::render_card_frames(animated);
    fmt::print("render call for a cached card: {:.1f} us\n", seconds_since(started) * 1e6);
    clean_up();
    return again ? 0 : 1;
}
