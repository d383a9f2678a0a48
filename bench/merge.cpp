// Cost of carrying one writer's change over onto another writer's newer file
// (the merge every door runs under the file's lock when the file changed
// meanwhile), beside reading and writing that file, at 1,000, 4,000 and
// 16,000 items.
//
//   bench_merge [rounds]
#include "model/project_file.hpp"
#include "model/project_merge.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

using namespace ovrane::model;

namespace {

// `count` items of every kind, some narrated, some with cameras, numbered
// upwards or, `reversed`, downwards.
Project make_project(std::size_t count, bool reversed) {
    Project p = default_project();
    for (std::size_t i = 0; i < count; ++i) {
        Element e;
        e.id = reversed ? count - i : i + 1;
        e.pos = {static_cast<float>((i % 40) * 300), static_cast<float>((i / 40) * 400)};
        e.draw_secs = 1.5f;
        switch (i % 5) {
        case 0: e.kind = TextKind{"Point number " + std::to_string(i), 48.0f, "Clean"}; break;
        case 1: e.kind = DrawingKind{"rocket"}; break;
        case 2: e.kind = ImageKind{"photo" + std::to_string(i) + ".png", 640.0f, 480.0f}; break;
        case 3: e.kind = VectorKind{"icon.svg", 300.0f, 300.0f, 60.0f, 30.0f}; break;
        default:
            e.kind = WebKind{Card{"stat", {{"value", std::to_string(i)}, {"label", "users"}}, true, ""}, 700.0f,
                             500.0f, 30.0f, 30.0f};
        }
        if (i % 3 == 0) e.narration = Narration{"Said over item " + std::to_string(i), "system", "Alex", "n.wav", 2.0f, 0.0f};
        if (i % 4 == 1) e.camera = Camera{{e.pos[0], e.pos[1]}, 1.1f};
        p.elements.push_back(std::move(e));
    }
    p.next_id = count + 1;
    return p;
}

// The best of `rounds` timings of `work`, in milliseconds: the machine is
// shared, so the fastest round is the cost itself.
double best_ms(int rounds, const std::function<void()>& work) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (const std::size_t count : {1000u, 4000u, 16000u}) {
        for (const bool reversed : {false, true}) {
            const Project base = make_project(count, reversed);
            // One edit on each side, far apart.
            Project theirs = base;
            std::get_if<TextKind>(&theirs.elements[count / 5 * 1].kind)->text = "Theirs";
            Project mine = base;
            mine.elements[count / 5 * 4].pos = {1.0f, 2.0f};
            // Both reorder as well: theirs takes the last item to the front,
            // mine takes the first to the end.
            Project theirs_moved = theirs;
            std::rotate(theirs_moved.elements.rbegin(), theirs_moved.elements.rbegin() + 1,
                        theirs_moved.elements.rend());
            Project mine_moved = mine;
            std::rotate(mine_moved.elements.begin(), mine_moved.elements.begin() + 1, mine_moved.elements.end());

            std::size_t sink = 0;
            const double edits = best_ms(rounds, [&] { sink += carry_change_over(base, mine, theirs).project.elements.size(); });
            const double moves = best_ms(rounds, [&] {
                sink += carry_change_over(base, mine_moved, theirs_moved).project.elements.size();
            });
            const std::string text = write_project_pretty(base);
            const double write = best_ms(rounds, [&] { sink += write_project_pretty(base).size(); });
            const double read = best_ms(rounds, [&] { sink += parse_project_json(text)->elements.size(); });
            if (sink == 1) fmt::print("");  // keep the work observable
            fmt::print("{:>6} items{}: merge, one edit each side {:8.2f} ms; with a move each side {:8.2f} ms; "
                       "read {:7.2f} ms; write {:7.2f} ms ({:.1f} MB)\n",
                       count, reversed ? " (ids downwards)" : "                ", edits, moves, read, write,
                       static_cast<double>(text.size()) / 1e6);
        }
    }
    return 0;
}
