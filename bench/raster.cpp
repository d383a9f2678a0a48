// Cost of the software rasteriser against the cost of encoding the same
// frames with x264, for a typical 1920 x 1080 export frame: a full-frame
// textured background, 3,000 stroke triangles, 300 glyphs and two pictures.
//
//   bench_raster [frames]     (default 60)
//
// Frames are painted and rasterised first (timed per step), kept in memory,
// then piped through ffmpeg -c:v libx264 -preset medium -crf 18 (timed from
// start to exit). The rasteriser should cost at most a quarter of encoding.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "paint/context.hpp"
#include "paint/painter.hpp"
#include "paint/raster.hpp"

// Paints an animated scene through a PaintContext, turns its shapes into primitives and rasterises
// them on the CPU into RGBA buffers, then sends those buffers to an ffmpeg child process and
// compares the two costs per frame. In each round, paint_frame records shapes, apply brings the
// TextureStore up to date, and only then can the rasteriser look up the textures the primitives
// name. The encoder starts after the last frame is rasterised, so the two loads never compete for
// the processor.
extern char** environ;

namespace {

using namespace ovrane::paint;
using Clock = std::chrono::steady_clock;

// The grain's texture coordinates in paint_frame and the printed heading are written out for this
// size, so they have to change along with it.
constexpr std::uint32_t W = 1920;
constexpr std::uint32_t H = 1080;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Paper grain: white at a noisy opacity, tiled.
ColorImage grain() {
    ColorImage img = ColorImage::filled(256, 256, Color32::transparent());
    // The state of this xorshift generator must not be zero, or every later value would be zero
    // too. The fixed start gives the same grain on each run.
    std::uint32_t x = 0x2545F491u;
    for (auto& p : img.pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        auto g = std::uint8_t(x >> 24);
        p = Color32::from_white_alpha(g);
    }
    return img;
}

// Opaque colour waves that vary across the whole image. Each channel stays within 127 - 127 = 0
// and 127 + 127 = 254, so the cast to a byte cannot overflow. The seed shifts only the red wave.
ColorImage picture(std::size_t w, std::size_t h, int seed) {
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(y * w + x) * 4];
            float fx = float(x) / float(w), fy = float(y) / float(h);
            p[0] = std::uint8_t(127 + 127 * std::sin(fx * 9 + float(seed)));
            p[1] = std::uint8_t(127 + 127 * std::sin(fy * 7 + fx * 3));
            p[2] = std::uint8_t(127 + 127 * std::cos((fx + fy) * 11));
            p[3] = 255;
        }
    }
    return ColorImage::from_rgba_unmultiplied(w, h, rgba);
}

// One stroke ribbon as the board renderer builds it: four vertices a point
// (transparent fringe, core, core, fringe) and six triangles a segment.
Mesh ribbon(Pos2 start, float angle, float t, Color32 color) {
    // Across the stroke, the colour is solid for 2.5 either side of the centre line and fades to
    // nothing at 3.5. Adding t to the wobble changes the geometry from frame to frame.
    Mesh m;
    constexpr int points = 11;
    const float half = 3.0f;
    for (int i = 0; i < points; ++i) {
        float s = float(i) * 18.0f;
        float wobble = 14.0f * std::sin(float(i) * 0.7f + t * 3.0f);
        Vec2 dir{std::cos(angle), std::sin(angle)};
        Vec2 n{-dir.y, dir.x};
        Pos2 c = start + dir * s + n * wobble;
        m.colored_vertex(c + n * (half + 0.5f), Color32::transparent());
        m.colored_vertex(c + n * (half - 0.5f), color);
        m.colored_vertex(c - n * (half - 0.5f), color);
        m.colored_vertex(c - n * (half + 0.5f), Color32::transparent());
    }
    for (std::uint32_t i = 0; i + 1 < points; ++i) {
        // Point i owns vertices k to k + 3 and the next point k + 4 to k + 7. With 11 points the
        // last segment has i = 9 and k = 36, so the highest index is 43, the last of the 44
        // vertices.
        std::uint32_t k = 4 * i;
        m.add_triangle(k, k + 1, k + 4);
        m.add_triangle(k + 1, k + 5, k + 4);
        m.add_triangle(k + 1, k + 2, k + 5);
        m.add_triangle(k + 2, k + 6, k + 5);
        m.add_triangle(k + 2, k + 3, k + 6);
        m.add_triangle(k + 3, k + 7, k + 6);
    }
    return m;
}

struct Scene {
    TextureHandle grain;
    TextureHandle pic_a;
    TextureHandle pic_b;
};

std::size_t paint_frame(Painter& p, const Scene& s, float t) {
    const Rect screen = Rect::from_min_size({0, 0}, {float(W), float(H)});
    p.rect_filled(screen, {}, Color32::from_rgb(244, 241, 232));
    // The grain tile is 256 pixels wide, and 1920 / 256 = 7.5 and 1080 / 256 = 4.21875, so one
    // texel covers one pixel. Coordinates above 1 rely on the repeat option the texture is loaded
    // with. The drift of 0.01 a second is 2.56 texels.
    p.image(s.grain.id(), screen, Rect::from_min_max({t * 0.01f, 0}, {7.5f + t * 0.01f, 4.21875f}),
            Color32::from_rgba_premultiplied(0, 0, 0, 12));
    // Two pictures: one upright and scaled down, one turned.
    p.image(s.pic_a.id(), Rect::from_min_size({1180 + 20 * std::sin(t), 90}, {640, 480}), Rect::from_min_max({0, 0}, {1, 1}),
            Color32::white());
    Mesh quad;
    quad.texture_id = s.pic_b.id();
    const Pos2 centre{1400, 800};
    const Rot2 rot = Rot2::from_angle(0.2f * std::sin(t));
    const Vec2 half{220, 160};
    // Corners and texture coordinates go round in the same order, from top left through top right,
    // so that each corner gets its own part of the picture.
    Pos2 corners[4] = {centre + rot * Vec2{-half.x, -half.y}, centre + rot * Vec2{half.x, -half.y},
                       centre + rot * Vec2{half.x, half.y}, centre + rot * Vec2{-half.x, half.y}};
    Pos2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    quad.add_quad(corners, uvs, Color32::white());
    p.mesh(std::move(quad));
    // 50 strokes of 10 segments: 3,000 triangles.
    std::size_t triangles = 0;
    // Ten columns 100 apart and five rows 150 apart. Each ribbon has 10 segments of 6 triangles,
    // which gives 50 x 60 = 3,000. The count is read before the mesh is moved away.
    for (int i = 0; i < 50; ++i) {
        Mesh m = ribbon({80.0f + float(i % 10) * 100.0f, 120.0f + float(i / 10) * 150.0f}, 0.3f * float(i % 7), t + float(i),
                        Color32::from_rgb(20, 24, 40));
        triangles += m.indices.size() / 3;
        p.mesh(std::move(m));
    }
    // About 300 visible glyphs: seven lines of text.
    const char* lines[] = {"Quarterly revenue grew by forty-two percent, while",
                           "costs fell in every region except the north-east.",
                           "The new onboarding flow halves the time to value.",
                           "Customers now finish setup in under four minutes.",
                           "Next: expand the pilot to three more markets soon.",
                           "Thank you for watching - questions are welcome!!",
                           "Sources: annual report, Q3 survey, interviews."};
    float y = 840;
    for (int i = 0; i < 7; ++i) {
        p.text({60 + 3 * std::sin(t + float(i)), y}, lines[i], FontId::proportional(i == 0 ? 34 : 26),
               Color32::from_rgb(30, 30, 30));
        y += i == 0 ? 40 : 32;
    }
    return triangles;
}

// Colour images are stored as whole textures under their ids. Any other kind of change only marks
// the font atlas as stale, and the atlas is then built once after the loop from the context's
// current image. It is also built when the store has none yet, even if the delta is empty.
void apply(TextureStore& store, const TexturesDelta& delta, PaintContext& ctx) {
    bool font = !store.contains(TextureId::font());
    for (const auto& [id, d] : delta.set) {
        if (const auto* img = std::get_if<ColorImage>(&d.image)) {
            store[id] = new_offscreen_texture(std::uint32_t(img->width()), std::uint32_t(img->height()), texels_of(*img),
                                              std::uint8_t(d.options.wrap_mode), true);
        } else {
            font = true;
        }
    }
    if (font) store[TextureId::font()] = new_font_atlas_texture(ctx.font_atlas_image());
}

// Runs ffmpeg with the frames on its standard input; answers the wall time in
// milliseconds, or a negative value when it failed.
double encode(const std::vector<std::vector<std::uint8_t>>& frames, const std::filesystem::path& out) {
    int fds[2];
    // Close-on-exec keeps the write end out of ffmpeg. If the child held a copy, it would never
    // see the end of its input and the wait below would not return. The dup2 onto descriptor 0
    // leaves a copy that survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    const std::string size = fmt::format("{}x{}", W, H);
    const std::string path = out.string();
    // Raw video carries no header, so the pixel format and size given before the input must match
    // the buffers: 1920 x 1080 x 4 = 8,294,400 bytes a frame.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                     "-pix_fmt", "rgba", "-s", size, "-r", "30", "-i", "-", "-c:v", "libx264",
                                     "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p", path};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn has
    // returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end closed, ffmpeg holds the only one, so a write after its exit
    // fails instead of blocking on a full pipe.
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        std::fprintf(stderr, "cannot start ffmpeg: %s\n", std::strerror(rc));
        return -1;
    }
    bool ok = true;
    for (const auto& f : frames) {
        std::size_t done = 0;
        while (done < f.size()) {
            // A pipe may take only part of a frame, so the loop carries on from done. An
            // interrupted write is tried again; any other failure ends both loops.
            ssize_t n = write(fds[1], f.data() + done, f.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += std::size_t(n);
        }
        if (!ok) break;
    }
    // Closing the write end tells ffmpeg that the stream is over. It has to happen before the
    // wait, or both processes would wait for each other.
    close(fds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Taken after the child has exited, so the time includes its start-up and the frames it was
    // still encoding when the input ended.
    double ms = ms_since(t0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    // Without this, writing to an ffmpeg that has already quit would kill the bench. Now the write
    // fails with EPIPE and encode answers -1.
    std::signal(SIGPIPE, SIG_IGN);
    // Text that is not a number reads as 0 and becomes 1, so the divisions by frames below are
    // never by zero.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    PaintContext ctx;
    TextureStore store;
    Scene scene{ctx.load_texture("grain", grain(), TextureOptions::linear_repeat()),
                ctx.load_texture("picture a", picture(1600, 1200, 1), TextureOptions::linear()),
                ctx.load_texture("picture b", picture(1024, 768, 2), TextureOptions::linear())};

    const RawInput input{Rect::from_min_size({0, 0}, {float(W), float(H)}), 1.0f, 8192};
    std::vector<std::vector<std::uint8_t>> out;
    // Every counted frame stays in memory until encoding: the default 60 take about 498 MB.
    out.reserve(std::size_t(frames));
    double paint_ms = 0, raster_ms = 0;
    std::size_t triangles = 0, glyphs = 0;
    // One frame to warm up (atlas, textures), not counted.
    for (int i = -1; i < frames; ++i) {
        // The warm-up round, i = -1, is painted at time 0 just like frame 0; frame 30 is at one
        // second.
        const float t = float(std::max(i, 0)) / 30.0f;
        auto t0 = Clock::now();
        FullOutput output = ctx.run(input, [&](PaintContext& c) {
            Painter p = c.layer_painter(LayerId::background());
            triangles = paint_frame(p, scene, t);
        });
        // Texture updates count towards the paint time, not the raster time.
        apply(store, output.textures_delta, ctx);
        auto prims = ctx.tessellate(output.shapes, output.pixels_per_point);
        double painted = ms_since(t0);
        // Allocated and zeroed between the two timed spans, so neither includes it.
        std::vector<std::uint8_t> frame(std::size_t(W) * H * 4, 0);
        auto t1 = Clock::now();
        rasterize_parallel(prims, store, frame, W, H);
        double rastered = ms_since(t1);
        // Textures are dropped only after rasterising, because this frame's primitives may still
        // use them. The warm-up round needs this too, so it comes before the continue.
        for (TextureId id : output.textures_delta.free) store.erase(id);
        if (i < 0) {
            // Counted once, in the warm-up round, since the lines of text are the same in every
            // frame.
            glyphs = 0;
            for (const auto& s : output.shapes)
                if (const auto* text = std::get_if<TextShape>(&s.shape))
                    for (const Row& row : text->galley->rows)
                        for (const Glyph& g : row.glyphs) glyphs += g.visible;
            continue;
        }
        paint_ms += painted;
        raster_ms += rastered;
        out.push_back(std::move(frame));
    }

    auto mp4 = std::filesystem::temp_directory_path() / fmt::format("ovrane-bench-raster-{}.mp4", getpid());
    double encode_ms = encode(out, mp4);
    // With an error code, a file that ffmpeg never created does not make the removal throw.
    std::error_code ec;
    std::filesystem::remove(mp4, ec);

    const double paint_per = paint_ms / frames, raster_per = raster_ms / frames;
    fmt::print("frame 1920x1080: {} stroke triangles, {} visible glyphs, 2 pictures, full-frame textured background\n",
               triangles, glyphs);
    fmt::print("threads: {}\n", raster_thread_count(sysconf(_SC_NPROCESSORS_ONLN)));
    fmt::print("paint + tessellate: {:.2f} ms/frame\n", paint_per);
    fmt::print("rasterise:          {:.2f} ms/frame\n", raster_per);
    if (encode_ms < 0) {
        fmt::print("encode:             failed (ffmpeg missing or refused the stream)\n");
        return 1;
    }
    const double encode_per = encode_ms / frames;
    fmt::print("encode (x264 medium crf 18): {:.2f} ms/frame\n", encode_per);
    // For example, 5 ms against 25 ms gives 0.200 and meets the target, while 10 ms gives 0.400
    // and does not. A missed target is only printed; the exit status stays 0.
    fmt::print("rasterise / encode: {:.3f} (target at most 0.25): {}\n", raster_per / encode_per,
               raster_per <= encode_per / 4 ? "met" : "NOT met");
    return 0;
}
