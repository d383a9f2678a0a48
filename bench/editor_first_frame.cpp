// How soon the editor shows its first frame after it starts on a project,
// and how soon its board is filled, for a project of 10 and of 1,000 items
// read from a file as the window reads it: the application object built,
// then frames until the board has been painted. The window's own start (the
// GL context, the window manager) is left out; what is measured is the work
// between the window appearing and its first and its filled frame.
//
//   bench_editor_first_frame [runs]     (default 5 runs per size)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/editor_app.hpp"
#include "gui/harness.hpp"
#include "model/new_element.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "platform/memory.hpp"
#include "windows/update.hpp"

using namespace ovrane;
using Clock = std::chrono::steady_clock;

namespace {

model::Project project_of(int items) {
    const char* drawings[] = {"Light bulb", "House", "Tree", "Rocket", "Gear", "Clock"};
    model::Project p = model::default_project();
    p.title = "Many items";
    for (int i = 0; i < items; ++i) {
        const model::Pair pos{float((i % 10) * 220 - 1000), float((i / 10) * 160 - 760)};
        model::Element e = i % 2 == 0 ? model::new_element(p, model::DrawingKind{drawings[(i / 2) % 6]}, pos)
                                      : model::new_element(p, model::TextKind{fmt::format("Idea {}", i), 40.0f, "Clean"}, pos);
        e.scale = 0.6f;
        p.elements.push_back(std::move(e));
    }
    return p;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Run {
    double first_frame = 0.0;
    double board_filled = 0.0;
    int frames = 0;
};

Run one_run(const std::filesystem::path& file) {
    Run run;
    const auto start = Clock::now();
    gui::Harness harness;
    std::unique_ptr<app::EditorApp> editor = app::new_app(app::StartOptions{.project_path = file.string()}, harness.ui);
    const gui::AppCallbacks callbacks{[&](gui::Ui& ui) { windows::update(*editor, ui); }, {}};
    harness.frame(callbacks);
    run.first_frame = ms_since(start);
    run.frames = 1;
    while (!windows::board_filled(*editor) && run.frames < 100) {
        harness.frame(callbacks);
        ++run.frames;
    }
    run.board_filled = ms_since(start);
    return run;
}

void report(int items, int runs) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / fmt::format("ovrane-first-frame-{}-{}.strovel", items, ::getpid());
    if (!platform::write_file_atomic(file, model::write_project_pretty(project_of(items)))) {
        fmt::print(stderr, "couldn't write {}\n", file.string());
        std::exit(1);
    }
    (void)one_run(file);  // the fonts and the file system's caches warm
    std::vector<double> first, filled;
    int frames = 0;
    for (int i = 0; i < runs; ++i) {
        const Run run = one_run(file);
        first.push_back(run.first_frame);
        filled.push_back(run.board_filled);
        frames = run.frames;
    }
    std::filesystem::remove(file);
    std::ranges::sort(first);
    std::ranges::sort(filled);
    fmt::print("{:>5} items: first frame after {:.0f} ms (median of {}; {:.0f}..{:.0f}), board filled after {:.0f} ms "
               "({} frames)\n",
               items, first[first.size() / 2], runs, first.front(), first.back(), filled[filled.size() / 2], frames);
}

}  // namespace

int main(int argc, char** argv) {
    platform::restart_with_allocator_settings(argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (const int items : {10, 1000}) report(items, runs);
    return 0;
}
