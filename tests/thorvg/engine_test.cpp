// The process-wide engine: which library it takes, that a bad frame size
// never loads it, loading later through a reload, and a broken lock. Each
// test runs in a fresh process, since a loaded engine stays for good.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "thorvg/engine.hpp"
#include "thorvg/vector_picture.hpp"
#include "thorvg_support.hpp"

namespace ovrane::thorvg {
namespace {

using namespace ovrane::thorvg::testing;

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
            checks.equal(largest->size(), std::size_t{4096} * 4096 * 4, "size of the largest frame");
            const std::size_t red = (std::size_t{2048} * 4096 + 100) * 4;
            checks.check((*largest)[red] == 255 && (*largest)[red + 3] == 255, "red band of the largest frame");
        }
        checks.check(!render_vector_frame(fixture("bands.svg"), 4097, 16, 0.0f), "4097 wide gives nothing");
        checks.check(!render_vector_frame(fixture("bands.svg"), 16, 0, 0.0f), "0 high gives nothing");
        checks.finish();
    });
}

TEST(VectorEngineDeathTest, BadFrameSizesNeverSetTheEngineUp) {
    OVRANE_IN_FRESH_PROCESS({
        ChildChecks checks;
        const fs::path folder = fresh_folder("fake");
        const fs::path log = folder / "calls.log";
        ::setenv("FAKE_TVG_LOG", log.c_str(), 1);
        ::setenv(kLibraryVariable, build_fake_library(FakeLibrary{}, folder, "logging.so").c_str(), 1);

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

}  // namespace
}  // namespace ovrane::thorvg
