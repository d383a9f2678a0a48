// An export on a busy machine: threads that spin on the processor the export
// and its drawing helper are pinned to leave the helper a small share of it.
// Every vector picture is then in every frame, or the export's notes name
// it: never an empty box without a word.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sched.h>

#include "export/export_driver.hpp"
#include "export/export_fixtures.hpp"
#include "export/export_support.hpp"
#include "reframe/reframe.hpp"
#include "thorvg/draw_helper.hpp"

namespace ovrane::exporting {
namespace {

using namespace ovrane::export_testing;

// A picture of many small triangles of one colour, on nothing: its ink in a
// frame is that colour.
void write_triangles(const fs::path& path, const char* colour, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> at(0.0f, 300.0f);
    std::ofstream out(path);
    out << "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='300'>";
    for (int i = 0; i < 1500; ++i)
        out << fmt::format("<polygon points='{:.1f},{:.1f} {:.1f},{:.1f} {:.1f},{:.1f}' fill='{}'/>", at(random),
                           at(random), at(random), at(random), at(random), at(random), colour);
    out << "<rect width='300' height='300' fill='none' stroke='" << colour << "' stroke-width='30'/></svg>";
}

enum class Hue { Red, Green, Blue };

// How many of the frame's pixels are plainly that hue.
std::size_t hue_in(const PngRead& frame, Hue hue) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
        const int r = frame.pixels[i], g = frame.pixels[i + 1], b = frame.pixels[i + 2];
        if (hue == Hue::Red) count += r > g + 80 && r > b + 80;
        if (hue == Hue::Green) count += g > r + 80 && g > b + 80;
        if (hue == Hue::Blue) count += b > r + 80 && b > g + 80;
    }
    return count;
}

// Spinning threads on one processor, for as long as the value lives (and at
// most a minute).
class BusyProcessor {
public:
    BusyProcessor(int processor, int threads) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int t = 0; t < threads; ++t) {
            spinners_.emplace_back([this, processor, until] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(processor, &one);
                (void)::sched_setaffinity(0, sizeof one, &one);
                while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
                }
            });
        }
    }
    ~BusyProcessor() {
        stop_.store(true);
        for (std::thread& spinner : spinners_) spinner.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

// This thread, and the threads and processes it starts, on one processor
// while the value lives.
class PinnedHere {
public:
    explicit PinnedHere(int processor) {
        (void)::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        (void)::sched_setaffinity(0, sizeof one, &one);
    }
    ~PinnedHere() { (void)::sched_setaffinity(0, sizeof before_, &before_); }

private:
    cpu_set_t before_{};
};

int some_processor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return 0;
}

class BusyExport : public ::testing::Test {
protected:
    void SetUp() override { use_built_vector_engine(); }
    void TearDown() override {
        thorvg::set_draw_helper_deadline(thorvg::kDrawHelperDeadline);
        // The next test's helper is not pinned.
        thorvg::end_draw_helper();
    }
};

TEST_F(BusyExport, VectorPicturesOnABusyProcessorAreInEveryFrameOrNamed) {
    ASSERT_TRUE(thorvg::draw_helper_program()) << "no helper beside the test program";
    const fs::path dir = fresh_dir("busy-vectors");
    const std::vector<std::pair<const char*, Hue>> pictures = {
        {"#e01010", Hue::Red}, {"#10c010", Hue::Green}, {"#1010e0", Hue::Blue}};
    model::Project project = model::default_project();
    project.end_hold_secs = 1.0f;
    project.zoom_out_at_end = false;
    project.hand_look = model::HandLook::Classic;
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        paths.push_back(dir / fmt::format("triangles-{}.svg", i));
        write_triangles(paths.back(), pictures[i].first, static_cast<unsigned>(i + 1));
        model::Element item = board_item(i + 1, model::VectorKind{paths.back().string(), 300, 300, 0, 0},
                                         {-300.0f + 300.0f * static_cast<float>(i), 0.0f}, model::Reveal::Instant,
                                         0.0f, 0.1f, 0.1f);
        // Side by side, all three in the view once the last is on the board.
        item.scale = 0.8f;
        project.elements.push_back(item);
    }
    // A third of a second of the helper's processor time is more than these take;
    // in wall-clock time, beside the spinners, it is not.
    thorvg::set_draw_helper_deadline(std::chrono::milliseconds(300));
    thorvg::end_draw_helper();
    const fs::path folder = dir / "frames";
    ExportProgress progress;
    std::expected<ExportOutcome, std::string> made = std::unexpected(std::string("not run"));
    {
        const int processor = some_processor();
        const PinnedHere pinned(processor);
        const BusyProcessor busy(processor, 12);
        made = export_animation(project, folder.string(), 240, model::VideoShape::Wide, progress,
                                reframe::reframe_project);
    }
    ASSERT_TRUE(made) << made.error();
    const auto* saved = std::get_if<Saved>(&*made);
    ASSERT_NE(saved, nullptr);
    const std::uint32_t total = progress.total.load();
    ASSERT_GT(total, 10u);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string name = paths[i].string();
        const bool named = std::ranges::any_of(saved->warnings, [&](const std::string& note) {
            return note.find(name) != std::string::npos && note.find("can't be drawn") != std::string::npos;
        });
        if (named) continue;
        // Not named: in every frame of the last quarter (the end's hold,
        // where the view stands still over all three).
        for (std::uint32_t n = total - total / 4; n <= total; ++n) {
            const PngRead frame = read_png(folder / fmt::format("frame_{:05}.png", n));
            ASSERT_TRUE(frame.ok) << n;
            EXPECT_GT(hue_in(frame, pictures[i].second), std::size_t(frame.width) * frame.height / 100)
                << "frame " << n << ": " << name << " is an empty box, and no note says so; notes: "
                << fmt::format("{}", fmt::join(saved->warnings, " | "));
        }
    }
}

}  // namespace
}  // namespace ovrane::exporting
