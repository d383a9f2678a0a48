// Cost of one editor frame without the GL upload: ImGui layout, painting the
// board through src/paint, tessellation and the splice into the frame's
// primitives, for a project of many items (100 unless told) shown in the
// watch player with every item drawn, and on the editing screen: the board
// with every item, badges, the selection's handles and camera view, and the
// shot strip.
//
//   bench_editor_frame [frames] [items]     (default 200 frames, 100 items)
//
// Wall-clock times and, beside them, the main thread's processor time per
// frame, which a busy machine disturbs less.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

#include <fmt/format.h>

#include "app/editor_app.hpp"
#include "gui/harness.hpp"
#include "model/new_element.hpp"
#include "model/timing.hpp"
#include "platform/memory.hpp"
#include "windows/update.hpp"

using namespace ovrane;
using Clock = std::chrono::steady_clock;

namespace {

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1.0e6;
}

model::Project project_of(int items) {
    const char* drawings[] = {"Light bulb", "House", "Tree", "Rocket", "Gear", "Clock"};
    model::Project p = model::default_project();
    p.hand_look = model::HandLook::Classic;
    for (int i = 0; i < items; ++i) {
        // Rows of ten as in the 100-item board, further rows going on down.
        const model::Pair pos{float((i % 10) * 220 - 1000), float((i / 10) * 160 - 760)};
        model::Element e = i % 2 == 0 ? model::new_element(p, model::DrawingKind{drawings[(i / 2) % 6]}, pos)
                                      : model::new_element(p, model::TextKind{fmt::format("Idea {}", i), 40.0f, "Clean"}, pos);
        e.scale = 0.6f;
        e.camera = model::Camera{{0.0f, 0.0f}, 0.4f};
        p.elements.push_back(std::move(e));
    }
    return p;
}

// Runs `frames` frames of the editor as `setup` leaves it and prints the
// figures under `label`.
void measure(const std::string& label, int items, int frames, const std::function<void(app::EditorApp&)>& setup) {
    gui::Harness harness;
    std::unique_ptr<app::EditorApp> editor = app::new_app({}, harness.ui);
    editor->project = project_of(items);
    setup(*editor);
    const gui::AppCallbacks callbacks{[&](gui::Ui& ui) { windows::update(*editor, ui); }, {}};

    const auto first = Clock::now();
    harness.frame(callbacks);
    const double first_ms = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
    std::vector<double> times;
    std::vector<double> cpu_times;
    std::size_t meshes = 0;
    std::size_t vertices = 0;
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        harness.frame(callbacks, 0.0f);
        cpu_times.push_back(thread_cpu_ms() - cpu_start);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        meshes = harness.primitives.size();
        vertices = 0;
        for (const paint::ClippedPrimitive& p : harness.primitives)
            if (const auto* mesh = std::get_if<paint::Mesh>(&p.primitive)) vertices += mesh->vertices.size();
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    double sum = 0.0;
    for (double t : times) sum += t;
    fmt::print("{}, 1360x820: first {:.2f} ms; then over {} frames "
               "mean {:.2f} ms, median {:.2f} ms, 95th percentile {:.2f} ms ({} primitives, {} vertices)\n",
               label, first_ms, frames, sum / double(times.size()), times[times.size() / 2],
               times[std::min(times.size() - 1, times.size() * 95 / 100)], meshes, vertices);
    double cpu_sum = 0.0;
    for (double t : cpu_times) cpu_sum += t;
    fmt::print("  main-thread processor time per frame: mean {:.2f} ms, median {:.2f} ms\n",
               cpu_sum / double(cpu_times.size()), cpu_times[cpu_times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    // The editor runs with the program's allocator settings; its frames are
    // measured with them.
    platform::restart_with_allocator_settings(argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int items = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const int selected = std::min(42, items - 1);
    measure(fmt::format("editor frame, {} items in the player", items), items, frames, [](app::EditorApp& editor) {
        editor.watching = true;
        editor.playing = false;
        editor.watch_time = model::video_length(editor.project);
    });
    measure(fmt::format("editor frame, {} items on the editing board with the strip, one selected", items), items,
            frames, [selected](app::EditorApp& editor) { editor.selection = std::size_t(selected); });
    return 0;
}
