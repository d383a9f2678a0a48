// Opening and checking ThorVG libraries, the places they are looked for, how
// vector picture files are recognised, and the calls made into a library to
// probe a file and render a frame (through a stand-in that logs each call).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "thorvg/engine.hpp"
#include "thorvg/vector_picture.hpp"
#include "thorvg_support.hpp"

namespace ovrane::thorvg {
namespace {

using namespace ovrane::thorvg::testing;

// True while the library at `path` is mapped into this process.
bool is_mapped(const fs::path& path) {
    // RTLD_NOLOAD never maps anything: it gives a handle only when the library is already in the
    // process. That handle adds a reference, so it has to be closed again, or this check would
    // itself keep the library mapped and later answers would be wrong.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

class StandInLibraries : public ::testing::Test {
protected:
    fs::path folder;
    fs::path log;

    void SetUp() override {
        // The running test's name keeps the folders apart, so no two tests build a library at the
        // same path.
        folder = fresh_folder(std::string("fakes-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        log = folder / "calls.log";
        ::setenv("FAKE_TVG_LOG", log.c_str(), 1);
        ::unsetenv("FAKE_TVG_TOTAL");
    }
    void TearDown() override {
        ::unsetenv("FAKE_TVG_LOG");
        ::unsetenv("FAKE_TVG_TOTAL");
    }
    // A log that was never created reads as "", which lets a test state "no calls at all" as a
    // plain comparison.
    std::string calls() const { return fs::exists(log) ? read_text(log) : ""; }
    void forget_calls() const { fs::remove(log); }
};

TEST_F(StandInLibraries, LibrariesThatAreNotVersionOneOrLackAnEntryPointAreRefusedAndClosed) {
    struct Case {
        std::string name;
        FakeLibrary fake;
        std::string calls;  // what the loader called before refusing
    };
    // The logged calls show how far loading got. With an entry point missing, the version is still
    // asked but init is never reached; without the version function nothing is called. A non-zero
    // init result, here 2, is a refusal too.
    const std::vector<Case> cases = {
        {"old-version.so", FakeLibrary{.major = 0, .minor = 15, .micro = 0}, "version\n"},
        {"no-paint-rel.so", FakeLibrary{.omitted = {"tvg_paint_rel"}}, "version\n"},
        {"no-canvas-sync.so", FakeLibrary{.omitted = {"tvg_canvas_sync"}}, "version\n"},
        {"no-load-data.so", FakeLibrary{.omitted = {"tvg_picture_load_data"}}, "version\n"},
        {"no-version.so", FakeLibrary{.omitted = {"tvg_engine_version"}}, ""},
        {"init-fails.so", FakeLibrary{.init_result = 2}, "version\ninit 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one log, so the lines of the case before must go first.
        forget_calls();
        // Each case has its own file name, so a library left mapped by one case cannot be mistaken
        // for the next one.
        const fs::path path = build_fake_library(c.fake, folder, c.name);
        EXPECT_FALSE(thorvg_load_library(path).has_value());
        EXPECT_EQ(calls(), c.calls);
        EXPECT_FALSE(is_mapped(path)) << "a refused library must be closed again";
    }
}

TEST_F(StandInLibraries, AGoodLibraryIsInitialisedWithoutThreadsAndStaysOpenWhileKept) {
    const fs::path path = build_fake_library(FakeLibrary{.major = 1, .minor = 12, .micro = 7}, folder, "good.so");
    {
        // The inner block ends the life of the only handle, so that the check after it sees the
        // library unmapped.
        auto library = thorvg_load_library(path);
        ASSERT_TRUE(library.has_value());
        EXPECT_EQ(library->version, "1.12.7");
        EXPECT_EQ(library->own_name, "") << "ThorVG gives no name of its own";
        EXPECT_EQ(library->path, path);
        // The 0 after init is the thread count handed to the engine.
        EXPECT_EQ(calls(), "version\ninit 0\n");
        EXPECT_TRUE(is_mapped(path));
    }
    EXPECT_FALSE(is_mapped(path)) << "dropping the library closes it";
}

// A library that only imitates ThorVG is known by the name it gives itself;
// an answer that is no short UTF-8 text counts as none.
TEST_F(StandInLibraries, ALibraryThatImitatesThorvgKeepsTheNameItGivesItself) {
    struct Case {
        std::string file;
        std::string own_name;  // the C literal's body
        std::string expected;
    };
    // The doubled backslash puts the escape itself into the generated C source, so the compiled
    // library returns the single byte 0xFF, which is never valid in UTF-8. A rejected name does
    // not refuse the library: it still loads, with an empty own_name.
    const std::vector<Case> cases = {
        {"named.so", "vectors 2.1.0", "vectors 2.1.0"},
        {"not-utf8.so", "vectors \\xff", ""},
        {"endless.so", std::string(300, 'v'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = build_fake_library(FakeLibrary{.own_name = c.own_name}, folder, c.file);
        auto library = thorvg_load_library(path);
        ASSERT_TRUE(library.has_value());
        EXPECT_EQ(library->version, "1.2.3");
        EXPECT_EQ(library->own_name, c.expected);
    }
}

// The report text names ThorVG when it is ThorVG's version numbers.
TEST(VectorEngineTitle, NamesThorvgOnlyForItsVersionNumbers) {
    // Bare version numbers get the name in front; a text that already starts with a name, and an
    // empty one, come back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.0.4", "ThorVG 1.0.4"},
        {"ovrane-vector 0.0.45", "ovrane-vector 0.0.45"},
        {"", ""},
    };
    for (const auto& [text, title] : cases) EXPECT_EQ(vector_engine_title(text), title) << text;
}

// Covers a file with the wrong contents, a path with nothing there, and a folder; each must give
// an empty result.
TEST_F(StandInLibraries, FilesThatAreNotLibrariesGiveNothing) {
    write_text(folder / "text.so", "not a library");
    EXPECT_FALSE(thorvg_load_library(folder / "text.so").has_value());
    EXPECT_FALSE(thorvg_load_library(folder / "absent.so").has_value());
    EXPECT_FALSE(thorvg_load_library(folder).has_value());
}

TEST_F(StandInLibraries, RenderCallsFollowThorvgsProtocolAndWrapTheFrameNumber) {
    const fs::path path = build_fake_library(FakeLibrary{}, folder, "render.so");
    auto library = thorvg_load_library(path);
    ASSERT_TRUE(library.has_value());
    const fs::path picture = folder / "picture.json";
    // This text is 24 bytes and the call below logs 21, so handing over the file's own bytes would
    // fail the test. The double space in the expected line is the empty folder argument, and the
    // final 1 is the copy flag.
    write_text(picture, R"({"layers": [], "fr": 30})");
    // The document the guard wrote (21 bytes: {"fr":30,"layers":[]}),
    // without a folder: what a picture names is in it already, and the
    // engine looks for nothing by name.
    const std::string loaded = "picture_load_data lot 21  1";

    struct Case {
        const char* total;  // nullptr: the library reports 0 frames
        float frame;
        std::optional<std::string> set_frame;  // the set_frame line, if any
    };
    // Frames wrap around the total in both directions: 61.5 - 60 = 1.5, -1 + 60 = 59, and 120.25 -
    // 2 * 60 = 0.25. With a total of 1 or 0 there is nothing to choose, so no frame is set. The
    // fractions are exact in binary, so they print without rounding.
    const std::vector<Case> cases = {
        {"60", 61.5f, "set_frame 1.5"},  {"60", -1.0f, "set_frame 59"}, {"60", 0.0f, "set_frame 0"},
        {"60", 120.25f, "set_frame 0.25"}, {"1", 5.0f, std::nullopt},    {nullptr, 3.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("total ") + (c.total ? c.total : "unset") + ", frame " + std::to_string(c.frame));
        if (c.total) {
            ::setenv("FAKE_TVG_TOTAL", c.total, 1);
        } else {
            ::unsetenv("FAKE_TVG_TOTAL");
        }
        forget_calls();
        // Width and height differ so that swapping them anywhere would show in the log.
        auto pixels = render_vector_frame_with(*library, picture, 7, 5, c.frame);
        ASSERT_TRUE(pixels.has_value());
        // What the library wrote, byte for byte in memory order.
        ASSERT_EQ(pixels->size(), 7u * 5u * 4u);
        for (std::size_t i = 0; i < pixels->size(); i += 4) {
            ASSERT_EQ((*pixels)[i], 0x10);
            ASSERT_EQ((*pixels)[i + 3], 0x80);
        }
        // The arguments of set_target are stride, width, height and colour space. The stride
        // counts 32-bit pixels, not bytes: 7, not 28.
        std::string expected = "swcanvas_create 1\nset_target 7 7 5 2\nanimation_new\nanimation_get_picture\n" +
                               loaded + "\nget_total_frame\n";
        // The frame is set after the total is known, because wrapping needs it, and before the
        // picture is sized and drawn.
        if (c.set_frame) expected += *c.set_frame + "\n";
        // Sync comes before the canvas is destroyed, since drawing is only finished by then. The
        // whole log is compared, so an additional or reordered call fails as well.
        expected += "picture_set_size 7 5\ncanvas_add\ncanvas_draw 1\ncanvas_sync\ncanvas_destroy\nanimation_del\n";
        EXPECT_EQ(calls(), expected);
    }
}

TEST_F(StandInLibraries, AFileThatDoesNotLoadFreesTheCanvasAndTheAnimation) {
    const fs::path path = build_fake_library(FakeLibrary{}, folder, "fail.so");
    auto library = thorvg_load_library(path);
    ASSERT_TRUE(library.has_value());
    // Drops the version and init lines that loading left behind.
    forget_calls();
    const fs::path picture = folder / "broken.svg";
    write_text(picture, "<svg>missing</svg>");
    const std::string loaded = "picture_load_data svg 18  1";
    EXPECT_FALSE(render_vector_frame_with(*library, picture, 4, 4, 0.0f).has_value());
    // After the failed load nothing is asked or drawn; only the two clean-up calls follow, canvas
    // first.
    EXPECT_EQ(calls(), "swcanvas_create 1\nset_target 4 4 4 2\nanimation_new\nanimation_get_picture\n" + loaded +
                           "\ncanvas_destroy\nanimation_del\n");

    forget_calls();
    // Probing needs no canvas, so only the animation has to be released.
    EXPECT_FALSE(probe_vector_picture_with(*library, picture).has_value());
    EXPECT_EQ(calls(), "animation_new\nanimation_get_picture\n" + loaded + "\nanimation_del\n");
}

TEST_F(StandInLibraries, BadSizesAndPathsWithNulNeverReachTheLibrary) {
    const fs::path path = build_fake_library(FakeLibrary{}, folder, "sizes.so");
    auto library = thorvg_load_library(path);
    ASSERT_TRUE(library.has_value());
    forget_calls();
    const fs::path picture = folder / "picture.svg";
    // Each side in turn is 0 or 4097 while the other stays at 10, so width and height are both
    // covered.
    EXPECT_FALSE(render_vector_frame_with(*library, picture, 0, 10, 0.0f).has_value());
    EXPECT_FALSE(render_vector_frame_with(*library, picture, 10, 0, 0.0f).has_value());
    EXPECT_FALSE(render_vector_frame_with(*library, picture, 4097, 10, 0.0f).has_value());
    EXPECT_FALSE(render_vector_frame_with(*library, picture, 10, 4097, 0.0f).has_value());
    // The explicit length of 12 keeps the text after the NUL; without it the string would end at
    // "pic".
    const fs::path with_nul(std::string("pic\0ture.svg", 12));
    EXPECT_FALSE(render_vector_frame_with(*library, with_nul, 10, 10, 0.0f).has_value());
    EXPECT_FALSE(probe_vector_picture_with(*library, with_nul).has_value());
    EXPECT_EQ(calls(), "");
}

TEST_F(StandInLibraries, ProbeReadsSizeFramesAndDurationAndCallsStillPicturesStill) {
    const fs::path path = build_fake_library(FakeLibrary{}, folder, "probe.so");
    auto library = thorvg_load_library(path);
    ASSERT_TRUE(library.has_value());
    const fs::path picture = folder / "anim.json";
    write_text(picture, R"({"layers": [], "fr": 30})");

    ::setenv("FAKE_TVG_TOTAL", "60", 1);
    forget_calls();
    EXPECT_EQ(probe_vector_picture_with(*library, picture), (VectorPictureInfo{12.5f, 7.0f, 60.0f, 2.0f}));
    EXPECT_EQ(calls(), "animation_new\nanimation_get_picture\npicture_load_data lot 21  1\npicture_get_size\n"
                       "get_total_frame\nget_duration\nanimation_del\n");

    // One frame is a still picture, like no frames at all.
    ::setenv("FAKE_TVG_TOTAL", "1", 1);
    auto one = probe_vector_picture_with(*library, picture);
    ASSERT_TRUE(one.has_value());
    // The library reported 1 here, so the 0 is the probe's own way of saying the picture does not
    // move.
    EXPECT_EQ(one->frames, 0.0f);
    ::unsetenv("FAKE_TVG_TOTAL");
    auto still = probe_vector_picture_with(*library, picture);
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->frames, 0.0f);
}

// ---- where libraries are looked for ----

class Candidates : public ::testing::Test {
protected:
    // Empty when the variable was not set, which is kept apart from set to "", because the two
    // give different candidate lists.
    std::optional<std::string> saved;
    void SetUp() override {
        if (const char* v = std::getenv(kLibraryVariable)) saved = v;
    }
    void TearDown() override {
        if (saved) {
            ::setenv(kLibraryVariable, saved->c_str(), 1);
        } else {
            ::unsetenv(kLibraryVariable);
        }
    }
};

TEST_F(Candidates, NamedLibraryThenDataFolderAndProgramFolderThenBareNamesThenOurOwnWhereverTheProgramIs) {
    ::setenv(kLibraryVariable, "/opt/vector/libthorvg-custom.so", 1);
    const fs::path data = thorvg_dir();
    // The link leads to the running program, here the test binary, whatever the working folder is.
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path();
    // Order matters, as the lists are compared entry by entry. Each file name is tried in the data
    // folder and then beside the program before the next name; bare names have no slash, so the
    // dynamic linker searches for them itself.
    const std::vector<fs::path> expected = {
        "/opt/vector/libthorvg-custom.so",
        data / "libthorvg-1.so",
        beside / "libthorvg-1.so",
        data / "libthorvg.so.1",
        beside / "libthorvg.so.1",
        data / "libthorvg.so",
        beside / "libthorvg.so",
        "libthorvg-1.so",
        "libthorvg.so.1",
        "libthorvg.so",
        // Our own: the build folder, an installed program's library folder
        // (prefix/bin/ovrane finds prefix/lib/ovrane), the data folder.
        beside / "libovrane-vector.so",
        beside.parent_path() / "lib" / "ovrane" / "libovrane-vector.so",
        data / "libovrane-vector.so",
    };
    EXPECT_EQ(thorvg_candidates(), expected);
    EXPECT_EQ(data, fs::path(std::getenv("XDG_DATA_HOME")) / "Ovrane" / "thorvg");
}

TEST_F(Candidates, TheVariableCountsWhenSetEvenEmptyButNotWhenItIsNotUnicode) {
    ::unsetenv(kLibraryVariable);
    const auto without = thorvg_candidates();
    // One fewer than the 13 entries with the variable set; the list then starts with the data
    // folder.
    ASSERT_EQ(without.size(), 12u);
    EXPECT_EQ(without.front(), thorvg_dir() / "libthorvg-1.so");

    ::setenv(kLibraryVariable, "", 1);
    const auto empty = thorvg_candidates();
    ASSERT_EQ(empty.size(), 13u);
    EXPECT_EQ(empty.front(), fs::path(""));

    ::setenv(kLibraryVariable, "/tmp/lib\xff.so", 1);
    // A value with an invalid byte is dropped altogether, leaving exactly the list for an unset
    // variable.
    EXPECT_EQ(thorvg_candidates(), without);
}

// ---- recognising files ----

TEST(VectorPictureFiles, RecognisedByExtensionOrByLottieContent) {
    const fs::path dir = fresh_folder("recognise");
    // The first two are accepted; each of the next four breaks one condition: no "fr", an array at
    // the top, cut-off syntax, an invalid byte. The last has good content under an extension for
    // which content does not count.
    write_text(dir / "data.json", R"({"layers": [], "fr": 30})");
    write_text(dir / "DATA.JSON", R"({"fr": 30, "w": 10, "layers": [{"ty": 4}]})");
    write_text(dir / "no-rate.json", R"({"layers": []})");
    write_text(dir / "array.json", R"([{"layers": [], "fr": 30}])");
    write_text(dir / "broken.json", R"({"layers": [], "fr": )");
    // An ordinary literal, because in a raw one \xff would stay four characters instead of
    // becoming one byte.
    write_text(dir / "not-utf8.json", "{\"layers\": [], \"fr\": 30, \"nm\": \"\xff\"}");
    write_text(dir / "looks.png", R"({"layers": [], "fr": 30})");

    // The .svg and .lot paths are never created, so their answers come from the name alone,
    // ignoring case and using the last dot. A .json file has to exist and hold fitting content.
    const std::vector<std::pair<fs::path, bool>> cases = {
        {dir / "Logo.SVG", true},       // not read: the extension decides
        {dir / "anim.LOT", true},
        {dir / "a.b.svg", true},
        {dir / ".hidden.svg", true},
        {dir / ".svg", false},          // the only dot starts the name
        {dir / "..", false},
        {dir / "svg", false},
        {dir / "name.", false},
        {dir / "picture.svgz", false},
        {dir / "data.json", true},
        {dir / "DATA.JSON", true},
        {dir / "no-rate.json", false},
        {dir / "array.json", false},
        {dir / "broken.json", false},
        {dir / "not-utf8.json", false},
        {dir / "absent.json", false},
        {dir / "looks.png", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(is_vector_picture(path), expected) << path;
    }
}

}  // namespace
}  // namespace ovrane::thorvg
