// Rendering cards with the real headless browser installed on this machine:
// frames in the cache, states in the store, the live render thread, the idle
// reaper and two processes rendering one card at once. Skipped where no
// browser is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

#include "model/card_templates.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/stop_request.hpp"
#include "web/browser.hpp"
#include "web/card_render.hpp"
#include "web/card_store.hpp"
#include "web/engine.hpp"
#include "web/web_test_support.hpp"

namespace ovrane::web {
namespace {

namespace fs = std::filesystem;
using testing::process_gone_within;
using testing::read_text;
using testing::ScopedEnv;
using namespace std::chrono_literals;

const model::Rgb kInk{34, 34, 40};

// Set to a folder to keep a copy of every card's finished look for a person
// to open.
constexpr const char* kPicturesEnv = "OVRANE_TEST_CARD_PICTURES";
// Set (by the two-process test) to the home folder a helper run renders in.
constexpr const char* kHelperHomeEnv = "OVRANE_TEST_CARD_HELPER_HOME";

CardRequest request_for(model::Card card, float width, std::uint64_t element_id = 1) {
    model::WebKind web;
    web.card = std::move(card);
    web.w = width;
    return *make_card_request(element_id, web, kInk);
}

model::Card html_card(std::string html, bool animate = true) {
    model::Card card;
    card.template_key = "html";
    card.fields["html"] = std::move(html);
    card.animate = animate;
    return card;
}

// A short entrance: one paragraph fading in over 0.3 seconds.
model::Card fading_card() {
    return html_card("<p class=\"a\" style=\"--anim:fade;--dur:.3s;font-size:40px\">Fading in</p>");
}

std::optional<pid_t> running_browser() {
    auto pid = CARD_ENGINE.with([](std::optional<CardEngine>& slot) -> std::optional<pid_t> {
        if (!slot) return std::nullopt;
        return slot->browser_process.id();
    });
    return pid ? *pid : std::nullopt;
}

// The browser left idle by rendering a small still card (none when that failed).
std::optional<pid_t> browser_after_a_still_card() {
    model::Card still = fading_card();
    still.animate = false;
    if (!render_card_frames(request_for(still, 400.0f))) return std::nullopt;
    return running_browser();
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

// The names a complete entry of `frames` pictures holds.
std::set<std::string> entry_names(std::uint32_t pictures) {
    std::set<std::string> names = {"meta.json"};
    for (std::uint32_t i = 0; i < pictures; ++i) names.insert(card_frame_name(i));
    return names;
}

// Checks a finished entry on disk against its record and the expected scale.
void expect_complete_entry(const std::string& key, const Baked& baked, float scale) {
    const fs::path folder = card_cache_path(key);
    EXPECT_EQ(names_in(folder), entry_names(std::max<std::uint32_t>(baked.frames, 1))) << key;
    EXPECT_EQ(parse_baked_json(read_text(folder / "meta.json")), baked);
    EXPECT_EQ(baked.fps, 25.0f);
    auto size = png_size(read_text(folder / "f0000.png"));
    ASSERT_TRUE(size) << key;
    EXPECT_EQ(*size, baked.px);
    EXPECT_NEAR(static_cast<double>(baked.px[0]), baked.w * scale, 1.0) << key;
    EXPECT_NEAR(static_cast<double>(baked.px[1]), baked.h * scale, 1.0) << key;
    if (baked.frames > 0) {
        auto last = png_size(read_text(card_frame_path(key, baked.frames - 1)));
        EXPECT_EQ(last, baked.px);
    }
    // Nothing is left of the render's staging folder.
    for (const std::string& name : names_in(card_cache_dir())) EXPECT_FALSE(name.ends_with(".part")) << name;
}

void keep_picture(const CardRequest& request, const std::string& name) {
    const char* folder = std::getenv(kPicturesEnv);
    if (!folder || !*folder) return;
    auto saved = save_card_png(request, false, 0.0f, fs::path(folder) / (name + ".png"));
    EXPECT_TRUE(saved) << saved.error();
}

class LiveCards : public ::testing::Test {
protected:
    void SetUp() override {
        FOUND_BROWSER.reset();
        if (!find_browser()) GTEST_SKIP() << "no Chromium-family browser installed";
        CARD_STORE.with([](CardStore& store) { store = CardStore{}; });
        std::error_code ignored;
        fs::remove_all(card_cache_dir(), ignored);
    }
    void TearDown() override {
        close_card_engine();
        FOUND_BROWSER.reset();
    }
};

TEST_F(LiveCards, EveryCatalogueExampleRendersAsAStill) {
    std::optional<pid_t> browser;
    for (const model::CardTemplate& row : model::CARD_TEMPLATES) {
        model::Card card = *model::new_card_from_template(row.key);
        card.animate = false;
        const CardRequest request = request_for(card, row.width);
        auto baked = render_card_frames(request);
        ASSERT_TRUE(baked) << row.key << ": " << baked.error();

        EXPECT_EQ(baked->frames, 0u) << row.key;
        EXPECT_EQ(baked->secs, 0.0f) << row.key;
        EXPECT_EQ(baked->w, row.width) << row.key;
        EXPECT_GE(baked->h, 8.0f);
        EXPECT_GT(baked->h, 60.0f) << row.key << " has content";
        EXPECT_EQ(card_state(request.key), CardState(Ready{*baked})) << row.key;
        expect_complete_entry(request.key, *baked, 2.0f);
        keep_picture(request, std::string(row.key));

        // All renders of the process share one browser.
        if (!browser) browser = running_browser();
        EXPECT_EQ(running_browser(), browser) << row.key;
    }
    EXPECT_EQ(names_in(card_cache_dir()).size(), model::CARD_TEMPLATES.size());
}

TEST_F(LiveCards, AnimatedCardsHaveAFrameForEveryTwentyFifthOfASecond) {
    model::Card example = *model::new_card_from_template("html");  // 0.7 s entrances, the second 0.4 s late
    for (const model::Card& card : {fading_card(), example}) {
        const CardRequest request = request_for(card, 1000.0f);
        auto baked = render_card_frames(request);
        ASSERT_TRUE(baked) << baked.error();
        EXPECT_GT(baked->secs, 0.05f);
        EXPECT_LE(baked->secs, 2.0f);
        EXPECT_EQ(baked->frames, static_cast<std::uint32_t>(std::ceil(baked->secs * 25.0f)) + 1);
        EXPECT_EQ(baked->w, 1000.0f);
        expect_complete_entry(request.key, *baked, 1.5f);
        // The animation moves: the first frame differs from the last.
        EXPECT_NE(read_text(card_frame_path(request.key, 0)),
                  read_text(card_frame_path(request.key, baked->frames - 1)));
        keep_picture(request, "animated-" + request.key.substr(4));
    }
    // The fade lasts 0.3 s: frames at 0, 0.04, ... 0.32.
    auto fade = card_state(request_for(fading_card(), 1000.0f).key);
    ASSERT_TRUE(fade && std::holds_alternative<Ready>(*fade));
    EXPECT_NEAR(std::get<Ready>(*fade).baked.secs, 0.3f, 0.001f);
    EXPECT_EQ(std::get<Ready>(*fade).baked.frames, 9u);
}

TEST_F(LiveCards, PageSizeIsHeldToItsLimits) {
    struct Case {
        float width;
        std::string html;
        float page_w;
        float page_h;
    };
    const std::vector<Case> cases = {
        {50.0f, "<div style=\"height:3px\"></div>", 64.0f, 8.0f},
        {5000.0f, "<div style=\"height:100px\"></div>", 4000.0f, 100.0f},
        {100.0f, "<div style=\"height:9000px\"></div>", 100.0f, 4000.0f},
        {300.4f, "<div style=\"height:150px\"></div>", 300.0f, 150.0f},
    };
    for (const Case& c : cases) {
        // A whole document without the card's padding, so the height is the div's.
        const CardRequest request =
            request_for(html_card("<!doctype html><html><body style=\"margin:0\">" + c.html + "</body></html>", false),
                        c.width);
        auto baked = render_card_frames(request);
        ASSERT_TRUE(baked) << baked.error();
        EXPECT_EQ(baked->w, c.page_w) << c.width;
        EXPECT_EQ(baked->h, c.page_h) << c.width;
        EXPECT_EQ(baked->px, (std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(c.page_w * 2),
                                                           static_cast<std::uint32_t>(c.page_h * 2)}));
    }
}

TEST_F(LiveCards, ACachedCardStartsNoBrowser) {
    const CardRequest request = request_for(fading_card(), 800.0f);
    auto first = render_card_frames(request);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(running_browser());
    close_card_engine();
    ASSERT_FALSE(running_browser());

    // A fresh store, as in another process: the frames come from disk.
    CARD_STORE.with([](CardStore& store) { store = CardStore{}; });
    auto again = render_card_frames(request);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *first);
    EXPECT_FALSE(running_browser());
    EXPECT_EQ(card_state(request.key), CardState(Ready{*first}));

    CARD_STORE.with([](CardStore& store) { store = CardStore{}; });
    EXPECT_EQ(card_state(request.key), CardState(Ready{*first}));
    EXPECT_FALSE(running_browser());
}

TEST_F(LiveCards, ARenderAskedToStopLeavesItsCardUnknownAndTheBrowserAlone) {
    const std::optional<pid_t> browser = browser_after_a_still_card();
    ASSERT_TRUE(browser);

    // Work stopped before its turn at the browser: nothing is rendered, the
    // card is not marked as failed (whoever shows it asks again), and the
    // idle browser it never used keeps running.
    const CardRequest request = request_for(fading_card(), 400.0f);
    const std::atomic<bool> stop{true};
    {
        const platform::StopScope scope(stop);
        auto stopped = render_card_frames(request);
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error(), platform::kStoppedText);
    }
    EXPECT_EQ(card_state(request.key), std::nullopt);
    EXPECT_FALSE(fs::exists(card_cache_path(request.key)));
    EXPECT_EQ(running_browser(), browser);
}

TEST_F(LiveCards, AThrowingCardScriptFailsAfterOneAttemptAndLeavesNothing) {
    const CardRequest request = request_for(
        html_card("<!doctype html><html><head></head><body><p>x</p>"
                  "<script>strov.__seek=function(){throw new Error('broken card')}</script></body></html>"),
        900.0f);
    // A complete entry of another key stays untouched.
    const CardRequest other = request_for(fading_card(), 900.0f);
    ASSERT_TRUE(render_card_frames(other));
    const std::optional<pid_t> browser = running_browser();
    ASSERT_TRUE(browser);

    auto failed = render_card_frames(request);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("The card's script failed: ")) << failed.error();
    EXPECT_NE(failed.error().find("broken card"), std::string::npos) << failed.error();
    EXPECT_EQ(card_state(request.key), CardState(Failed{failed.error()}));
    // The browser was discarded and not replaced by a second attempt.
    EXPECT_FALSE(running_browser());
    EXPECT_TRUE(process_gone_within(*browser, 120s));
    EXPECT_EQ(names_in(card_cache_dir()), (std::set<std::string>{other.key.substr(4)}));
    EXPECT_TRUE(read_card_cache(other.key));

    // Failed states are tried again after a reset.
    reset_card_engine_state();
    EXPECT_EQ(card_state(request.key), std::nullopt);
}

TEST_F(LiveCards, AFailingRenderRemovesOnlyItsOwnStagingFolder) {
    // The first frame is captured; seeking further stalls, then throws.
    const CardRequest request = request_for(
        html_card("<!doctype html><html><body><p>x</p><script>strov.duration=1;const seek=strov.__seek;"
                  "strov.__seek=function(t){if(t>0){const end=Date.now()+1500;while(Date.now()<end){}"
                  "throw new Error('stalled')}return seek.call(strov,t)}</script></body></html>"),
        900.0f);
    const fs::path dir = card_cache_path(request.key);
    const Baked theirs{900.0f, 50.0f, {1350, 75}, 0, 25.0f, 0.0f};

    // Meanwhile another process publishes a complete entry of the same card.
    std::thread other([&] {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            for (const std::string& name : names_in(card_cache_dir())) {
                if (!name.ends_with(".part") || !fs::exists(card_cache_dir() / name / "f0000.png")) continue;
                testing::write_text(dir / "meta.json", write_baked_json(theirs));
                testing::write_text(dir / "f0000.png", "their picture");
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
    });
    auto failed = render_card_frames(request);
    other.join();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("The card's script failed: ")) << failed.error();
    EXPECT_EQ(names_in(card_cache_dir()), (std::set<std::string>{request.key.substr(4)}));
    EXPECT_EQ(read_cache_entry(dir), theirs);
    EXPECT_EQ(read_text(dir / "f0000.png"), "their picture");
}

TEST_F(LiveCards, ABrowserThatDiedIsReplacedOnTheSecondAttempt) {
    ASSERT_TRUE(render_card_frames(request_for(fading_card(), 700.0f)));
    const std::optional<pid_t> first = running_browser();
    ASSERT_TRUE(first);
    // The browser and everything it started (a wrapper script's browser runs
    // as the script's child) die without a word.
    for (pid_t pid : descendant_processes(*first)) ::kill(pid, SIGKILL);
    ::kill(*first, SIGKILL);
    EXPECT_TRUE(process_gone_within(*first, 120s));

    model::Card card = fading_card();
    card.animate = false;
    const CardRequest request = request_for(card, 700.0f);
    auto baked = render_card_frames(request);
    ASSERT_TRUE(baked) << baked.error();
    const std::optional<pid_t> second = running_browser();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    expect_complete_entry(request.key, *baked, 2.0f);
}

TEST_F(LiveCards, SavingAPictureCopiesTheFrameForTheTime) {
    const CardRequest animated = request_for(fading_card(), 600.0f);  // 9 frames
    model::Card still_card = fading_card();
    still_card.animate = false;
    const CardRequest still = request_for(still_card, 600.0f);
    const fs::path out = fs::path(std::getenv("HOME")) / "pictures" / "deep";

    struct Case {
        const CardRequest* request;
        bool has_time;
        float t;
        std::uint32_t frame;
    };
    const std::vector<Case> cases = {
        {&animated, true, 10.0f, 8}, {&animated, false, 0.0f, 8}, {&animated, true, 0.1f, 2},
        {&animated, true, 0.0f, 0},  {&animated, true, -3.0f, 0}, {&still, false, 0.0f, 0},
        {&still, true, 5.0f, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path target = out / (std::to_string(n++) + ".png");
        auto saved = save_card_png(*c.request, c.has_time, c.t, target);
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(*saved, target);
        EXPECT_EQ(read_text(target), read_text(card_frame_path(c.request->key, c.frame))) << c.t;
    }

    auto refused = save_card_png(animated, false, 0.0f, out);  // a folder is in the way
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Couldn't save the picture: ")) << refused.error();
    EXPECT_NE(refused.error().find("(os error "), std::string::npos) << refused.error();
}

TEST_F(LiveCards, ALiveRenderThreadRendersOnlyTheKeyStillWanted) {
    const CardRequest wanted = request_for(fading_card(), 500.0f, 41);
    model::Card changed = fading_card();
    changed.fields["html"] += "!";
    const CardRequest abandoned = request_for(changed, 500.0f, 41);

    CARD_STORE.with([&](CardStore& store) {
        store.states[wanted.key] = Rendering{};
        store.states[abandoned.key] = Rendering{};
        store.pending_renders[41] = wanted.key;
    });
    int repaints = 0;
    auto started = std::chrono::steady_clock::now();
    std::thread(run_card_render_thread, abandoned, [&] { ++repaints; }).join();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 350ms);
    EXPECT_EQ(repaints, 0);
    EXPECT_FALSE(fs::exists(card_cache_path(abandoned.key)));
    EXPECT_FALSE(CARD_STORE.with([&](CardStore& s) { return s.states.contains(abandoned.key); }).value());
    EXPECT_FALSE(running_browser());

    std::thread(run_card_render_thread, wanted, [&] { ++repaints; }).join();
    EXPECT_EQ(repaints, 1);
    auto state = card_state(wanted.key);
    ASSERT_TRUE(state && std::holds_alternative<Ready>(*state));
    expect_complete_entry(wanted.key, std::get<Ready>(*state).baked, 1.5f);
}

TEST_F(LiveCards, TheReaperClosesAnIdleBrowserAndNeverWaitsForARender) {
    const std::optional<pid_t> browser = browser_after_a_still_card();
    ASSERT_TRUE(browser);

    // While a render holds the slot the reaper passes by at once.
    auto busy = CARD_ENGINE.with([](std::optional<CardEngine>&) {
        auto look = std::async(std::launch::async, [] { return reap_idle_card_engine(0s); });
        if (look.wait_for(120s) != std::future_status::ready) return std::optional<bool>();
        return std::optional<bool>(look.get());
    });
    ASSERT_TRUE(busy && *busy);
    EXPECT_EQ(*busy, std::optional<bool>(false));
    EXPECT_TRUE(running_browser());

    // Under an hour's limit the reaper looks again and again and leaves the
    // browser alone; once the limit drops to nothing it closes it.
    std::atomic<bool> stop{false};
    std::atomic<int> looks{0};
    std::atomic<long> limit_secs{3600};
    ReaperTiming timing;
    timing.tick = 10ms;
    timing.idle_limit = [&] { return std::chrono::seconds(limit_secs.load()); };
    timing.keep_running = [&] {
        ++looks;
        return !stop.load();
    };
    std::thread reaper([&] { run_card_engine_reaper_with(timing); });
    // (The bounds of these waits only guard against a hang.)
    const auto give_up = std::chrono::steady_clock::now() + 120s;
    while (looks.load() < 5 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
    EXPECT_GE(looks.load(), 5);
    EXPECT_EQ(running_browser(), browser) << "closed before the idle limit";
    limit_secs = 0;
    while (running_browser() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
    stop = true;
    reaper.join();
    EXPECT_FALSE(running_browser());
    EXPECT_TRUE(process_gone_within(*browser, 120s));

    // The next render starts a new browser.
    ASSERT_TRUE(render_card_frames(request_for(fading_card(), 400.0f)));
    EXPECT_TRUE(running_browser());
}

// Run by TwoProcessesRenderingOneCardBothSucceed in child processes of this
// test program; does nothing on its own.
TEST(CardRenderHelper, RendersTheSharedCard) {
    const char* home = std::getenv(kHelperHomeEnv);
    if (!home) GTEST_SKIP() << "only run as a helper process";
    // Restored before this process's own home is cleared away at its exit.
    ScopedEnv shared_home("HOME", home);
    ScopedEnv shared_data("XDG_DATA_HOME", (fs::path(home) / ".local/share").string());
    FOUND_BROWSER.reset();
    auto baked = render_card_frames(request_for(*model::new_card_from_template("html"), 900.0f));
    close_card_engine();
    ASSERT_TRUE(baked) << baked.error();
    ASSERT_TRUE(platform::write_file_atomic(fs::path(home) / ("done-" + std::to_string(::getpid())),
                                            write_baked_json(*baked)));
}

TEST_F(LiveCards, TwoProcessesRenderingOneCardBothSucceed) {
    const fs::path home = std::getenv("HOME");
    const CardRequest request = request_for(*model::new_card_from_template("html"), 900.0f);
    // Each browser start is logged, so that a render that had to try again
    // (because the other process spoiled its frames) shows.
    const fs::path starts = home / "browser-starts";
    const fs::path browser = testing::write_script(
        home / "bin" / "logged-browser", "echo $$ >> '" + starts.string() + "'\nexec '" + find_browser()->string() + "' \"$@\"\n");
    std::vector<platform::Child> helpers;
    for (int i = 0; i < 2; ++i) {
        platform::Command command;
        command.program = fs::read_symlink("/proc/self/exe").string();
        command.args = {"--gtest_filter=CardRenderHelper.RendersTheSharedCard"};
        command.set_env(kHelperHomeEnv, home.string());
        command.set_env("OVRANE_BROWSER", browser.string());
        command.std_out = platform::StdioNull{};
        auto child = platform::spawn(command);
        ASSERT_TRUE(child) << child.error();
        helpers.push_back(std::move(*child));
    }
    std::vector<Baked> results;
    for (platform::Child& helper : helpers) {
        platform::ExitStatus status = helper.wait_or_kill(120s);
        EXPECT_TRUE(platform::succeeded(status));
        auto record = platform::read_file(home / ("done-" + std::to_string(helper.id())));
        ASSERT_TRUE(record) << "helper " << helper.id() << " did not finish";
        auto baked = parse_baked_json(*record);
        ASSERT_TRUE(baked);
        results.push_back(*baked);
    }
    EXPECT_EQ(results[0], results[1]);
    // One browser per process at most (none when the other had finished first).
    const std::string started = read_text(starts);
    EXPECT_GE(std::count(started.begin(), started.end(), '\n'), 1);
    EXPECT_LE(std::count(started.begin(), started.end(), '\n'), 2);
    auto entry = read_card_cache(request.key);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, results[0]);
    EXPECT_GT(entry->frames, 1u);
    expect_complete_entry(request.key, *entry, 1.5f);
}

}  // namespace
}  // namespace ovrane::web
