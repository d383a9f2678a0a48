// Cost of the pictures an SVG or a Lottie file names: a GIF export of a
// 7-second board holding one picture (and, for the Lottie, also four items
// of one picture), with and without a large named file inside it:
//
//   svg            an SVG of shapes alone
//   svg-named      the same SVG naming a 20 MB PNG
//   lottie         a Lottie animation of a solid alone
//   lottie-named   the same Lottie naming a 60 MB PNG as an image asset
//   lottie-named-4 four items of that Lottie
//   svg-huge       a 200-byte SVG naming a PNG of 20000 x 20000 (1.5 MB)
//   lottie-arrays  a 60 MB Lottie whose extra field holds empty arrays
//
// The camera moves between the picture and a text, so the picture is drawn
// at a new size in most frames. Each case runs in a process of its own, so
// that each peak memory (getrusage maxrss) is its own.
//
//   bench_named_pictures                every case
//   bench_named_pictures CASE FOLDER    one case, on the files in FOLDER
//
// The engine is the one the program finds (STROV_THORVG names another: the
// program's own libovrane-vector.so, or a ThorVG library).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <png.h>

#include "export/export_driver.hpp"
#include "model/project.hpp"
#include "model/timing.hpp"
#include "reframe/reframe.hpp"
#include "thorvg/engine.hpp"

using namespace ovrane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// An opaque PNG of noise, stored without compression, so the file is about
// width x height x 3 bytes.
bool write_noise_png(const fs::path& path, std::uint32_t width, std::uint32_t height, bool flat = false) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, flat ? 9 : 0);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::mt19937 noise(7);
    std::vector<png_byte> row(std::size_t(width) * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (png_byte& b : row) b = flat ? png_byte(200) : png_byte(noise());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string svg_document(bool named) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                      "width='400' height='200'>";
    if (named) svg += "<image xlink:href='noise-20mb.png' x='0' y='0' width='200' height='200'/>";
    svg += "<rect x='200' width='200' height='200' fill='#3060c0'/><circle cx='300' cy='100' r='60' "
           "fill='#f0c020'/></svg>";
    return svg;
}

// Two seconds at 30 frames a second: a blue solid over the right half, and
// the named picture over the left one.
std::string lottie_document(bool named) {
    const std::string transform = "{\"o\":{\"a\":0,\"k\":100},\"r\":{\"a\":0,\"k\":0},\"a\":{\"a\":0,\"k\":[0,0,0]},";
    std::string lottie = "{\"v\":\"5.7.4\",\"fr\":30,\"ip\":0,\"op\":60,\"w\":400,\"h\":200,\"assets\":[";
    if (named) lottie += "{\"id\":\"img\",\"w\":4500,\"h\":4450,\"u\":\"\",\"p\":\"noise-60mb.png\",\"e\":0}";
    lottie += "],\"layers\":[";
    if (named)
        lottie += "{\"ddd\":0,\"ind\":1,\"ty\":2,\"refId\":\"img\",\"ks\":" + transform +
                  "\"p\":{\"a\":0,\"k\":[0,0,0]},\"s\":{\"a\":0,\"k\":[4.4,4.4,100]}},\"ip\":0,\"op\":60,\"st\":0},";
    lottie += "{\"ddd\":0,\"ind\":2,\"ty\":1,\"sc\":\"#3060c0\",\"sw\":200,\"sh\":200,\"ks\":" + transform +
              "\"p\":{\"a\":1,\"k\":[{\"t\":0,\"s\":[200,0,0],\"e\":[180,0,0]},{\"t\":60,\"s\":[180,0,0]}]},"
              "\"s\":{\"a\":0,\"k\":[100,100,100]}},\"ip\":0,\"op\":60,\"st\":0}]}";
    return lottie;
}

// The board: `count` items of the picture side by side, then a text far off
// that the camera swoops to, and back out at the end.
model::Project board_of(const fs::path& picture, float frames, int count) {
    model::Project p = model::default_project();
    p.hand_look = model::HandLook::Classic;
    p.zoom_out_at_end = true;
    p.end_hold_secs = 1.0f;
    std::uint64_t id = 1;
    for (int i = 0; i < count; ++i) {
        model::Element e;
        e.id = id++;
        e.kind = model::VectorKind{picture.string(), 600.0f, 300.0f, frames, frames > 0.0f ? 30.0f : 0.0f};
        e.pos = {float(i) * 700.0f, 0.0f};
        e.reveal = model::Reveal::Pop;
        e.move_secs = 0.5f;
        e.draw_secs = 1.0f;
        e.pause_secs = 0.5f;
        e.camera = model::Camera{{float(i) * 700.0f, 0.0f}, 1.4f};
        p.elements.push_back(e);
    }
    model::Element words;
    words.id = id++;
    words.kind = model::TextKind{"Far away", 90.0f, "Clean"};
    words.pos = {0.0f, 2400.0f};
    words.reveal = model::Reveal::Typewriter;
    words.move_secs = 1.5f;
    words.draw_secs = 0.8f;
    words.pause_secs = 0.5f;
    words.camera = model::Camera{{0.0f, 2400.0f}, 0.6f};
    p.elements.push_back(words);
    p.next_id = id;
    return p;
}

int run_case(std::string_view name, const fs::path& dir) {
    model::Project project;
    if (name == "svg") project = board_of(dir / "plain.svg", 0.0f, 1);
    else if (name == "svg-named") project = board_of(dir / "named.svg", 0.0f, 1);
    else if (name == "lottie") project = board_of(dir / "plain.json", 60.0f, 1);
    else if (name == "lottie-named") project = board_of(dir / "named.json", 60.0f, 1);
    else if (name == "lottie-named-4") project = board_of(dir / "named.json", 60.0f, 4);
    else if (name == "svg-huge") project = board_of(dir / "huge.svg", 0.0f, 1);
    else if (name == "lottie-arrays") project = board_of(dir / "arrays.json", 60.0f, 1);
    else {
        fmt::print(stderr, "unknown case {}\n", name);
        return 2;
    }
    exporting::ExportProgress progress;
    const fs::path gif = dir / fmt::format("{}.gif", name);
    const auto t0 = Clock::now();
    auto result = exporting::export_animation(project, gif.string(), 360, model::VideoShape::Wide, progress,
                                              reframe::reframe_project);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!result) {
        fmt::print("{:15} export failed: {}\n", name, result.error());
        return 1;
    }
    fmt::print("{:15} {:3} frames of {:4.1f} s: exported in {:6.2f} s, peak memory {:7.1f} MB\n", name,
               progress.total.load(), model::video_length(project), secs, peak_mb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) return run_case(argv[1], argv[2]);
    const fs::path dir = fs::temp_directory_path() / fmt::format("bench-named-pictures-{}", ::getpid());
    fs::create_directories(dir);
    const bool made = write_noise_png(dir / "noise-20mb.png", 2600, 2600) &&
                      write_noise_png(dir / "noise-60mb.png", 4500, 4450);
    if (!made) {
        fmt::print(stderr, "Couldn't write the named pictures in {}\n", dir.string());
        return 1;
    }
    write_text(dir / "plain.svg", svg_document(false));
    write_text(dir / "named.svg", svg_document(true));
    write_text(dir / "plain.json", lottie_document(false));
    write_text(dir / "named.json", lottie_document(true));
    if (!write_noise_png(dir / "flat-20000.png", 20000, 20000, true)) return 1;
    write_text(dir / "huge.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200'><image "
                                 "href='flat-20000.png' width='200' height='200'/><rect x='200' width='200' "
                                 "height='200' fill='#3060c0'/></svg>");
    std::string arrays = lottie_document(false);
    arrays.pop_back();
    arrays += ",\"x\":[";
    while (arrays.size() < std::size_t(60) << 20) arrays += "[],[],[],[],[],[],[],[],[],[],";
    arrays += "[]]}";
    write_text(dir / "arrays.json", arrays);
    fmt::print("named files: {:.1f} MB and {:.1f} MB; engine {}\n", double(fs::file_size(dir / "noise-20mb.png")) / 1e6,
               double(fs::file_size(dir / "noise-60mb.png")) / 1e6,
               thorvg::thorvg_version().value_or("none"));
    int failed = 0;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const char* name : {"svg", "svg-named", "lottie", "lottie-named", "lottie-named-4", "svg-huge", "lottie-arrays"}) {
        std::fflush(stdout);
        const std::string command = fmt::format("'{}' {} '{}'", self, name, dir.string());
        if (std::system(command.c_str()) != 0) ++failed;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return failed == 0 ? 0 : 1;
}
