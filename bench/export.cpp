// Cost of a whole MP4 export against ffmpeg alone: a 20-second project of 30
// items (drawings and texts in six shots, camera moves between the shots, a
// few sliding entrances, no cards) is exported at 1080p; then the same frames,
// painted beforehand and kept in memory, are piped into ffmpeg with the same
// arguments. The export should take at most 1.5 times as long as ffmpeg
// alone: painting runs beside the encoder and must keep up with it, motion
// blur included.
//
// Then a 5-minute GIF (the same kind of board, 90 shots) is exported at the
// GIF size and the process's peak memory during it is reported: a GIF keeps
// its frames until the palette is known, and must keep them out of memory
// (target: under 500 MB).
//
//   bench_export [quality] [--export-only | --gif-only]     (default 1080)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "export/encoder.hpp"
#include "export/export_driver.hpp"
#include "model/timing.hpp"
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

// Starts a new peak from the memory in use now.
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

// The export's frames, painted as the export paints them (motion blur
// included) and kept in memory.
std::vector<std::vector<std::uint8_t>> paint_frames(const model::Project& project, std::uint32_t quality,
                                                    std::uint32_t& width, std::uint32_t& height,
                                                    std::uint32_t& blurred, std::uint32_t& paintings) {
    exporting::ExportPainter painter =
        exporting::new_export_painter(project, quality, model::VideoShape::Wide, reframe::reframe_project);
    width = painter.renderer.width;
    height = painter.renderer.height;
    const std::uint32_t total = exporting::export_frame_count(model::video_length(project), exporting::kVideoFps);
    std::vector<std::vector<std::uint8_t>> frames(total);
    for (std::uint32_t i = 0; i < total; ++i) {
        const std::uint32_t n = exporting::paint_export_frame(painter, i, exporting::kVideoFps, frames[i]);
        paintings += n;
        if (n > 1) ++blurred;
    }
    return frames;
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

int main(int argc, char** argv) {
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
    const model::Project project = shots_of_five();
    const float length = model::video_length(project);

    // 1. The whole export.
    exporting::ExportProgress progress;
    const fs::path exported = dir / "export.mp4";
    const auto t0 = Clock::now();
    auto result = exporting::export_animation(project, exported.string(), quality, model::VideoShape::Wide, progress,
                                              reframe::reframe_project);
    const double export_secs = secs_since(t0);
    if (!result) {
        fmt::print(stderr, "export failed: {}\n", result.error());
        return 1;
    }
    if (mode == "--export-only") {
        fmt::print("whole export: {:.2f} s\n", export_secs);
        return 0;
    }

    // 2. The same frames painted beforehand (not timed against the budget).
    std::uint32_t width = 0, height = 0, blurred = 0, paintings = 0;
    const auto t1 = Clock::now();
    auto frames = paint_frames(project, quality, width, height, blurred, paintings);
    const double paint_secs = secs_since(t1);

    // 3. ffmpeg alone, fed the painted frames with the export's arguments.
    const fs::path alone = dir / "alone.mp4";
    const auto t2 = Clock::now();
    auto ffmpeg = exporting::start_ffmpeg_encoder(
        exporting::mp4_ffmpeg_args(width, height, exporting::kVideoFps, length, std::nullopt, alone.string()));
    if (!ffmpeg) {
        fmt::print(stderr, "{}\n", ffmpeg.error());
        return 1;
    }
    for (const auto& frame : frames) {
        auto written =
            ffmpeg->child.write_stdin(std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
        if (!written) {
            fmt::print(stderr, "{}\n", exporting::ffmpeg_failure_message(*ffmpeg));
            return 1;
        }
    }
    auto status = ffmpeg->child.wait();
    const double ffmpeg_secs = secs_since(t2);
    if (!status || !platform::succeeded(*status)) {
        fmt::print(stderr, "{}\n", exporting::ffmpeg_failure_message(*ffmpeg));
        return 1;
    }

    const double ratio = export_secs / ffmpeg_secs;
    const std::size_t frame_count = frames.size();
    frames = {};
    fmt::print("project: {:.2f} s, {} frames of {}x{}, {} motion-blurred ({} paintings in all)\n", length,
               frame_count, width, height, blurred, paintings);
    fmt::print("painting alone (one painter):              {:.2f} s ({:.1f} ms per frame)\n", paint_secs,
               1000.0 * paint_secs / double(frame_count));
    fmt::print("ffmpeg alone on pre-painted frames:        {:.2f} s\n", ffmpeg_secs);
    fmt::print("whole export:                              {:.2f} s\n", export_secs);
    fmt::print("export / ffmpeg alone: {:.2f} (budget 1.50) {}\n", ratio, ratio <= 1.5 ? "OK" : "OVER BUDGET");
    // In a process of its own, so the memory of the frames above does not
    // count towards the GIF's peak.
    platform::Command gif_run{.program = "/proc/self/exe", .args = {"360", "--gif-only"}};
    gif_run.std_out = platform::StdioInherit{};
    auto gif_child = platform::spawn(gif_run);
    const bool gif_ok = gif_child && gif_child->wait() && platform::succeeded(*gif_child->status());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return ratio <= 1.5 && gif_ok ? 0 : 2;
}
