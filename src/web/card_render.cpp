#include "web/card_render.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "cards/document.hpp"
#include "foundation/base64.hpp"
#include "foundation/float_text.hpp"
#include "foundation/io_error.hpp"
#include "foundation/unicode.hpp"
#include "platform/fd.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"
#include "platform/stop_request.hpp"
#include "platform/temporaries.hpp"
#include "web/browser.hpp"
#include "web/devtools.hpp"
#include "web/engine.hpp"

namespace ovrane::web {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kMinPageWidth = 64;
constexpr std::uint32_t kMaxPageWidth = 4000;
constexpr double kMinPageHeight = 8.0;
constexpr double kMaxPageHeight = 4000.0;
constexpr double kDefaultPageHeight = 100.0;
// The page runtime reports at most this many seconds; a page that replaces
// its duration function gets no more frames than that either.
constexpr float kMaxCardSecs = 30.0f;
// Still cards are captured long after every entrance has finished.
constexpr float kStillCardTime = 60.0f;
constexpr std::chrono::milliseconds kLiveRenderDelay{350};
constexpr std::string_view kUnavailable = "The card engine is unavailable.";

struct RenderOutcome {
    Baked baked{};
    // False when the frames were already in the cache.
    bool rendered = false;
};

void remove_tree_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::uint32_t page_width_for(float width) {
    const double rounded = std::round(static_cast<double>(width));
    if (!(rounded >= kMinPageWidth)) return kMinPageWidth;  // NaN too
    if (rounded >= kMaxPageWidth) return kMaxPageWidth;
    return static_cast<std::uint32_t>(rounded);
}

std::uint32_t page_height_for(double h) {
    if (!(h >= kMinPageHeight)) h = kMinPageHeight;
    if (h > kMaxPageHeight) h = kMaxPageHeight;
    return static_cast<std::uint32_t>(std::ceil(h));
}

std::expected<void, std::string> write_bytes(const fs::path& path, std::string_view bytes) {
    auto file = platform::open_output(path);
    if (!file) return std::unexpected(fmt::format("{}: {}", foundation::utf8_lossy(path.string()), file.error()));
    if (auto written = platform::write_all(file->get(), bytes); !written)
        return std::unexpected(fmt::format("{}: {}", foundation::utf8_lossy(path.string()), written.error()));
    if (::close(file->release()) != 0 && errno != EINTR) return std::unexpected(foundation::path_error_text(path, errno));
    return {};
}

std::optional<std::array<std::uint32_t, 2>> png_file_size(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(24, '\0');
    if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return std::nullopt;
    return png_size(head);
}

const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

struct Capture {
    const std::string& document;
    std::uint32_t page_width = 0;
    float scale = 1.0f;
    bool animate = true;
    fs::path part{};
    fs::path dir{};
};

// Failures of the capture's own steps (files, pictures) may have been the
// browser's doing: a fresh one is worth trying.
std::unexpected<DevToolsError> capture_failed(std::string message) {
    return std::unexpected(DevToolsError{DevToolsFault::Browser, std::move(message)});
}

// Loads the document into the card page, measures it, captures every frame
// into the staging folder and publishes it.
std::expected<Baked, DevToolsError> capture_card(CardEngine& engine, const Capture& job) {
    auto measured = load_card_document(engine, job.document, job.page_width, job.scale);
    if (!measured) return std::unexpected(std::move(measured.error()));
    const auto page_height = static_cast<std::uint32_t>(measured->h);
    const std::uint32_t n = card_frame_count(job.animate, measured->secs);

    remove_tree_quietly(job.part);
    std::error_code made;
    fs::create_directories(job.part, made);
    if (made) return capture_failed(foundation::path_error_text(job.part, made));

    for (std::uint32_t i = 0; i < n; ++i) {
        // Work asked to stop ends between two frames; the staging folder
        // goes with the failed step.
        if (platform::stop_requested())
            return std::unexpected(DevToolsError{DevToolsFault::CardScript, std::string(platform::kStoppedText)});
        const float t = n == 1 ? kStillCardTime : static_cast<float>(i) / kCardFps;
        auto png = capture_card_page(engine, t);
        if (!png) return std::unexpected(std::move(png.error()));
        if (auto written = write_bytes(job.part / card_frame_name(i), *png); !written)
            return capture_failed(written.error());
    }

    Baked baked;
    baked.w = static_cast<float>(job.page_width);
    baked.h = static_cast<float>(page_height);
    baked.px = png_file_size(job.part / card_frame_name(0)).value_or(std::array{job.page_width, page_height});
    baked.frames = n == 1 ? 0 : n;
    baked.fps = kCardFps;
    baked.secs = n == 1 ? 0.0f : std::min(measured->secs, kMaxCardSecs);
    if (auto written = write_bytes(job.part / "meta.json", write_baked_json(baked)); !written)
        return capture_failed(written.error());
    auto published = publish_card_frames(job.part, job.dir, baked);
    if (!published) return capture_failed(std::move(published.error()));
    return *published;
}

void start_reaper_once() {
    if (card_reaper_started.exchange(true)) return;
    try {
        std::thread(run_card_engine_reaper).detach();
    } catch (const std::system_error&) {
        // Renders go on without it; the next browser start tries again.
        card_reaper_started.store(false);
    }
}

float card_scale(const model::Card& card) { return card.animate ? kAnimatedCardScale : kStillCardScale; }

// Runs `step` on the engine in the slot, starting one when there is none.
// A step that fails may leave the browser unusable: it is shut down, and when
// the browser was at fault the step runs once more on a fresh one. `undo`
// clears what a failed step left behind.
template <class T, class Step, class Undo>
std::expected<T, std::string> run_on_engine(std::optional<CardEngine>& slot, Step&& step, Undo&& undo) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Work asked to stop while it waited for the slot does nothing more,
        // and above all starts no browser.
        if (platform::stop_requested()) return std::unexpected(std::string(platform::kStoppedText));
        if (!slot) {
            auto started = CardEngine::start();
            if (!started) return std::unexpected(std::move(started.error()));
            slot.emplace(std::move(*started));
            start_reaper_once();
        }
        std::expected<T, DevToolsError> done = step(*slot);
        if (done) {
            slot->last_use = std::chrono::steady_clock::now();
            return std::move(*done);
        }
        undo();
        CardEngine engine = std::move(*slot);
        slot.reset();
        CardEngine::shutdown(std::move(engine));
        if (attempt == 0 && done.error().fault == DevToolsFault::Browser) continue;
        return std::unexpected(std::move(done.error().message));
    }
    return std::unexpected(std::string(kUnavailable));  // not reached
}

// Steps that need the browser, run while holding the engine slot.
std::expected<RenderOutcome, std::string> render_in_slot(std::optional<CardEngine>& slot, const CardRequest& request,
                                                         const std::string& document) {
    // Another thread or process may have finished this card while this one
    // waited for the slot.
    if (std::optional<Baked> cached = read_card_cache(request.key)) return RenderOutcome{*cached, false};

    const fs::path dir = card_cache_path(request.key);
    const Capture job{document, page_width_for(request.width), card_scale(request.card), request.card.animate,
                      // A folder of this render's own, named as every staged
                      // output is, so that another process or thread rendering
                      // the same card never writes into or clears it.
                      platform::staged_temporary(dir), dir};
    auto captured = run_on_engine<Baked>(
        slot, [&](CardEngine& engine) { return capture_card(engine, job); }, [&] { remove_tree_quietly(job.part); });
    if (!captured) return std::unexpected(std::move(captured.error()));
    return RenderOutcome{*captured, true};
}

}  // namespace

std::expected<CardPageMeasure, DevToolsError> load_card_document(CardEngine& engine, const std::string& document,
                                                                 std::uint32_t page_width, float scale) {
    if (auto set = engine.call("Emulation.setDeviceMetricsOverride", device_metrics_params(page_width, 1, scale), true);
        !set)
        return std::unexpected(std::move(set.error()));
    if (auto blank = engine.call("Page.navigate", {{"url", "about:blank"}}, true); !blank)
        return std::unexpected(std::move(blank.error()));
    auto tree = engine.call("Page.getFrameTree", json::object(), true);
    if (!tree) return std::unexpected(std::move(tree.error()));
    const json* frame_tree = member(*tree, "frameTree");
    const json* frame = frame_tree ? member(*frame_tree, "frame") : nullptr;
    const json* frame_id = frame ? member(*frame, "id") : nullptr;
    if (!frame_id || !frame_id->is_string()) return capture_failed("No frame");

    if (auto loaded = engine.call("Page.setDocumentContent",
                                  {{"frameId", frame_id->get<std::string>()}, {"html", document}}, true);
        !loaded)
        return std::unexpected(std::move(loaded.error()));

    auto ready = engine.evaluate(cards::CARD_READY_SCRIPT, true);
    if (!ready) return std::unexpected(std::move(ready.error()));
    CardPageMeasure measure;
    if (const json* value = member(*ready, "h"); value && value->is_number()) measure.h = value->get<double>();
    if (const json* value = member(*ready, "secs"); value && value->is_number())
        measure.secs = static_cast<float>(value->get<double>());

    const std::uint32_t page_height = page_height_for(measure.h);
    measure.h = page_height;
    if (auto set = engine.call("Emulation.setDeviceMetricsOverride",
                               device_metrics_params(page_width, page_height, scale), true);
        !set)
        return std::unexpected(std::move(set.error()));
    return measure;
}

std::expected<std::string, DevToolsError> capture_card_page(CardEngine& engine, float t) {
    if (auto seek = engine.evaluate("strov.__seek(" + foundation::plain_text(t) + ")", false); !seek)
        return std::unexpected(std::move(seek.error()));
    const json screenshot = {{"format", "png"}, {"optimizeForSpeed", true}};
    auto shot = engine.call("Page.captureScreenshot", screenshot, true);
    if (!shot) return std::unexpected(std::move(shot.error()));
    const json* data = member(*shot, "data");
    if (!data || !data->is_string()) return capture_failed("No picture");
    auto png = foundation::base64_decode(data->get_ref<const std::string&>());
    if (!png) return capture_failed(std::move(png.error()));
    return std::move(*png);
}

std::optional<std::array<std::uint32_t, 2>> png_size(std::string_view bytes) {
    constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || !bytes.starts_with(kSignature) || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    auto big_endian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::array{big_endian(16), big_endian(20)};
}

std::expected<Baked, std::string> publish_card_frames(const fs::path& part, const fs::path& dir, const Baked& baked) {
    std::error_code error;
    fs::rename(part, dir, error);
    if (!error) return baked;
    std::error_code exists_error;
    if (!fs::exists(fs::symlink_status(dir, exists_error)))
        return std::unexpected(foundation::path_error_text(dir, error));
    if (std::optional<Baked> existing = read_cache_entry(dir)) {
        remove_tree_quietly(part);
        return *existing;
    }
    remove_tree_quietly(dir);
    error.clear();
    fs::rename(part, dir, error);
    if (!error) return baked;
    // Someone else may have published in the meantime.
    if (std::optional<Baked> existing = read_cache_entry(dir)) {
        remove_tree_quietly(part);
        return *existing;
    }
    return std::unexpected(foundation::path_error_text(dir, error));
}

std::uint32_t card_frame_count(bool animate, float secs) {
    if (!animate || !(secs > 0.05f)) return 1;
    const float held = std::min(secs, kMaxCardSecs);
    return static_cast<std::uint32_t>(std::ceil(held * kCardFps)) + 1;
}

std::expected<Baked, std::string> render_card_frames(const CardRequest& request) {
    if (std::optional<Baked> cached = read_card_cache(request.key)) {
        set_card_state(request.key, Ready{*cached});
        return *cached;
    }
    set_card_state(request.key, Rendering{});

    const std::string document = cards::build_card_document(request.card, request.width, request.color);

    std::expected<RenderOutcome, std::string> outcome = std::unexpected(std::string(kUnavailable));
    auto locked = CARD_ENGINE.with(
        [&](std::optional<CardEngine>& slot) { return render_in_slot(slot, request, document); });
    if (locked) outcome = std::move(*locked);

    if (!outcome) {
        // A render that was stopped says nothing about the card: the key is
        // forgotten, so that whoever shows it next asks for it again.
        if (platform::stop_requested())
            CARD_STORE.with([&](CardStore& store) { store.states.erase(request.key); });
        else
            set_card_state(request.key, Failed{outcome.error()});
        return std::unexpected(std::move(outcome.error()));
    }
    set_card_state(request.key, Ready{outcome->baked});
    if (outcome->rendered) prune_card_cache();
    return outcome->baked;
}

std::expected<float, std::string> measure_card_height(const CardRequest& request) {
    if (std::optional<Baked> cached = read_card_cache(request.key)) return cached->h;
    const std::string document = cards::build_card_document(request.card, request.width, request.color);
    std::expected<float, std::string> height = std::unexpected(std::string(kUnavailable));
    auto locked = CARD_ENGINE.with([&](std::optional<CardEngine>& slot) {
        // Loaded exactly as a render loads it before its first capture.
        return run_on_engine<float>(
            slot,
            [&](CardEngine& engine) -> std::expected<float, DevToolsError> {
                auto measured = load_card_document(engine, document, page_width_for(request.width),
                                                   card_scale(request.card));
                if (!measured) return std::unexpected(std::move(measured.error()));
                return static_cast<float>(measured->h);
            },
            [] {});
    });
    if (locked) height = std::move(*locked);
    return height;
}

std::expected<fs::path, std::string> save_card_png(const CardRequest& request, bool has_time, float t,
                                                   const fs::path& target) {
    auto baked = render_card_frames(request);
    if (!baked) return std::unexpected(std::move(baked.error()));

    std::uint32_t index = 0;
    if (baked->frames > 0) {
        const std::uint32_t last = baked->frames - 1;
        index = last;
        if (has_time) {
            const float at = std::floor(t * baked->fps);
            index = !(at > 0.0f) ? 0 : at >= static_cast<float>(last) ? last : static_cast<std::uint32_t>(at);
        }
    }

    std::error_code ignored;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ignored);
    auto bytes = platform::read_file(card_frame_path(request.key, index));
    if (!bytes) return std::unexpected("Couldn't save the picture: " + bytes.error());
    // Written under a temporary name beside the file a link leads to, and
    // renamed over it only when whole and only when the call wasn't stopped
    // meanwhile: once renamed, the picture is done.
    const fs::path destination = platform::follow_symlinks(target);
    const fs::path staged = platform::staged_temporary(destination);
    platform::Fd file(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) return std::unexpected("Couldn't save the picture: " + platform::os_error_text(errno));
    auto fail = [&](std::string error) -> std::expected<fs::path, std::string> {
        file.reset();
        ::unlink(staged.c_str());
        return std::unexpected(std::move(error));
    };
    if (auto written = platform::write_all(file.get(), *bytes); !written)
        return fail("Couldn't save the picture: " + written.error());
    if (::close(file.release()) != 0) return fail("Couldn't save the picture: " + platform::os_error_text(errno));
    if (!platform::begin_last_step()) return fail(std::string(platform::kStoppedText));
    if (::rename(staged.c_str(), destination.c_str()) != 0)
        return fail("Couldn't save the picture: " + platform::os_error_text(errno));
    return target;
}

void close_card_engine() {
    CARD_ENGINE.with([](std::optional<CardEngine>& slot) {
        if (!slot) return;
        CardEngine engine = std::move(*slot);
        slot.reset();
        CardEngine::shutdown(std::move(engine));
    });
}

bool card_engine_available() { return find_browser().has_value(); }

void run_card_render_thread(CardRequest request, std::function<void()> request_repaint) {
    std::this_thread::sleep_for(kLiveRenderDelay);  // resumes after signals on its own
    bool wanted = false;
    CARD_STORE.with([&](CardStore& store) {
        auto it = store.pending_renders.find(request.element_id);
        wanted = it != store.pending_renders.end() && it->second == request.key;
        // Forgotten, so that the key is asked for again when next needed.
        if (!wanted) store.states.erase(request.key);
    });
    if (!wanted) return;
    (void)render_card_frames(request);  // the outcome lands in the store
    if (request_repaint) request_repaint();
}

bool reap_idle_card_engine(std::chrono::seconds limit) {
    bool closed = false;
    CARD_ENGINE.try_with([&](std::optional<CardEngine>& slot) {
        if (!slot) return;
        const auto now = std::chrono::steady_clock::now();
        if (slot->last_use > now) return;
        if (std::chrono::duration_cast<std::chrono::seconds>(now - slot->last_use) <= limit) return;
        CardEngine engine = std::move(*slot);
        slot.reset();
        CardEngine::shutdown(std::move(engine));
        closed = true;
    });
    return closed;
}

void run_card_engine_reaper_with(const ReaperTiming& timing) {
    for (;;) {
        std::this_thread::sleep_for(timing.tick);  // resumes after signals on its own
        if (!timing.keep_running()) return;
        reap_idle_card_engine(timing.idle_limit());
    }
}

void run_card_engine_reaper() {
    run_card_engine_reaper_with(ReaperTiming{});
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));  // the program's reaper never stops
}

}  // namespace ovrane::web
