// Two builds of the program run the same command in turns, to tell whether
// one costs more than the other on a machine that other work shares: each
// pair runs both, the one that goes first alternating from pair to pair,
// so that a load that comes and goes falls on both alike. For each run the
// wall time and the CPU time (user and system) of the program and of every
// process it started (its vector helper, ffmpeg) are taken; the medians of
// each build, the ratios new/old pair by pair (median, lowest, highest) and
// the CPU per frame are reported, with the spread of each build's own runs
// as the noise. The CPU of the program and its helper alone (all but
// ffmpeg's, whose share of a 1080p export is most of it) is reported
// apart, read from the program's counts before it is reaped. The outputs of the two builds are compared byte for byte.
//
//   bench_side_by_side OLD NEW [--pairs N] [--frames F] -- ARG...
//       ARG "{out}" is replaced by a fresh output path of each run (its
//       extension taken from --out-ext, default mp4). Without --frames the
//       frames of an MP4 output are counted with ffprobe.
//   bench_side_by_side --pictures DIR
//       writes DIR/pictures.strovel: five SVG and three Lottie pictures
//       (written by this program) shown in turn with camera moves, and
//       prints its path.
//
// Example: bench_side_by_side /base/ovrane build/release/ovrane --pairs 12 --
//              examples/explainer.strovel --export {out} --quality 1080
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secs_of(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

struct Run {
    double wall = 0.0;
    double cpu = 0.0;      // user + system, the program and every process it started
    double program = 0.0;  // of these, the program's own and its vector helper's: all but ffmpeg's
    bool ok = false;
};

// The CPU seconds of an ended child not yet reaped, from its own counts
// (utime, stime) and those of the children it reaped (cutime, cstime).
struct OwnAndReaped {
    double own = 0.0;
    double reaped = 0.0;
};

OwnAndReaped stat_of_ended(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The fields after the command name, which is in parentheses.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // Field 3 is the state; utime is field 14, stime 15, cutime 16, cstime 17.
    if (fields.size() < 15) return {};
    const double tick = double(::sysconf(_SC_CLK_TCK));
    auto field = [&](int n) { return std::atof(fields[std::size_t(n - 3)].c_str()) / tick; };
    return {field(14) + field(15), field(16) + field(17)};
}

// CPU seconds (user and system) of every process this one has reaped.
double children_cpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return secs_of(usage.ru_utime) + secs_of(usage.ru_stime);
}

Run run_once(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double before = children_cpu();
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The program's talk would mix with the report.
        if (std::FILE* null = std::fopen("/dev/null", "w")) {
            ::dup2(::fileno(null), STDOUT_FILENO);
            ::dup2(::fileno(null), STDERR_FILENO);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    Run run;
    if (pid < 0) return run;
    // Its counts are read once it has ended, before it is reaped: what its
    // children took (ffmpeg) apart from its own.
    siginfo_t ended{};
    while (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    run.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const OwnAndReaped counts = stat_of_ended(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Processes the program left to end after it (its vector helper ends
    // with it, under a watcher of its own) come to us as their reaper: the
    // run is over when they are, and their time is the run's too.
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    const double after = children_cpu();
    run.cpu = after - before;
    run.program = run.cpu - counts.reaped;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::ranges::sort(v);
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The spread of a build's own runs: (highest - lowest) / median.
double spread(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    const auto [lo, hi] = std::ranges::minmax(v);
    return (hi - lo) / median(v);
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::optional<long> mp4_frames(const fs::path& path) {
    const std::string command = fmt::format(
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '{}'",
        path.string());
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    long frames = 0;
    const bool read = std::fscanf(pipe, "%ld", &frames) == 1;
    ::pclose(pipe);
    if (!read || frames <= 0) return std::nullopt;
    return frames;
}

std::string load_average() {
    std::string text = read_all("/proc/loadavg");
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

// ---- the pictures project ----

// An SVG of `rings` rings of petals with gradients and strokes: enough
// paths that drawing it costs what a real illustration does.
std::string flower_svg(int seed, int rings) {
    std::string out = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\" viewBox=\"0 0 400 400\">\n"
        "<defs><radialGradient id=\"g\"><stop offset=\"0\" stop-color=\"#{:06x}\"/>"
        "<stop offset=\"1\" stop-color=\"#{:06x}\"/></radialGradient>"
        "<linearGradient id=\"l\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fff6d0\"/>"
        "<stop offset=\"1\" stop-color=\"#{:06x}\"/></linearGradient></defs>\n"
        "<rect x=\"10\" y=\"10\" width=\"380\" height=\"380\" rx=\"40\" fill=\"url(#l)\" stroke=\"#223\" stroke-width=\"6\"/>\n",
        0xff8040 + seed * 0x101010, 0x4060c0 + seed * 0x050a10, 0x80c0ff - seed * 0x102000);
    for (int ring = 0; ring < rings; ++ring) {
        const int petals = 8 + ring * 4;
        const double radius = 170.0 - ring * (150.0 / rings);
        for (int k = 0; k < petals; ++k) {
            const double a = (k + 0.5 * ring) * 2.0 * M_PI / petals;
            const double x = 200.0 + radius * std::cos(a);
            const double y = 200.0 + radius * std::sin(a);
            const double cx = 200.0 + radius * 0.6 * std::cos(a + 0.3);
            const double cy = 200.0 + radius * 0.6 * std::sin(a + 0.3);
            out += fmt::format(
                "<path d=\"M200 200 Q{:.1f} {:.1f} {:.1f} {:.1f} T200 200Z\" fill=\"url(#g)\" fill-opacity=\"0.7\" "
                "stroke=\"#{:06x}\" stroke-width=\"2\"/>\n",
                cx, cy, x, y, (0x203040 + ring * 0x201008 + seed * 0x080808) & 0xffffff);
        }
    }
    out += "<circle cx=\"200\" cy=\"200\" r=\"28\" fill=\"#ffd24a\" stroke=\"#332\" stroke-width=\"5\"/>\n</svg>\n";
    return out;
}

// A Lottie of `shapes` shapes turning and growing over 90 frames at 30
// frames per second.
std::string spinner_lottie(int seed, int shapes) {
    std::string layers;
    for (int k = 0; k < shapes; ++k) {
        const double x = 100.0 + 300.0 * ((k * 37 + seed * 11) % 10) / 10.0;
        const double y = 100.0 + 300.0 * ((k * 53 + seed * 7) % 10) / 10.0;
        const double r = (k % 3) / 2.0, g = ((k + seed) % 4) / 3.0, b = ((k * 2 + seed) % 5) / 4.0;
        if (!layers.empty()) layers += ",\n";
        layers += fmt::format(
            R"({{"ddd":0,"ind":{},"ty":4,"nm":"s{}","sr":1,"ip":0,"op":90,"st":0,"bm":0,"ao":0,)"
            R"("ks":{{"o":{{"a":0,"k":100}},"r":{{"a":1,"k":[{{"t":0,"s":[0],"i":{{"x":[0.5],"y":[0.5]}},"o":{{"x":[0.5],"y":[0.5]}}}},{{"t":90,"s":[{}]}}]}},)"
            R"("p":{{"a":0,"k":[{:.1f},{:.1f},0]}},"a":{{"a":0,"k":[0,0,0]}},)"
            R"("s":{{"a":1,"k":[{{"t":0,"s":[60,60,100],"i":{{"x":[0.5],"y":[0.5]}},"o":{{"x":[0.5],"y":[0.5]}}}},{{"t":45,"s":[120,120,100],"i":{{"x":[0.5],"y":[0.5]}},"o":{{"x":[0.5],"y":[0.5]}}}},{{"t":90,"s":[60,60,100]}}]}}}},)"
            R"("shapes":[{{"ty":"gr","nm":"g","it":[)"
            R"({{"ty":"{}","nm":"p","d":1,"p":{{"a":0,"k":[0,0]}},"s":{{"a":0,"k":[90,{}]}}{}}},)"
            R"({{"ty":"fl","nm":"f","c":{{"a":0,"k":[{:.2f},{:.2f},{:.2f},1]}},"o":{{"a":0,"k":100}},"r":1}},)"
            R"({{"ty":"st","nm":"st","c":{{"a":0,"k":[0.1,0.1,0.15,1]}},"o":{{"a":0,"k":100}},"w":{{"a":0,"k":6}},"lc":2,"lj":2}},)"
            R"({{"ty":"tr","p":{{"a":0,"k":[0,0]}},"a":{{"a":0,"k":[0,0]}},"s":{{"a":0,"k":[100,100]}},"r":{{"a":0,"k":0}},"o":{{"a":0,"k":100}}}}]}}]}})",
            k + 1, k, (k % 2 ? 360 : -360), x, y, k % 2 ? "rc" : "el", 50 + 10 * (k % 4),
            k % 2 ? R"(,"r":{"a":0,"k":12})" : "", r, g, b);
    }
    return fmt::format(R"({{"v":"5.5.2","fr":30,"ip":0,"op":90,"w":500,"h":500,"nm":"spinner{}","ddd":0,"assets":[],"layers":[
{}
]}})",
                       seed, layers);
}

// Eight pictures, each shown in a shot of its own with a label, the camera
// moving between the shots; the Lottie ones play while they are in view.
int write_pictures_project(const fs::path& folder) {
    fs::create_directories(folder);
    std::string elements;
    int id = 1;
    auto add = [&](const std::string& kind, double x, double y, const char* reveal, double draw, double move) {
        if (!elements.empty()) elements += ",\n";
        elements += fmt::format(
            R"(    {{"id": {}, "kind": {}, "pos": [{:.1f}, {:.1f}], "scale": 1.0, "color": [34, 34, 40], "fill": null, )"
            R"("reveal": "{}", "draw_secs": {:.1f}, "pause_secs": 0.6, "move_secs": {:.1f}, )"
            R"("camera": {{"center": [{:.1f}, {:.1f}], "zoom": 1.0}}}})",
            id++, kind, x, y, reveal, draw, move, x, y + 120.0);
    };
    for (int k = 0; k < 8; ++k) {
        const bool lottie = k == 1 || k == 4 || k == 6;  // three of the eight
        const std::string name = lottie ? fmt::format("spinner{}.json", k) : fmt::format("flower{}.svg", k);
        std::ofstream(folder / name) << (lottie ? spinner_lottie(k, 12) : flower_svg(k, 6));
        const double x = (k % 4) * 1500.0 - 2250.0;
        const double y = (k / 4) * 1200.0 - 600.0;
        const std::string kind =
            lottie ? fmt::format(R"({{"Vector": {{"path": "{}", "w": 500, "h": 500, "frames": 90, "fps": 30}}}})", name)
                   : fmt::format(R"({{"Vector": {{"path": "{}", "w": 400, "h": 400, "frames": 0, "fps": 0}}}})", name);
        add(kind, x, y, k % 2 ? "Pop" : "Draw", 1.0, 0.8);
        add(fmt::format(R"({{"Text": {{"text": "Picture {}", "size": 64, "font": "Clean"}}}})", k + 1), x, y + 330.0,
            "Typewriter", 0.6, 0.0);
    }
    const fs::path project = folder / "pictures.strovel";
    std::ofstream(project) << fmt::format(
        "{{\n  \"format\": \"strovel/1\",\n  \"title\": \"Pictures\",\n  \"click_to_advance\": false,\n"
        "  \"elements\": [\n{}\n  ],\n"
        "  \"background\": [255, 255, 255], \"hand\": \"Marker\", \"skin\": [240, 200, 170], \"music\": null,\n"
        "  \"music_volume\": 0.6, \"zoom_out_at_end\": true, \"end_hold_secs\": 1.0, \"next_id\": {},\n"
        "  \"voice_pacing\": \"Flow\", \"camera_style\": \"Swoop\", \"camera_drift\": true, \"captions\": false,\n"
        "  \"sfx\": false, \"sfx_volume\": 0.5, \"hand_look\": \"Asset\", \"sleeve\": \"BlueShirt\",\n"
        "  \"left_handed\": false, \"hand_shadow\": true, \"hand_photo\": null, \"hand_asset\": \"\", \"hand_size\": 1.0,\n"
        "  \"texture\": \"Paper\", \"vignette\": true, \"shape\": \"Wide\", \"motion\": \"Lively\", \"punch_in\": true,\n"
        "  \"caption_style\": \"Auto\", \"music_bpm\": null, \"beat_sync\": true\n}}\n",
        elements, id);
    fmt::print("{}\n", project.string());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--pictures") return write_pictures_project(args[1]);
    std::vector<std::string> programs;
    std::vector<std::string> command;
    int pairs = 6;
    std::optional<long> frames;
    std::string out_ext = "mp4";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            command.assign(args.begin() + long(i) + 1, args.end());
            break;
        }
        if (args[i] == "--pairs" && i + 1 < args.size()) {
            pairs = std::atoi(args[++i].c_str());
        } else if (args[i] == "--frames" && i + 1 < args.size()) {
            frames = std::atol(args[++i].c_str());
        } else if (args[i] == "--out-ext" && i + 1 < args.size()) {
            out_ext = args[++i];
        } else {
            programs.push_back(args[i]);
        }
    }
    if (programs.size() != 2 || command.empty() || pairs < 1) {
        fmt::print(stderr,
                   "usage: bench_side_by_side OLD NEW [--pairs N] [--frames F] [--out-ext EXT] -- ARG...\n"
                   "       bench_side_by_side --pictures DIR\n");
        return 2;
    }
    // Every process a run leaves behind is handed to us when its parent
    // ends, so that none of their time is missed.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const fs::path scratch = fs::temp_directory_path() / fmt::format("side_by_side_{}", ::getpid());
    fs::create_directories(scratch);
    auto args_for = [&](const fs::path& out) {
        std::vector<std::string> a = command;
        for (std::string& s : a)
            if (s == "{out}") s = out.string();
        return a;
    };

    fmt::print("old: {}\nnew: {}\ncommand: {}\npairs: {}, load at start {}\n", programs[0], programs[1],
               fmt::join(command, " "), pairs, load_average());
    std::vector<double> wall[2], cpu[2], program[2], wall_ratio, cpu_ratio, program_ratio;
    bool same_output = true;
    for (int pair = 0; pair < pairs; ++pair) {
        Run runs[2];
        std::string outputs[2];
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (pair % 2 == 0) ? turn : 1 - turn;
            const fs::path out = scratch / fmt::format("out{}.{}", which, out_ext);
            std::error_code ec;
            fs::remove_all(out, ec);
            runs[which] = run_once(programs[which], args_for(out));
            if (!runs[which].ok) {
                fmt::print(stderr, "{} failed\n", programs[which]);
                return 1;
            }
            if (fs::is_regular_file(out)) outputs[which] = read_all(out);
            if (!frames && pair == 0 && which == 1 && out_ext == "mp4") frames = mp4_frames(out);
        }
        if (outputs[0] != outputs[1]) same_output = false;
        for (int which = 0; which < 2; ++which) {
            wall[which].push_back(runs[which].wall);
            cpu[which].push_back(runs[which].cpu);
            program[which].push_back(runs[which].program);
        }
        program_ratio.push_back(runs[1].program / runs[0].program);
        wall_ratio.push_back(runs[1].wall / runs[0].wall);
        cpu_ratio.push_back(runs[1].cpu / runs[0].cpu);
        fmt::print("pair {:2}: wall {:7.3f} {:7.3f} s ({:.3f}x)  cpu {:7.3f} {:7.3f} s ({:.3f}x)  "
                   "program {:7.3f} {:7.3f} s ({:.3f}x)\n",
                   pair + 1, runs[0].wall, runs[1].wall, wall_ratio.back(), runs[0].cpu, runs[1].cpu, cpu_ratio.back(),
                   runs[0].program, runs[1].program, program_ratio.back());
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);

    const auto [wlo, whi] = std::ranges::minmax(wall_ratio);
    const auto [clo, chi] = std::ranges::minmax(cpu_ratio);
    fmt::print("load at end {}\n", load_average());
    fmt::print("median wall: old {:.3f} s, new {:.3f} s; ratio of medians {:.3f}; pair ratios median {:.3f} "
               "(lowest {:.3f}, highest {:.3f})\n",
               median(wall[0]), median(wall[1]), median(wall[1]) / median(wall[0]), median(wall_ratio), wlo, whi);
    fmt::print("median cpu:  old {:.3f} s, new {:.3f} s; ratio of medians {:.3f}; pair ratios median {:.3f} "
               "(lowest {:.3f}, highest {:.3f})\n",
               median(cpu[0]), median(cpu[1]), median(cpu[1]) / median(cpu[0]), median(cpu_ratio), clo, chi);
    const auto [plo, phi] = std::ranges::minmax(program_ratio);
    fmt::print("median cpu of the program and its helper (all but ffmpeg): old {:.3f} s, new {:.3f} s; ratio of "
               "medians {:.3f}; pair ratios median {:.3f} (lowest {:.3f}, highest {:.3f})\n",
               median(program[0]), median(program[1]), median(program[1]) / median(program[0]), median(program_ratio),
               plo, phi);
    fmt::print("noise (spread of a build's own runs): wall old {:.1f} %, new {:.1f} %; cpu old {:.1f} %, new {:.1f} %; "
               "program old {:.1f} %, new {:.1f} %\n",
               100.0 * spread(wall[0]), 100.0 * spread(wall[1]), 100.0 * spread(cpu[0]), 100.0 * spread(cpu[1]),
               100.0 * spread(program[0]), 100.0 * spread(program[1]));
    if (frames)
        fmt::print("frames {}: cpu per frame old {:.2f} ms, new {:.2f} ms; of the program and its helper old {:.2f} ms, "
                   "new {:.2f} ms\n",
                   *frames, 1000.0 * median(cpu[0]) / *frames, 1000.0 * median(cpu[1]) / *frames,
                   1000.0 * median(program[0]) / *frames, 1000.0 * median(program[1]) / *frames);
    fmt::print("outputs byte for byte the same: {}\n", same_output ? "yes" : "NO");
    return 0;
}
