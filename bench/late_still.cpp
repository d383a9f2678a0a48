// Cost of one still late in a long project, as `--still` paints it: a board
// of 1,000, 3,000 and 10,000 items (drawings, texts in the ordinary and the
// pen font, some turned, some with marks) of which the camera shows a few,
// painted at 1920 x 1080 near the end of the video.
//
//   bench_late_still              every size, each in a process of its own
//   bench_late_still ITEMS        one size
//
// For each size: the renderer's set-up, the frame's wall-clock and processor
// time, and the process's peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "model/project.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"

using namespace ovrane;
using Clock = std::chrono::steady_clock;

namespace {

double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& tv) { return double(tv.tv_sec) * 1000.0 + double(tv.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

model::Project project_of(int items) {
    const char* drawings[] = {"Light bulb", "House", "Tree", "Rocket", "Gear", "Clock"};
    const model::Emphasis marks[] = {model::Emphasis::None, model::Emphasis::Underline, model::Emphasis::Circle,
                                     model::Emphasis::Highlight, model::Emphasis::Pulse};
    model::Project p = model::default_project();
    p.hand_look = model::HandLook::Classic;
    for (int i = 0; i < items; ++i) {
        model::Element e;
        e.id = std::uint64_t(i + 1);
        // Rows of ten, going on down the board.
        e.pos = {float((i % 10) * 420 - 1900), float((i / 10) * 300 - 1000)};
        e.move_secs = 0.2f;
        e.draw_secs = 0.6f;
        e.pause_secs = 0.1f;
        e.rotation = i % 7 == 3 ? 12.0f : 0.0f;
        e.emphasis = marks[i % 5];
        switch (i % 4) {
            case 0:
            case 2: e.kind = model::DrawingKind{drawings[(i / 2) % 6]}; break;
            case 1: e.kind = model::TextKind{fmt::format("Idea number {}", i), 44.0f, ""}; break;
            default: e.kind = model::TextKind{fmt::format("note {}", i), 40.0f, "Handwriting (pen)"}; break;
        }
        p.elements.push_back(e);
    }
    p.next_id = std::uint64_t(items + 1);
    return p;
}

void measure(int items) {
    const model::Project project = project_of(items);
    auto start = Clock::now();
    double cpu_start = cpu_ms();
    offscreen::FrameRenderer r = offscreen::new_frame_renderer(project, 1080, model::VideoShape::Wide);
    const double setup = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double setup_cpu = cpu_ms() - cpu_start;

    // Late: the last item is being drawn.
    const float t = model::timeline_duration(r.project) - 0.8f;
    start = Clock::now();
    cpu_start = cpu_ms();
    const std::vector<std::uint8_t> frame = offscreen::run_offscreen_frame(r, t);
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double cpu = cpu_ms() - cpu_start;
    fmt::print("{:6} items, still at {:7.1f} s: set-up {:8.1f} ms ({:8.1f} ms processor), frame {:8.1f} ms "
               "({:8.1f} ms processor), peak memory {:7.1f} MB{}\n",
               items, t, setup, setup_cpu, wall, cpu, peak_mb(), frame.empty() ? " (no frame)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        measure(std::max(1, std::atoi(argv[1])));
        return 0;
    }
    // A process per size, so that each peak is its own.
    for (const int items : {1000, 3000, 10000}) {
        std::fflush(stdout);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = fmt::format("'{}' {}", self, items);
        if (std::system(command.c_str()) != 0) return 1;
    }
    return 0;
}
