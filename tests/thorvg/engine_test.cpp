// The process-wide engine: which library it takes, that a bad frame size
// never loads it, loading later through a reload, and a broken lock. Each
// test runs in a fresh process, since a loaded engine stays for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "thorvg/engine.hpp"
#include "thorvg/draw_helper.hpp"
#include "thorvg/vector_picture.hpp"
#include "thorvg_support.hpp"

namespace ovrane::thorvg {
namespace {

using namespace ovrane::thorvg::testing;

// A stand-in built into the folder, logging its calls, as the library the
// process is to load; answers the log's path.
fs::path logging_stand_in(const fs::path& folder) {
    // Only names the log and creates nothing, so a log that does not exist yet shows that the
    // library has not been opened. Call this before anything uses the engine: both variables have
    // to be in place when the library loads, and a loaded one is not swapped for another.
    const fs::path log = folder / "calls.log";
    ::setenv("FAKE_TVG_LOG", log.c_str(), 1);
    ::setenv(kLibraryVariable, build_fake_library(FakeLibrary{}, folder, "logging.so").c_str(), 1);
    return log;
}

TEST(VectorEngineDeathTest, TheNamedLibraryWinsOverTheDataFolderAndRendersUpToTheLargestSize) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        fs::create_directories(thorvg_dir());
        build_fake_library(FakeLibrary{.major = 1, .minor = 9, .micro = 9}, thorvg_dir(), "libthorvg-1.so");
        ::setenv(kLibraryVariable, own_library().c_str(), 1);

        checks.equal(thorvg_version().value_or("none"), std::string("1.0.0"), "version");
        checks.check(thorvg_available(), "available");
        const auto info = probe_vector_picture(fixture("frames.json"));
        checks.check(info == VectorPictureInfo{100.0f, 50.0f, 60.0f, 2.0f}, "probe of the Lottie fixture");

        const auto largest = render_vector_frame(fixture("bands.svg"), 4096, 4096, 0.0f);
        checks.check(largest.has_value(), "4096 x 4096 renders");
        if (largest) {
            // Four bytes a pixel with no padding between rows: 4096 * 4096 * 4 is 67108864 bytes.
            checks.equal(largest->size(), std::size_t{4096} * 4096 * 4, "size of the largest frame");
            // Byte offset of the pixel at x 100, y 2048: rows before it times the width, plus x,
            // times 4 bytes, which is 33554832. The byte there is red and the one 3 further on is
            // alpha, so both at 255 mean full, opaque red.
            const std::size_t red = (std::size_t{2048} * 4096 + 100) * 4;
            checks.check((*largest)[red] == 255 && (*largest)[red + 3] == 255, "red band of the largest frame");
        }
        checks.check(!render_vector_frame(fixture("bands.svg"), 4097, 16, 0.0f), "4097 wide gives nothing");
        checks.check(!render_vector_frame(fixture("bands.svg"), 16, 0, 0.0f), "0 high gives nothing");
        checks.finish();
    });
}

// The picture file is never written, so an empty answer alone would not show that the size was the
// reason; the absent log shows that the library was not even opened. Recognising the picture has
// to work from its name for the same cause. The last step does load the engine and finds the log
// written, which proves that the log would have told of an earlier load.
TEST(VectorEngineDeathTest, BadFrameSizesNeverSetTheEngineUp) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        const fs::path folder = fresh_folder("fake");
        const fs::path log = logging_stand_in(folder);

        checks.check(!render_vector_frame(folder / "picture.svg", 0, 10, 0.0f), "width 0");
        checks.check(!render_vector_frame(folder / "picture.svg", 10, 4097, 0.0f), "height 4097");
        checks.check(!fs::exists(log), "the library was opened for a bad size");
        // Picture files are recognised without the engine too.
        checks.check(is_vector_picture(folder / "picture.svg"), "svg recognised");
        checks.check(!fs::exists(log), "recognising a file opened the library");

        checks.check(thorvg_available(), "the engine loads on first real use");
        checks.equal(read_text(log), std::string("version\ninit 0\n"), "calls while loading");
        checks.finish();
    });
}

TEST(VectorEngineDeathTest, AfterAFailedSetUpALibraryInstalledLaterLoadsOnReloadAndThenStays) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        ::unsetenv(kLibraryVariable);
        checks.check(!thorvg_available(), "no library anywhere yet");
        checks.check(!probe_vector_picture(fixture("bands.svg")), "probe without an engine");
        checks.check(!render_vector_frame(fixture("bands.svg"), 8, 8, 0.0f), "render without an engine");
        checks.check(!thorvg_reload(), "reload with nothing to find");

        build_fake_library(FakeLibrary{.major = 2, .minor = 0, .micro = 1}, thorvg_dir(), "libthorvg-1.so");
        checks.check(thorvg_reload(), "reload finds the installed library");
        checks.equal(thorvg_version().value_or("none"), std::string("2.0.1"), "installed version");

        // A loaded engine is never replaced, whatever turns up later.
        ::setenv(kLibraryVariable, own_library().c_str(), 1);
        checks.check(thorvg_reload(), "reload with an engine loaded");
        checks.equal(thorvg_version().value_or("none"), std::string("2.0.1"), "version after a second reload");
        checks.finish();
    });
}

TEST(VectorEngineDeathTest, ABrokenLockActsAsNoEngine) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        ::setenv(kLibraryVariable, own_library().c_str(), 1);
        checks.check(thorvg_available(), "engine loaded");
        try {
            // Throws while the slot is held, which is what breaks the lock. The callback leaves
            // the library untouched, so the empty answers below come from the state of the lock
            // and not from a lost engine. The catch only keeps the exception from ending the child
            // before those checks run.
            engine_slot().with([](std::optional<ThorvgLibrary>&) { throw std::runtime_error("holder failed"); });
        } catch (const std::runtime_error&) {
        }
        checks.check(!thorvg_version(), "version after the lock broke");
        checks.check(!thorvg_available(), "available after the lock broke");
        checks.check(!probe_vector_picture(fixture("bands.svg")), "probe after the lock broke");
        checks.check(!render_vector_frame(fixture("bands.svg"), 8, 8, 0.0f), "render after the lock broke");
        checks.check(!thorvg_reload(), "reload after the lock broke");
        checks.finish();
    });
}

std::size_t lines_starting(const std::string& log, const std::string& start) {
    std::size_t count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(start)) ++count;
    return count;
}

// A picture's file is loaded once per version: later frames, at other sizes
// and frame numbers, draw the picture loaded before; the file saved again
// (another size, another time), or another file put in its place, is
// loaded anew.
TEST(VectorEngineDeathTest, APictureIsLoadedOncePerVersionOfItsFile) {
    // The counts add up over the whole test, as the log is never cleared. Four draws in the loop,
    // one of the other picture and one more of the first make 6 frames from 2 loads. Saving the
    // file again makes load 3, and moving the other file over it makes load 4, even though those
    // bytes were loaded before under their old name. Each of these two changes frees the version
    // it replaces, hence 2 deletions.
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        const fs::path folder = fresh_folder("kept");
        const fs::path log = logging_stand_in(folder);
        ::setenv("FAKE_TVG_TOTAL", "60", 1);
        const fs::path picture = folder / "moves.json";
        write_text(picture, R"({"layers": [], "fr": 30})");
        const fs::path other = folder / "other.json";
        write_text(other, R"({"layers": [], "fr": 25})");

        struct Draw {
            std::uint32_t width, height;
            // May lie past the end: with the total set to 60, frame 70 is drawn as 70 - 60 = 10,
            // which the log check below looks for.
            float frame;
        };
        for (const Draw& draw : {Draw{16, 16, 0.0f}, Draw{32, 8, 1.5f}, Draw{16, 16, 70.0f}, Draw{7, 5, 3.0f}}) {
            const auto pixels = render_vector_frame(picture, draw.width, draw.height, draw.frame);
            checks.check(pixels && pixels->size() == std::size_t{draw.width} * draw.height * 4 && (*pixels)[0] == 0x10,
                         "a frame of the kept picture is drawn");
        }
        (void)render_vector_frame(other, 8, 8, 0.0f);
        (void)render_vector_frame(picture, 8, 8, 0.0f);
        std::string calls = read_text(log);
        checks.equal(lines_starting(calls, "picture_load_data"), std::size_t{2}, "loads of two pictures");
        checks.equal(lines_starting(calls, "canvas_draw"), std::size_t{6}, "frames drawn");
        checks.equal(lines_starting(calls, "set_frame 10"), std::size_t{1}, "frame 70 of 60 wraps");
        checks.equal(lines_starting(calls, "animation_del"), std::size_t{0}, "kept pictures freed");

        write_text(picture, R"({"layers": [], "fr": 30, "nm": "saved again"})");
        (void)render_vector_frame(picture, 8, 8, 0.0f);
        fs::rename(other, picture);  // another file, under the same name
        (void)render_vector_frame(picture, 8, 8, 0.0f);
        calls = read_text(log);
        checks.equal(lines_starting(calls, "picture_load_data"), std::size_t{4}, "loads after the file changed");
        checks.equal(lines_starting(calls, "animation_del"), std::size_t{2}, "older versions freed");
        checks.finish();
    });
}

// A kept picture is a version of the files it named too: one replaced,
// removed or put in place of a missing one is drawn anew, on every engine.
TEST(VectorEngineDeathTest, AKeptPictureSeesAChangeToAFileItNames) {
    for (const fs::path& engine : engine_libraries()) {
        SCOPED_TRACE(engine.string());
        // The process is started inside the loop, one for each engine. With the loop inside a
        // single process, the first engine loaded would stay and the later rounds would test it
        // again.
        OVRANE_IN_FRESH_PROCESS({
            ChildChecks checks;
            ::setenv(kLibraryVariable, engine.c_str(), 1);
            const fs::path folder = fresh_folder("named-changes");
            const fs::path picture = folder / "named.svg";
            write_text(picture, "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='8'>"
                                "<image href='pic.png' width='8' height='8'/><image href='later.png' x='8' "
                                "width='8' height='8'/></svg>");
            constexpr Rgba kGreen{0, 255, 0, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};
            auto shows = [&](const Rgba& left, const Rgba& right, const std::string& what) {
                // The picture is drawn at its own size, 16 by 8, so a point in the picture is a
                // pixel of the frame. The samples at (4, 4) and (12, 4) are the middles of the two
                // 8 by 8 images, away from edges where colours could blend. An image whose file is
                // missing leaves its half clear.
                const auto pixels = render_vector_frame(picture, 16, 8, 0.0f);
                checks.check(pixels.has_value(), what + ": drawn");
                if (!pixels) return;
                checks.check(bool(near(pixel(*pixels, 16, 4, 4), left)), what + ": the left picture");
                checks.check(bool(near(pixel(*pixels, 16, 12, 4), right)), what + ": the right picture");
            };
            // Replaced as programs save: a new file moved over the old one.
            auto put = [&](const std::string& name, const std::string& bytes) {
                // The temporary file is in the same folder, so the rename stays on one file system
                // and replaces the target in one step. The name then leads to a different file,
                // not to the old one with new contents.
                write_text(folder / "saving.tmp", bytes);
                fs::rename(folder / "saving.tmp", folder / name);
            };
            put("pic.png", solid_png(0, 255, 0));
            shows(kGreen, kClear, "first drawn");
            shows(kGreen, kClear, "kept");
            put("pic.png", solid_png(255, 0, 0));
            shows(kRed, kClear, "the named file replaced");
            put("later.png", solid_png(0, 0, 255));
            shows(kRed, kBlue, "a missing file put in place");
            fs::remove(folder / "pic.png");
            shows(kClear, kBlue, "the named file removed");
            checks.finish();
        });
    }
}

// At most a few pictures are kept loaded: the one drawn longest ago is let
// go, and loaded again when it is drawn again.
TEST(VectorEngineDeathTest, OnlyAFewPicturesAreKept) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        const fs::path folder = fresh_folder("kept-few");
        const fs::path log = logging_stand_in(folder);
        std::vector<fs::path> pictures;
        for (int i = 0; i < 40; ++i) {
            pictures.push_back(folder / fmt::format("p{}.json", i));
            // All forty files hold the same bytes, so forty loads also show that pictures are told
            // apart by file and not by content. After the first one is loaded again there are 41
            // loads; at least 24 deletions then mean that at most 17 pictures are still held. The
            // exact limit is left open.
            write_text(pictures.back(), R"({"layers": [], "fr": 30})");
            (void)render_vector_frame(pictures.back(), 8, 8, 0.0f);
        }
        checks.equal(lines_starting(read_text(log), "picture_load_data"), std::size_t{40}, "each loaded once");
        (void)render_vector_frame(pictures.back(), 8, 8, 0.0f);
        checks.equal(lines_starting(read_text(log), "picture_load_data"), std::size_t{40}, "the last one kept");
        (void)render_vector_frame(pictures.front(), 8, 8, 0.0f);
        checks.equal(lines_starting(read_text(log), "picture_load_data"), std::size_t{41}, "the first one let go");
        checks.check(lines_starting(read_text(log), "animation_del") >= 24, "pictures let go");
        checks.finish();
    });
}

// A picture kept loaded draws every later frame, at any size, as a fresh
// load of it would, on every engine.
TEST(VectorEngineDeathTest, AKeptPictureDrawsAsAFreshLoad) {
    for (const fs::path& engine : engine_libraries()) {
        SCOPED_TRACE(engine.string());
        OVRANE_IN_FRESH_PROCESS({
            ChildChecks checks;
            ::setenv(kLibraryVariable, engine.c_str(), 1);
            const auto fresh = thorvg_load_library(engine);
            checks.check(fresh.has_value(), "the engine loads");
            if (!fresh) checks.finish();
            struct Draw {
                const char* picture;
                std::uint32_t width, height;
                float frame;
            };
            const std::vector<Draw> draws = {
                {"bands.svg", 40, 20, 0.0f},  {"bands.svg", 80, 40, 0.0f},   {"frames.json", 100, 50, 0.0f},
                {"bands.svg", 40, 20, 0.0f},  {"frames.json", 50, 25, 30.0f}, {"frames.json", 100, 50, 59.0f},
                {"bands.svg", 17, 300, 0.0f}, {"frames.json", 100, 50, 0.0f},
            };
            for (const Draw& draw : draws) {
                // The order of the draws matters: each picture comes back to an earlier size or
                // frame after others, as bands.svg does at 40x20 and frames.json at frame 0.
                // Anything a kept picture carried over from the draw between would show as a
                // difference from the fresh load.
                const std::string what = fmt::format("{} at {}x{}, frame {}", draw.picture, draw.width, draw.height,
                                                     draw.frame);
                const auto kept = render_vector_frame(fixture(draw.picture), draw.width, draw.height, draw.frame);
                const auto loaded =
                    render_vector_frame_with(*fresh, fixture(draw.picture), draw.width, draw.height, draw.frame);
                // Two empty results would compare equal, and so would two blank frames. The checks
                // for a value and for ink keep the comparison between them from passing on
                // nothing.
                checks.check(kept.has_value() && loaded.has_value(), what + ": drawn");
                checks.check(kept == loaded, what + ": as a fresh load");
                checks.check(kept && std::any_of(kept->begin(), kept->end(), [](std::uint8_t b) { return b != 0; }),
                             what + ": ink");
            }
            checks.finish();
        });
    }
}

// A size the engine draws nothing at (as ThorVG leaves some pictures blank
// from a size upward) gives the picture at the largest size it draws, found
// by halving and then halving the gap above twice;
// a frame blank at every size is a blank frame, at the size asked.
TEST(VectorEngineDeathTest, APictureBlankAtOneSizeComesAtASmallerOne) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        const fs::path folder = fresh_folder("blank-from");
        ::setenv(kLibraryVariable, build_fake_library(FakeLibrary{}, folder, "blank.so").c_str(), 1);
        const fs::path picture = folder / "kwave.svg";
        write_text(picture, "<svg/>");
        struct Case {
            const char* blank_from;
            std::uint32_t width, height;
            // For 2048x1024 blank from 1472, halving reaches 1024, which draws; 1536 is blank and
            // 1280 draws, giving 1280x640. Blank from 900, halving reaches 512, then 768 and 896
            // both draw. Blank from 600, 768 and 640 both fail, so 512 stays. Blank from 200, the
            // answer is a blank frame at 1024 although 128 would have ink, so the halving is not
            // carried down that far.
            std::uint32_t drawn_width, drawn_height;
            bool ink;
        };
        const std::vector<Case> cases = {
            {"1472", 2048, 1024, 1280, 640, true},  {"1472", 1471, 300, 1471, 300, true},
            {"1472", 4096, 64, 1280, 20, true},     {"600", 2048, 2048, 512, 512, true},
            {"900", 2048, 1024, 896, 448, true},
            {"1", 2048, 1024, 2048, 1024, false},   {"200", 1024, 1024, 1024, 1024, false},
        };
        for (const Case& c : cases) {
            ::setenv("FAKE_TVG_BLANK_FROM", c.blank_from, 1);
            // A running helper keeps the environment it was started with. Ending it makes the next
            // draw start a new one that sees this case's value; otherwise the case would be drawn
            // with the limit of the one before.
            end_draw_helper();  // the stand-in reads its setting where it draws
            const std::string what = fmt::format("blank from {}, asked {}x{}", c.blank_from, c.width, c.height);
            const auto drawn = render_vector_frame_or_smaller(picture, c.width, c.height, 0.0f);
            checks.check(drawn.has_value(), what + ": drawn");
            if (!drawn) continue;
            checks.equal(fmt::format("{}x{}", drawn->width, drawn->height),
                         fmt::format("{}x{}", c.drawn_width, c.drawn_height), what);
            checks.equal(drawn->rgba.size(), std::size_t{c.drawn_width} * c.drawn_height * 4, what + ": bytes");
            checks.check((drawn->rgba[3] == 0x80) == c.ink, what + ": ink");
        }
        checks.check(!render_vector_frame_or_smaller(folder / "missing.svg", 2048, 1024, 0.0f), "no file");
        checks.finish();
    });
}

}  // namespace
}  // namespace ovrane::thorvg
