// Cost of one offscreen export frame at 1920 x 1080: a paper board with the
// vignette, twelve drawings and twelve texts drawn one after another.
//
//   bench_offscreen_frame [frames]     (default 100)
//
// Reports the renderer's set-up, the first frame (which also paints the
// background and vignette caches), the mean of the later frames across the
// whole timeline, and for comparison what the vignette multiply and alpha
// fill of one frame cost when run on a single thread.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/project.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_finish.hpp"
#include "offscreen/frame_renderer.hpp"
#include "reframe/reframe.hpp"

using namespace ovrane;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

model::Project make_project() {
    const char* drawings[] = {"Light bulb", "House", "Tree", "Rocket", "Gear", "Clock"};
    model::Project p = model::default_project();
    p.texture = model::BoardTexture::Paper;
    p.vignette = true;
    p.hand_look = model::HandLook::Classic;
    for (int i = 0; i < 24; ++i) {
        model::Element e;
        e.id = std::uint64_t(i + 1);
        e.pos = {float((i % 6) * 300 - 750), float((i / 6) * 250 - 375)};
        e.move_secs = 0.3f;
        e.draw_secs = 1.2f;
        e.pause_secs = 0.3f;
        e.camera = model::Camera{{0.0f, 0.0f}, 1.0f};
        if (i % 2 == 0) {
            e.kind = model::DrawingKind{drawings[(i / 2) % 6]};
            e.scale = 0.9f;
        } else {
            e.kind = model::TextKind{fmt::format("Idea number {}", i), 44.0f, ""};
            e.reveal = model::Reveal::Typewriter;
        }
        p.elements.push_back(e);
    }
    p.next_id = 25;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const model::Project project = make_project();

    auto start = Clock::now();
    offscreen::FrameRenderer r =
        offscreen::new_frame_renderer(project, 1080, model::VideoShape::Wide);
    const double setup = ms_since(start);

    std::vector<std::uint8_t> frame;
    start = Clock::now();
    offscreen::run_offscreen_frame_into(r, 0.0f, frame);
    const double first = ms_since(start);

    const float length = model::timeline_duration(r.project);
    start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        offscreen::run_offscreen_frame_into(r, length * float(i + 1) / float(frames), frame);
    }
    const double later = ms_since(start) / frames;

    std::vector<std::uint8_t> copy = frame;
    start = Clock::now();
    const int rounds = 20;
    for (int i = 0; i < rounds; ++i) offscreen::finish_pixels(copy, *r.vignette_mask);
    const double finish = ms_since(start) / rounds;

    fmt::print("frame {} x {}, {} frames over {:.1f} s\n", r.width, r.height, frames, length);
    fmt::print("set-up            {:8.2f} ms\n", setup);
    fmt::print("first frame       {:8.2f} ms (with the background and vignette caches)\n", first);
    fmt::print("later frames      {:8.2f} ms each ({:.1f} frames/s)\n", later, 1000.0 / later);
    fmt::print("finish, 1 thread  {:8.2f} ms (vignette multiply and alpha of a whole frame)\n", finish);
    return 0;
}
