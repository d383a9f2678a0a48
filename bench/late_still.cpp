// Cost of one still late in a long project, as `--still` paints it: a board
// of 1,000, 3,000, 10,000 and 30,000 items (drawings, texts in the ordinary
// and the pen font, some turned, some with marks) of which the camera shows a
// few, painted at 1920 x 1080 near the end of the video. The items are spread
// out in rows, or all stacked in one place (as an agent adding items without
// positions gets them, or a pasted list): that still is painted while the
// fifth item is drawn, so that it measures what the timeline keeps for the
// whole board rather than the painting of every item at once; then again
// while the last item is drawn, when every item is in view at once.
//
// Then a project holding one 50 MB text, through the program itself: its
// `--still` and `tool get_project`, each a process of its own.
//
// Then a picture item whose file holds far more pixels than bytes (PNGs of
// 10000, 18000 and 20000 pixels a side, a JPEG of 16000 x 12000, each of two
// flat colours and a megabyte or so), its `--still`.
//
//   bench_late_still                     every case, each in a process of its own
//   bench_late_still ITEMS [rows|stacked|stacked-late]     one board
//   bench_late_still pictures            the pictures alone
//
// For each board: the renderer's set-up, the frame's wall-clock and processor
// time, and the process's peak resident memory; for the long text, each
// door's wall-clock time and peak resident memory beside the file's size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "model/project.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "offscreen/frame_renderer.hpp"
#include "support/large_pictures.hpp"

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

model::Project project_of(int items, bool stacked) {
    const char* drawings[] = {"Light bulb", "House", "Tree", "Rocket", "Gear", "Clock"};
    const model::Emphasis marks[] = {model::Emphasis::None, model::Emphasis::Underline, model::Emphasis::Circle,
                                     model::Emphasis::Highlight, model::Emphasis::Pulse};
    model::Project p = model::default_project();
    p.hand_look = model::HandLook::Classic;
    for (int i = 0; i < items; ++i) {
        model::Element e;
        e.id = std::uint64_t(i + 1);
        // Rows of ten, going on down the board.
        e.pos = stacked ? model::Pair{0.0f, 0.0f}
                        : model::Pair{float((i % 10) * 420 - 1900), float((i / 10) * 300 - 1000)};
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

// Where the still is taken on a stacked board: while the fifth item is drawn,
// or late, while the last is, when every item is in view at once.
enum class When { Early, Late };

void measure(int items, bool stacked, When when = When::Early) {
    const model::Project project = project_of(items, stacked);
    auto start = Clock::now();
    double cpu_start = cpu_ms();
    offscreen::FrameRenderer r = offscreen::new_frame_renderer(project, 1080, model::VideoShape::Wide);
    const double setup = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double setup_cpu = cpu_ms() - cpu_start;

    // Late: the last item is being drawn; early on a stack, the fifth.
    const float t = stacked && when == When::Early ? 0.9f * 4.0f + 0.5f : model::timeline_duration(r.project) - 0.8f;
    start = Clock::now();
    cpu_start = cpu_ms();
    const std::vector<std::uint8_t> frame = offscreen::run_offscreen_frame(r, t);
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double cpu = cpu_ms() - cpu_start;
    fmt::print("{:6} items {}, still at {:7.1f} s: set-up {:8.1f} ms ({:8.1f} ms processor), frame {:8.1f} ms "
               "({:8.1f} ms processor), peak memory {:7.1f} MB{}\n",
               items, stacked ? (when == When::Late ? "stacked, late" : "stacked") : "in rows", t, setup, setup_cpu,
               wall, cpu, peak_mb(),
               frame.empty() ? " (no frame)" : "");
}

// A project of a few items and one text of about `bytes` bytes: words and
// lines, as a pasted document would give.
model::Project long_text_project(std::size_t bytes) {
    model::Project p = model::default_project();
    std::string text;
    text.reserve(bytes + 64);
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        text += fmt::format("Line {} of a long pasted document, with words to wrap", line);
        text += line % 7 == 6 ? "\n\n" : "\n";
    }
    const char* drawings[] = {"Light bulb", "House", "Rocket"};
    for (int i = 0; i < 4; ++i) {
        model::Element e;
        e.id = std::uint64_t(i + 1);
        e.pos = {float(i * 900 - 1300), 0.0f};
        if (i == 2)
            e.kind = model::TextKind{std::move(text), 44.0f, ""};
        else
            e.kind = model::DrawingKind{drawings[i % 3]};
        p.elements.push_back(std::move(e));
    }
    p.next_id = 5;
    return p;
}

// Runs the program with `args` and waits for it: its wall-clock time, peak
// resident memory and exit status. The machine is shared: a case that grows
// past 4 GB or runs for five minutes of processor time is stopped instead.
struct Run {
    double ms = 0.0;
    double peak_mb = 0.0;
    int status = -1;
};

Run run_program(const std::string& program, const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit memory{rlim_t(4000000000), rlim_t(4000000000)};
        const rlimit processor{300, 300};
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_CPU, &processor);
        // The program's answer itself is not wanted: only what making it cost.
        if (const int null = open("/dev/null", O_WRONLY); quiet && null >= 0) dup2(null, STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.peak_mb = double(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return run;
}

int long_text(const std::filesystem::path& program) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / fmt::format("bench_long_text_{}", getpid());
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "long.strovel";
    {
        std::ofstream out(file, std::ios::binary);
        out << model::write_project_pretty(long_text_project(std::size_t(50) << 20));
    }
    const double file_mb = double(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    const std::pair<const char*, std::vector<std::string>> doors[] = {
        {"--still", {file.string(), "--still", (dir / "still.png").string(), "--preview-at", "3"}},
        {"tool get_project", {"tool", "get_project", file.string()}},
    };
    int failed = 0;
    for (const auto& [door, args] : doors) {
        const Run run = run_program(program.string(), args, true);
        fmt::print("50 MB text ({:.1f} MB file), {:16}: {:8.1f} ms, peak memory {:7.1f} MB ({:.1f}x the file){}\n",
                   file_mb, door, run.ms, run.peak_mb, run.peak_mb / file_mb,
                   run.status == 0 ? "" : fmt::format(" (exit status {})", run.status));
        std::fflush(stdout);
        failed += run.status != 0;
    }
    std::filesystem::remove_all(dir);
    return failed;
}

int huge_pictures(const std::filesystem::path& program) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / fmt::format("bench_huge_pictures_{}", getpid());
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::uint32_t w, h;
        bool jpeg;
    };
    int failed = 0;
    for (const Case c : {Case{"10000.png", 10000, 10000, false}, Case{"18000.png", 18000, 18000, false},
                         Case{"20000.png", 20000, 20000, false}, Case{"16000x12000.jpg", 16000, 12000, true}}) {
        const std::filesystem::path picture = dir / c.name;
        // Two flat colours, left and right, written row by row.
        std::vector<std::uint8_t> row = test_support::two_colour_row(c.w, {30, 150, 60}, {120, 40, 200});
        if (!(c.jpeg ? test_support::write_rows_jpeg(picture, c.w, c.h, std::move(row))
                     : test_support::write_rows_png(picture, c.w, c.h, std::move(row)))) {
            fmt::print("couldn't write {}\n", picture.string());
            ++failed;
            continue;
        }
        model::Project project = model::default_project();
        model::Element e;
        e.id = 1;
        e.kind = model::ImageKind{picture.string(), 900.0f, 900.0f * float(c.h) / float(c.w)};
        project.elements.push_back(e);
        project.next_id = 2;
        const std::filesystem::path file = dir / "picture.strovel";
        {
            std::ofstream out(file, std::ios::binary);
            out << model::write_project_pretty(project);
        }
        const Run run =
            run_program(program.string(), {file.string(), "--still", (dir / "still.png").string(), "--preview-at", "30"},
                        true);
        fmt::print("picture of {:5} x {:5} ({:4.1f} MB {}), --still: {:8.1f} ms, peak memory {:7.1f} MB{}\n", c.w, c.h,
                   double(std::filesystem::file_size(picture)) / 1e6, c.jpeg ? "JPEG" : "PNG ", run.ms, run.peak_mb,
                   run.status == 0 ? "" : fmt::format(" (exit status {})", run.status));
        std::fflush(stdout);
        failed += run.status != 0;
        std::filesystem::remove(picture);
    }
    std::filesystem::remove_all(dir);
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    // The program sits beside the bench folder.
    const std::filesystem::path program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "ovrane";
    if (argc > 1 && std::string_view(argv[1]) == "pictures") return huge_pictures(program) == 0 ? 0 : 1;
    if (argc > 1) {
        const std::string layout = argc > 2 ? argv[2] : "rows";
        measure(std::max(1, std::atoi(argv[1])), layout.starts_with("stacked"),
                layout == "stacked-late" ? When::Late : When::Early);
        return 0;
    }
    // A process per case, so that each peak is its own.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    int failed = 0;
    for (const char* layout : {"rows", "stacked", "stacked-late"}) {
        for (const int items : {1000, 3000, 10000, 30000}) {
            std::fflush(stdout);
            const Run run = run_program(self.string(), {std::to_string(items), layout}, false);
            if (run.status != 0)
                fmt::print("{:6} items {}: failed (exit status {}) at peak memory {:.1f} MB\n", items, layout,
                           run.status, run.peak_mb);
            failed += run.status != 0;
        }
    }
    failed += long_text(program);
    failed += huge_pictures(program);
    return failed == 0 ? 0 : 1;
}
