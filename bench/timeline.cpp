// Cost of one timeline evaluation for a 100-item project, as the renderer and
// the export pay it for every painted frame and motion-blur sub-frame; and of
// the first evaluation after the layout changed, which plans the cameras
// again (every agent call, editor change and export pays it once), at 100,
// 1,000 and 10,000 items. Then the camera plan alone of crowded boards: texts
// 10 units apart, 300 a row, overlapping their neighbours (300, 1,000 and 3,000
// items), the same 200 units apart, drawings and texts stacked in one place
// (3,000, 10,000 and 30,000), and drawings each with its label below (1,000,
// 3,000 and 10,000), each with the growth from the case before.
//
//   bench_timeline [calls]
//   bench_timeline plan [WORD]   the crowded boards only (those whose name holds WORD)
#include "model/timeline.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace ovrane::model;

namespace {

// A measure shaped like the renderer's: per-kind natural size, turned by the
// rotation into its axis-aligned box.
Pair measure(const Element& e) {
    Pair n{220.0f, 220.0f};
    if (const auto* t = std::get_if<TextKind>(&e.kind))
        n = {0.55f * t->size * static_cast<float>(t->text.size()), 1.2f * t->size};
    else if (const auto* i = std::get_if<ImageKind>(&e.kind))
        n = {i->w, i->h};
    else if (const auto* v = std::get_if<VectorKind>(&e.kind))
        n = {v->w, v->h};
    else if (const auto* w = std::get_if<WebKind>(&e.kind))
        n = {w->w, w->h};
    n = {n[0] * e.scale, n[1] * e.scale};
    const float r = e.rotation * std::numbers::pi_v<float> / 180.0f;
    const float c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
    return {c * n[0] + s * n[1], s * n[0] + c * n[1]};
}

const char* const kWords[] = {"growth", "revenue", "people", "ideas", "paper", "launch", "team", "market",
                              "plan", "future", "data", "story", "habit", "sleep", "walk", "focus"};

enum class Glides { None, Copies, Reworded };

// `count` items (100 unless told): texts, drawings, pictures, vectors and
// cards in a loose grid ten columns wide, with shared cameras, emphases and
// exits. With glides, ten text items of the first 100 glide: as copies of an
// earlier text (found by content), or reworded so that their source is found
// by shared words, the slowest search.
Project make_project(Glides glides, int count = 100) {
    Project p = default_project();
    p.shape = VideoShape::Tall;
    p.camera_style = CameraStyle::Swoop;
    p.motion = Motion::Bouncy;
    p.captions = true;
    for (int i = 0; i < count; ++i) {
        Element e;
        e.id = static_cast<std::uint64_t>(i + 1);
        e.pos = {static_cast<float>((i % 10) * 400 - 1800), static_cast<float>((i / 10) * 500 - 2500)};
        e.move_secs = 1.0f;
        e.draw_secs = 1.5f + static_cast<float>(i % 3) * 0.25f;
        e.pause_secs = 0.6f;
        e.rotation = static_cast<float>((i * 7) % 30) - 15.0f;
        switch (i % 10) {
        case 0: case 3: case 6: case 8: {
            std::string text = std::string(kWords[i % 16]) + " and " + kWords[(i * 5 + 3) % 16] + " " +
                               std::to_string(i);
            e.kind = TextKind{text, 60.0f, ""};
            e.reveal = Reveal::Typewriter;
            break;
        }
        case 1: case 4: case 7: e.kind = DrawingKind{i % 2 ? "rocket" : "lightbulb"}; break;
        case 2: e.kind = ImageKind{"photo" + std::to_string(i) + ".png", 640.0f, 480.0f}; break;
        case 5: e.kind = VectorKind{"icon.svg", 300.0f, 300.0f, 60.0f, 30.0f}; break;
        default: e.kind = WebKind{Card{"stat", {{"value", std::to_string(i)}}, true, ""}, 700.0f, 500.0f, 30.0f, 30.0f};
        }
        if (i % 4 == 1) e.camera = Camera{{e.pos[0], e.pos[1]}, 1.1f};
        if (i % 4 == 2 && i > 0 && p.elements.back().camera) e.camera = p.elements.back().camera;  // a run of two
        if (i % 5 == 0) e.emphasis = Emphasis::Pulse;
        if (i % 7 == 3) e.exit = Exit::FadeOut;
        p.elements.push_back(e);
    }
    if (glides != Glides::None) {
        for (int g = 0; g < 10; ++g) {
            const auto i = static_cast<std::size_t>(95 - g * 9);
            Element& e = p.elements[i];
            e.reveal = Reveal::Glide;
            if (glides == Glides::Copies) {
                // Copy the text of an earlier item at some distance.
                for (std::size_t j = i - 5; j-- > 0;)
                    if (std::holds_alternative<TextKind>(p.elements[j].kind)) {
                        e.kind = p.elements[j].kind;
                        break;
                    }
            } else {
                e.kind = TextKind{std::string(kWords[g % 16]) + " plan " + std::to_string(1000 + g), 60.0f, ""};
            }
        }
    }
    p.next_id = static_cast<std::uint64_t>(count + 1);
    return p;
}

// What changes between calls: nothing; one item, as while it is dragged in
// the editor (every call then plans the cameras again); or every item, so
// that no camera made before can be kept.
enum class Moves { None, One, All };

double ns_per_call(const Project& project, long calls, Moves moves = Moves::None) {
    Project p = clone_project(project);
    const ElementSizeFn size = measure;
    const float length = timeline_duration(p);
    double sink = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < calls; ++k) {
        // Times spread over the whole video, closing zoom-out included.
        const float t = length * static_cast<float>(k % 997) / 996.0f;
        if (moves == Moves::One) p.elements[p.elements.size() / 2].pos[0] += 0.5f;
        if (moves == Moves::All)
            for (Element& e : p.elements) e.pos[0] += 0.5f;
        const TimelineState s = evaluate_timeline(p, size, t);
        sink += s.camera.zoom + s.progress[static_cast<std::size_t>(k) % s.progress.size()];
    }
    const auto end = std::chrono::steady_clock::now();
    if (sink == 0.5) fmt::print("");  // keep the work observable
    return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(calls);
}

enum class Crowd { Overlapping, Spread, Stacked, Labelled };

// `count` items of the default project (wide, automatic cameras, every item
// stays): texts in rows of 300, `Overlapping` 10 units apart, `Spread` 200
// apart, rows 300 apart; or `Stacked`, drawings and texts all at the board's
// centre, some turned.
Project crowd_project(Crowd crowd, int count) {
    Project p = default_project();
    for (int i = 0; i < count; ++i) {
        Element e;
        e.id = static_cast<std::uint64_t>(i + 1);
        e.move_secs = 0.2f;
        e.draw_secs = 0.6f;
        e.pause_secs = 0.1f;
        if (crowd == Crowd::Labelled) {
            // A drawing, then its label 170 below it.
            const int pair = i / 2;
            const Pair at{static_cast<float>(pair % 100) * 400.0f, static_cast<float>(pair / 100) * 500.0f};
            if (i % 2 == 0) {
                e.pos = at;
                e.kind = DrawingKind{pair % 3 == 0 ? "rocket" : "lightbulb"};
            } else {
                e.pos = {at[0], at[1] + 170.0f};
                e.kind = TextKind{"Idea " + std::to_string(pair), 44.0f, ""};
            }
        } else if (crowd == Crowd::Stacked) {
            e.pos = {0.0f, 0.0f};
            e.rotation = i % 7 == 3 ? 12.0f : 0.0f;
            if (i % 2 == 0)
                e.kind = DrawingKind{i % 4 == 0 ? "rocket" : "lightbulb"};
            else
                e.kind = TextKind{"Idea number " + std::to_string(i), 44.0f, ""};
        } else {
            const float step = crowd == Crowd::Overlapping ? 10.0f : 200.0f;
            e.pos = {static_cast<float>(i % 300) * step, static_cast<float>(i / 300) * 300.0f};
            e.kind = TextKind{"Idea number " + std::to_string(i), 44.0f, ""};
        }
        p.elements.push_back(e);
    }
    p.next_id = static_cast<std::uint64_t>(count + 1);
    return p;
}

// The first evaluation of a project not seen before: the camera plan. The
// best of three, each after another project has been planned in between.
double plan_ms(const Project& project) {
    const Project other = crowd_project(Crowd::Spread, 2);
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 3; ++round) {
        (void)evaluate_timeline(other, measure, 1.0f);
        const auto start = std::chrono::steady_clock::now();
        const TimelineState s = evaluate_timeline(project, measure, 1.0f);
        const auto end = std::chrono::steady_clock::now();
        if (s.camera.zoom == 12345.0f) fmt::print("");  // keep the work observable
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

void crowds(const std::string& only) {
    const std::pair<Crowd, const char*> layouts[] = {
        {Crowd::Overlapping, "texts 10 apart, overlapping"},
        {Crowd::Spread, "texts 200 apart"},
        {Crowd::Stacked, "stacked in one place"},
        {Crowd::Labelled, "drawings each with its label, 100 a row"},
    };
    for (const auto& [crowd, name] : layouts) {
        if (!only.empty() && std::string(name).find(only) == std::string::npos) continue;
        const std::vector<int> counts =
            crowd == Crowd::Stacked    ? std::vector<int>{3000, 10000, 30000}
            : crowd == Crowd::Labelled ? std::vector<int>{1000, 3000, 10000}
                                       : std::vector<int>{300, 1000, 3000};
        double before = 0.0;
        for (const int count : counts) {
            const double ms = plan_ms(crowd_project(crowd, count));
            fmt::print("camera plan, {:5} items {}: {:10.1f} ms{}\n", count, name, ms,
                       before > 0.0 ? fmt::format(" ({:.1f}x the case before)", ms / before) : "");
            std::fflush(stdout);
            before = ms;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "plan") {
        crowds(argc > 2 ? argv[2] : "");
        return 0;
    }
    const long calls = argc > 1 ? std::atol(argv[1]) : 50000;
    const std::pair<Glides, const char*> cases[] = {
        {Glides::None, "no glides"},
        {Glides::Copies, "10 glides copying earlier items"},
        {Glides::Reworded, "10 glides found by shared words"},
    };
    for (const auto& [glides, name] : cases) {
        const Project p = make_project(glides);
        // The machine is shared: the best of five rounds is the cost itself.
        double best = ns_per_call(p, calls / 10);
        for (int round = 0; round < 5; ++round) best = std::min(best, ns_per_call(p, calls));
        fmt::print("evaluate_timeline, 100 items, {}: {:.2f} us per call\n", name, best / 1000.0);
    }
    // Each call the first after a change.
    for (const auto& [moves, name] : {std::pair{Moves::One, "the first call after a change (an item moved)"},
                                      std::pair{Moves::All, "the first call after every item moved"}}) {
        for (const int count : {100, 1000, 10000}) {
            const Project p = make_project(Glides::None, count);
            const long n = std::max(3L, calls / 20 * 100 / count / 10);
            double best = ns_per_call(p, std::max(1L, n / 5), moves);
            for (int round = 0; round < 3; ++round) best = std::min(best, ns_per_call(p, n, moves));
            fmt::print("evaluate_timeline, {} items, {}: {:.2f} us per call\n", count, name, best / 1000.0);
        }
    }
    crowds("");
    return 0;
}
