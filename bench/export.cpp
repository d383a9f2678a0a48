// Cost of a whole MP4 export against ffmpeg alone, for three projects: a
// 20-second project of 30 items (drawings and texts in six shots, camera
// moves between the shots, a few sliding entrances, no cards), the example
// project of the README (the hand, camera swoops with motion blur, texts, a
// card, which is captured once and then comes from the card cache), and a
// board crossed by long camera swoops. Each is exported at 1080p as an MP4
// and as a folder of PNG frames; then the frames of the PNG export are
// piped into ffmpeg with the export's arguments. (They are the frames the
// export paints, painted side by side as it paints them: a single painter
// of the bench's own has given a few pixels otherwise.) Reported for each: both wall times and their ratio, the CPU
// seconds this process spent per frame during the export (ffmpeg's own
// beside it), this process's peak memory during the export, and the time
// of the PNG frames export. The export should take at most 1.5 times as
// long as ffmpeg alone on the 20-second project, and 1.1 times on the
// example (1.25 times when restricted to two processors). The export's MP4
// must be byte for byte the one ffmpeg alone makes of the same frames: the
// export adds nothing of its own to the video. The example's PNG frames
// should take at most 1.5 times as long as its MP4 export (the frames are
// compressed side by side, so the painters do not wait on one zlib thread).
//
// Then a 5-minute GIF (the same kind of board, 90 shots) is exported at the
// GIF size and the process's peak memory during it is reported: a GIF keeps
// its frames until the palette is known, and must keep them out of memory
// (target: under 500 MB).
//
//   bench_export [quality] [--export-only | --gif-only | --example]     (default 1080)
//
// --example runs the example project alone (its comparison, no GIF);
// --export-only only exports the example, reporting its wall time, the CPU
// time per frame and the page faults taken (fresh memory touched);
// --paint-example only paints its frames with one painter, reporting the CPU
// time per frame (a steadier figure than wall times on a busy machine).
//
// Restricted to two cores: taskset -c 0,1 bench_export
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include "export/encoder.hpp"
#include "export/export_driver.hpp"
#include "export/prepare.hpp"
#include "model/project_file.hpp"
#include "model/timing.hpp"
#include "paint/band_pool.hpp"
#include "platform/memory.hpp"
#include "platform/process.hpp"
#include "reframe/reframe.hpp"

namespace {

using namespace ovrane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secs_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Peak resident memory of this process since the last reset, in MB.
double peak_resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

// Starts a new peak from the memory in use now, after handing back to the
// system what the allocator still holds of an earlier project's frames.
void reset_peak_resident() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Six shots of five items per cycle, 3.2 s per shot, plus a closing hold:
// one cycle is 20 seconds.
model::Project shots_of_five(int cycles = 1) {
    model::Project p = model::default_project();
    p.background = {250, 248, 240};
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.8f;
    p.hand_look = model::HandLook::Classic;
    const char* drawings[] = {"Light bulb", "Rocket", "Gear", "Star", "Cloud", "Clock", "Laptop", "Coin", "Envelope"};
    const char* words[] = {"Plan", "Build", "Ship it", "Learn fast", "Grow"};
    std::uint64_t id = 1;
    for (int shot = 0; shot < 6 * cycles; ++shot) {
        const model::Pair centre{float(shot % 3) * 2400.0f - 2400.0f, float(shot / 3) * 1500.0f - 750.0f};
        for (int k = 0; k < 5; ++k) {
            model::Element e;
            e.id = id++;
            const bool text = k == 2;
            if (text)
                e.kind = model::TextKind{words[shot % 5], 90.0f, "Clean"};
            else
                e.kind = model::DrawingKind{drawings[(shot * 5 + k) % 9]};
            e.pos = {centre[0] - 600.0f + float(k % 3) * 600.0f, centre[1] - 220.0f + float(k / 3) * 440.0f};
            if (text && cycles > 1) e.kind = model::TextKind{fmt::format("{} {}", words[shot % 5], shot + 1), 90.0f, "Clean"};
            e.color = {30, 40, 70};
            e.scale = 1.2f;
            e.reveal = k == 3 ? model::Reveal::FromLeft : (k == 4 ? model::Reveal::Pop : model::Reveal::Draw);
            if (text) e.reveal = model::Reveal::Typewriter;
            e.move_secs = k == 0 ? 0.4f : 0.0f;
            e.draw_secs = k == 0 ? 0.6f : 0.4f;
            e.pause_secs = k == 0 ? 0.0f : 0.15f;
            e.camera = model::Camera{centre, 1.0f};
            p.elements.push_back(e);
        }
    }
    p.next_id = id;
    return p;
}

// Five items far apart on a wide board, each reached by a slow camera swoop
// of 2.5 seconds, so most frames are painted as moving, blurred pictures.
model::Project long_swoops() {
    model::Project p = model::default_project();
    p.zoom_out_at_end = false;
    p.end_hold_secs = 0.6f;
    p.hand_look = model::HandLook::Classic;
    p.camera_style = model::CameraStyle::Swoop;
    const model::Pair places[] = {{-4200.0f, -2400.0f}, {4200.0f, -2400.0f}, {4200.0f, 2400.0f}, {-4200.0f, 2400.0f}, {0.0f, 0.0f}};
    const char* drawings[] = {"Light bulb", "Rocket", "Gear", "Cloud", "Star"};
    std::uint64_t id = 1;
    for (int k = 0; k < 5; ++k) {
        model::Element drawing;
        drawing.id = id++;
        drawing.kind = model::DrawingKind{drawings[k]};
        drawing.pos = places[k];
        drawing.color = {30, 40, 70};
        drawing.scale = 1.4f;
        drawing.move_secs = 2.5f;
        drawing.draw_secs = 0.8f;
        drawing.pause_secs = 0.2f;
        drawing.camera = model::Camera{places[k], 1.0f};
        model::Element words = drawing;
        words.id = id++;
        words.kind = model::TextKind{fmt::format("Stop {}", k + 1), 90.0f, "Clean"};
        words.pos = {places[k][0], places[k][1] + 330.0f};
        words.reveal = model::Reveal::Typewriter;
        words.move_secs = 0.0f;
        words.draw_secs = 0.5f;
        p.elements.push_back(drawing);
        p.elements.push_back(words);
    }
    p.next_id = id;
    return p;
}

// The example project of the README.
model::Project example_project() {
    const fs::path path = fs::path(OVRANE_SOURCE_DIR) / "examples" / "explainer.strovel";
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    auto project = model::parse_project_json(text);
    if (!project) {
        fmt::print(stderr, "{}: {}\n", path.string(), project.error().display());
        std::exit(1);
    }
    return *project;
}

double secs_of(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

// CPU seconds (user and system) of this process, or of its waited-for
// children.
double cpu_secs(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return secs_of(usage.ru_utime) + secs_of(usage.ru_stime);
}

// What this process has taken so far of the kernel: CPU seconds spent in it,
// and page faults (fresh memory touched).
struct KernelUse {
    double secs = 0.0;
    long faults = 0;
};

KernelUse kernel_use() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {secs_of(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

// The export's frames, painted as the export paints them (motion blur
// included), one after another into one buffer and, when `raw` is given,
// written there; answers how many.
std::uint32_t paint_frames(const model::Project& project, std::uint32_t quality, std::uint32_t& width,
                           std::uint32_t& height, std::uint32_t& blurred, std::uint32_t& paintings,
                           std::FILE* raw = nullptr) {
    // Cards come from the cache the export filled, and times are snapped as
    // the export snaps them.
    auto carded = exporting::render_project_cards(project);
    if (!carded) {
        fmt::print(stderr, "{}\n", carded.error());
        std::exit(1);
    }
    const model::Project timed = model::beat_snapped_copy(*carded);
    exporting::ExportPainter painter =
        exporting::new_export_painter(timed, quality, model::VideoShape::Wide, reframe::reframe_project);
    width = painter.renderer.width;
    height = painter.renderer.height;
    const std::uint32_t total = exporting::export_frame_count(model::video_length(timed), exporting::kVideoFps);
    std::vector<std::uint8_t> frame;
    for (std::uint32_t i = 0; i < total; ++i) {
        const std::uint32_t n = exporting::paint_export_frame(painter, i, exporting::kVideoFps, frame);
        paintings += n;
        if (n > 1) ++blurred;
        if (raw && std::fwrite(frame.data(), 1, frame.size(), raw) != frame.size()) {
            fmt::print(stderr, "Couldn't keep the painted frames\n");
            std::exit(1);
        }
    }
    return total;
}

}  // namespace

// The 5-minute GIF: its length, time and the peak memory while it ran.
bool gif_five_minutes(const fs::path& dir) {
    const model::Project project = shots_of_five(15);
    const float length = model::video_length(project);
    exporting::ExportProgress progress;
    const fs::path gif = dir / "five-minutes.gif";
    reset_peak_resident();
    const double before = peak_resident_mb();
    const auto t0 = Clock::now();
    auto result = exporting::export_animation(project, gif.string(), 360, model::VideoShape::Wide, progress,
                                              reframe::reframe_project);
    const double secs = secs_since(t0);
    const double peak = peak_resident_mb();
    if (!result) {
        fmt::print(stderr, "GIF export failed: {}\n", result.error());
        return false;
    }
    std::error_code ec;
    const auto bytes = fs::file_size(gif, ec);
    fmt::print("5-minute GIF: {:.1f} s of video, {} frames, {:.1f} MB file, exported in {:.1f} s\n", length,
               progress.total.load(), double(bytes) / 1e6, secs);
    fmt::print("peak memory during the GIF export: {:.0f} MB (at its start {:.0f} MB; target under 500) {}\n", peak,
               before, peak < 500.0 ? "OK" : "OVER BUDGET");
    return peak < 500.0;
}

// Whether two files hold the same bytes.
bool same_bytes(const fs::path& a, const fs::path& b) {
    std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
    if (!in_a || !in_b) return false;
    const std::string bytes_a((std::istreambuf_iterator<char>(in_a)), {});
    const std::string bytes_b((std::istreambuf_iterator<char>(in_b)), {});
    return bytes_a == bytes_b;
}

// How one project's export went against ffmpeg alone.
struct Comparison {
    bool ok = false;           // false: something failed
    double ratio = 0.0;        // export wall time / ffmpeg alone's
    double export_secs = 0.0;  // the whole MP4 export
    double png_secs = 0.0;     // the same project exported as PNG frames
    bool identical = false;    // the two MP4 files hold the same bytes
};

// Appends the pixels of a folder's numbered PNG frames to `raw`, in order;
// answers how many, or nothing when one cannot be read.
std::optional<std::uint32_t> png_frames_to_raw(const fs::path& folder, std::FILE* raw) {
    std::vector<std::uint8_t> pixels;
    std::uint32_t count = 0;
    for (;; ++count) {
        const fs::path file = folder / exporting::png_frame_name(count + 1);
        if (!fs::exists(file)) return count;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
        if (std::fwrite(pixels.data(), 1, pixels.size(), raw) != pixels.size()) return std::nullopt;
    }
}

// One project exported as an MP4 and as PNG frames, and set against ffmpeg
// alone fed the frames of the PNG export: the frames the export painted, so
// that the two MP4 files can be compared byte for byte.
Comparison compare_with_ffmpeg(const std::string& name, const model::Project& project, std::uint32_t quality,
                               const fs::path& dir, bool export_only) {
    const float length = model::video_length(project);

    // 1. The whole export.
    exporting::ExportProgress progress;
    const fs::path exported = dir / "export.mp4";
    reset_peak_resident();
    const double cpu_before = cpu_secs(RUSAGE_SELF);
    const double children_before = cpu_secs(RUSAGE_CHILDREN);
    const KernelUse kernel_before = kernel_use();
    const auto t0 = Clock::now();
    auto result = exporting::export_animation(project, exported.string(), quality, model::VideoShape::Wide, progress,
                                              reframe::reframe_project);
    const double export_secs = secs_since(t0);
    const double export_cpu = cpu_secs(RUSAGE_SELF) - cpu_before;
    const double export_children_cpu = cpu_secs(RUSAGE_CHILDREN) - children_before;
    const double export_peak = peak_resident_mb();
    const long export_faults = kernel_use().faults - kernel_before.faults;
    const double export_kernel = kernel_use().secs - kernel_before.secs;
    if (!result) {
        fmt::print(stderr, "{}: export failed: {}\n", name, result.error());
        return {};
    }
    if (export_only) {
        const double frames = double(std::max<std::uint32_t>(
            exporting::export_frame_count(length, exporting::kVideoFps), 1));
        fmt::print("{}: whole export: {:.2f} s, CPU {:.1f} ms per frame ({:.1f} in the kernel), {} page faults\n", name,
                   export_secs, export_cpu * 1000.0 / frames, export_kernel * 1000.0 / frames, export_faults);
        return {true, 1.0, export_secs, 0.0, true};
    }

    // 2. The same project exported as a folder of PNG frames.
    exporting::ExportProgress png_progress;
    const fs::path folder = dir / "frames";
    reset_peak_resident();
    const double png_cpu_before = cpu_secs(RUSAGE_SELF);
    const auto t1 = Clock::now();
    auto png_result = exporting::export_animation(project, folder.string(), quality, model::VideoShape::Wide,
                                                  png_progress, reframe::reframe_project);
    const double png_secs = secs_since(t1);
    const double png_cpu = cpu_secs(RUSAGE_SELF) - png_cpu_before;
    const double png_peak = peak_resident_mb();
    if (!png_result) {
        fmt::print(stderr, "{}: PNG frames export failed: {}\n", name, png_result.error());
        return {};
    }
    struct RemoveAfter {
        fs::path path;
        ~RemoveAfter() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remove_frames{folder};

    // 3. Painting alone, one frame after another (not timed against the
    // budget).
    std::uint32_t width = 0, height = 0, blurred = 0, paintings = 0;
    const auto t2 = Clock::now();
    const std::uint32_t frame_count = paint_frames(project, quality, width, height, blurred, paintings);
    const double paint_secs = secs_since(t2);

    // 4. The exported frames in a file, in memory where /dev/shm is, as
    // `cat frames | ffmpeg ...` would read them. (Frames kept in this
    // process's memory instead were fed markedly slower, which flattered the
    // export.)
    const fs::path raw_path = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : dir) /
                              fmt::format("ovrane-bench-frames-{}.rgba", ::getpid());
    RemoveAfter remove_raw{raw_path};
    {
        std::FILE* raw = std::fopen(raw_path.c_str(), "wb");
        if (!raw) {
            fmt::print(stderr, "Couldn't create {}\n", raw_path.string());
            return {};
        }
        const auto kept = png_frames_to_raw(folder, raw);
        std::fclose(raw);
        if (kept != frame_count) {
            fmt::print(stderr, "{}: the PNG export's frames couldn't be read back\n", name);
            return {};
        }
    }

    // 5. ffmpeg alone, fed the exported frames with the export's arguments.
    const fs::path alone = dir / "alone.mp4";
    const double alone_children_before = cpu_secs(RUSAGE_CHILDREN);
    const auto t3 = Clock::now();
    auto ffmpeg = exporting::start_ffmpeg_encoder(
        exporting::mp4_ffmpeg_args(width, height, exporting::kVideoFps, length, std::nullopt, alone.string()));
    if (!ffmpeg) {
        fmt::print(stderr, "{}\n", ffmpeg.error());
        return {};
    }
    {
        std::FILE* frames = std::fopen(raw_path.c_str(), "rb");
        if (!frames) {
            fmt::print(stderr, "Couldn't read {}\n", raw_path.string());
            return {};
        }
        std::vector<char> frame(std::size_t(width) * height * 4);
        while (std::fread(frame.data(), 1, frame.size(), frames) == frame.size()) {
            if (!ffmpeg->child.write_stdin(std::string_view(frame.data(), frame.size()))) {
                std::fclose(frames);
                fmt::print(stderr, "{}\n", exporting::ffmpeg_failure_message(*ffmpeg));
                return {};
            }
        }
        std::fclose(frames);
    }
    auto status = ffmpeg->child.wait();
    const double ffmpeg_secs = secs_since(t3);
    const double ffmpeg_cpu = cpu_secs(RUSAGE_CHILDREN) - alone_children_before;
    if (!status || !platform::succeeded(*status)) {
        fmt::print(stderr, "{}\n", exporting::ffmpeg_failure_message(*ffmpeg));
        return {};
    }

    const double ratio = export_secs / ffmpeg_secs;
    const bool identical = same_bytes(exported, alone);
    const double per_frame_ms = 1000.0 / double(std::max<std::uint32_t>(frame_count, 1));
    fmt::print("== {}: {:.2f} s, {} frames of {}x{}, {} motion-blurred ({} paintings in all)\n", name, length,
               frame_count, width, height, blurred, paintings);
    fmt::print("painting alone (one painter):              {:.2f} s ({:.1f} ms per frame)\n", paint_secs,
               paint_secs * per_frame_ms);
    fmt::print("ffmpeg alone, fed the exported frames:     {:.2f} s (ffmpeg CPU {:.1f} ms per frame)\n", ffmpeg_secs,
               ffmpeg_cpu * per_frame_ms);
    fmt::print("whole export:                              {:.2f} s\n", export_secs);
    fmt::print("export CPU, this process:                  {:.1f} s ({:.1f} ms per frame; ffmpeg beside it {:.1f} ms)\n",
               export_cpu, export_cpu * per_frame_ms, export_children_cpu * per_frame_ms);
    fmt::print("peak memory during the export:             {:.0f} MB ({} page faults)\n", export_peak,
               export_faults);
    fmt::print("export / ffmpeg alone:                     {:.2f}\n", ratio);
    fmt::print("the export's MP4 against ffmpeg alone's:   {}\n", identical ? "byte-identical" : "DIFFERENT");
    fmt::print("PNG frames export:                         {:.2f} s (CPU {:.1f} ms per frame; peak memory {:.0f} MB)\n",
               png_secs, png_cpu * per_frame_ms, png_peak);
    fmt::print("PNG frames / MP4 export:                   {:.2f}\n", png_secs / export_secs);
    return {true, ratio, export_secs, png_secs, identical};
}

int main(int argc, char** argv) {
    // The export runs with the program's allocator settings.
    platform::restart_with_allocator_settings(argv);
    const std::uint32_t quality = argc > 1 ? std::uint32_t(std::atoi(argv[1])) : 1080;
    const std::string mode = argc > 2 ? argv[2] : "";
    const fs::path dir = fs::temp_directory_path() / fmt::format("ovrane-bench-export-{}", ::getpid());
    fs::create_directories(dir);
    if (mode == "--gif-only") {
        const bool ok = gif_five_minutes(dir);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        return ok ? 0 : 2;
    }
    const bool export_only = mode == "--export-only";
    const bool example_only = mode == "--example";
    if (mode == "--paint-example") {
        std::uint32_t width = 0, height = 0, blurred = 0, paintings = 0;
        const double cpu_before = cpu_secs(RUSAGE_SELF);
        const auto t0 = Clock::now();
        const std::uint32_t count = paint_frames(example_project(), quality, width, height, blurred, paintings);
        const double cpu = cpu_secs(RUSAGE_SELF) - cpu_before;
        fmt::print("example project painted by one painter: {} frames of {}x{} ({} paintings) in {:.2f} s, "
                   "CPU {:.1f} ms per frame\n",
                   count, width, height, paintings, secs_since(t0), cpu * 1000.0 / double(std::max<std::uint32_t>(count, 1)));
        return 0;
    }
    struct Case {
        std::string name;
        model::Project project;
        double budget;  // at most this ratio to ffmpeg alone
        double png_budget = 0.0;  // the PNG frames export at most this ratio to the MP4 export (0: not held)
    };
    // Restricted to two processors, ffmpeg and the painters share them, and
    // the example may take 1.25 times as long as ffmpeg alone.
    const bool two_or_fewer = paint::usable_processors() <= 2;
    if (two_or_fewer) fmt::print("(restricted to {} processors)\n", paint::usable_processors());
    const std::vector<Case> cases = {
        {"20-second board of 30 items", shots_of_five(), 1.5},
        {"example project", example_project(), two_or_fewer ? 1.25 : 1.1, 1.5},
        {"long camera swoops", long_swoops(), 1.5},
    };
    bool within = true;
    for (const Case& c : cases) {
        if ((example_only || export_only) && c.name != "example project") continue;
        const Comparison compared = compare_with_ffmpeg(c.name, c.project, quality, dir, export_only);
        if (!compared.ok) return 1;
        if (export_only) continue;
        const bool ok = compared.ratio <= c.budget;
        fmt::print("{}: export / ffmpeg alone {:.2f} (budget {:.2f}) {}\n", c.name, compared.ratio, c.budget,
                   ok ? "OK" : "OVER BUDGET");
        fmt::print("{}: MP4 {}\n", c.name,
                   compared.identical ? "byte-identical to ffmpeg alone OK" : "DIFFERS from ffmpeg alone");
        within = within && ok && compared.identical;
        if (c.png_budget > 0.0) {
            const double png_ratio = compared.png_secs / compared.export_secs;
            const bool png_ok = png_ratio <= c.png_budget;
            fmt::print("{}: PNG frames / MP4 export {:.2f} (budget {:.2f}) {}\n", c.name, png_ratio, c.png_budget,
                       png_ok ? "OK" : "OVER BUDGET");
            within = within && png_ok;
        }
        fmt::print("\n");
        std::fflush(stdout);
    }
    if (export_only || example_only) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        return export_only || within ? 0 : 2;
    }
    // In a process of its own, so the memory of the frames above does not
    // count towards the GIF's peak.
    platform::Command gif_run{.program = "/proc/self/exe", .args = {"360", "--gif-only"}};
    gif_run.std_out = platform::StdioInherit{};
    auto gif_child = platform::spawn(gif_run);
    const bool gif_ok = gif_child && gif_child->wait() && platform::succeeded(*gif_child->status());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return within && gif_ok ? 0 : 2;
}
