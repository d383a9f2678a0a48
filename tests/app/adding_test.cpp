// Bringing outside material onto the board: picture and vector imports, the
// vector engine's arrival, dropped files and fonts loaded on demand.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "adding_support.hpp"
#include "app/dropped_files.hpp"
#include "app/editor_harness.hpp"
#include "app/font_loading.hpp"
#include "app/history.hpp"
#include "app/import.hpp"
#include "fonts/font_context.hpp"
#include "fonts/font_files.hpp"
#include "model/project_file.hpp"
#include "render/element_size.hpp"
#include "support/test_files.hpp"

namespace ovrane::app {
namespace {

namespace fs = std::filesystem;

// Drives the import, drop and font paths through a test editor, mostly by queueing input and
// running a frame. Dialog answers, engine results, dropped paths and finished downloads go into
// channels or lists on the editor or its UI, and `editor.frame()` consumes them, so checks on the
// outcome come after the frame. Some vector and drop-point cases call the functions directly.
// Results are read from the project's elements, the selection, the status line and the font state.
// Files are written to scratch folders, but the fonts folder and the loaded vector engine are
// shared by the whole process.
const char* NO_KIND = "Drop a picture, a music file or an Ovrane project.";

// Finds the new item through the selection, so it relies on an import leaving its item selected.
// `std::get` throws if that item is of another kind, which fails the test. The reference points
// into the element list, so it must not be kept across another import.
template <class K>
const K& last_added(const EditorApp& a) {
    return std::get<K>(a.project.elements.at(*a.selection).kind);
}

// The longer side becomes 520 and the other keeps the proportion: 100 × 400 gives 520 · 100/400 =
// 130 by 520. Small pictures are enlarged too, as 64 × 64 becomes 520 × 520.
TEST(ImportPicture, SizedByTheLargerSideAfterTheTextureCap) {
    const fs::path dir = test_support::scratch_dir("import_picture");
    test::EditorUnderTest editor;
    EditorApp& a = *editor.app;
    struct Case {
        std::uint32_t w, h;
        float item_w, item_h;
    };
    // 2100 × 700 is kept at 2048 × 683, so its item is 520 × 683 · 520/2048.
    const Case cases[] = {{100, 400, 130.0f, 520.0f}, {2100, 700, 520.0f, 683.0f * 520.0f / 2048.0f}, {64, 64, 520.0f, 520.0f}};
    for (const Case& c : cases) {
        // The size in the name gives each case its own path, and so its own entry in the texture
        // map, which is keyed by path.
        const fs::path png = test::write_test_png(dir / fmt::format("p{}x{}.png", c.w, c.h), c.w, c.h);
        // The picture dialog's answer is imported by the frame update.
        ASSERT_TRUE(a.dialog_tx.send(DialogResult{dialog::AddPictures{png}}));
        const std::size_t before = a.project.elements.size();
        editor.frame();
        ASSERT_EQ(a.project.elements.size(), before + 1) << png;
        const auto& image = last_added<model::ImageKind>(a);
        EXPECT_EQ(image.path, png.string());
        EXPECT_FLOAT_EQ(image.w, c.item_w) << png;
        EXPECT_FLOAT_EQ(image.h, c.item_h) << png;
        ASSERT_TRUE(a.textures.pictures.contains(png.string()));
        EXPECT_TRUE(a.textures.pictures.at(png.string()).has_value());
    }
    // WebP (no decoder here) and a broken PNG add nothing and say so.
    test_support::spit(dir / "photo.webp", "RIFF\x10\0\0\0WEBPVP8 ");
    // This one starts with the PNG signature and then holds plain text, so recognising the type by
    // its first bytes is not enough to accept it.
    test_support::spit(dir / "broken.png", "\x89PNG\r\n\x1a\n not really");
    for (const char* name : {"photo.webp", "broken.png"}) {
        const std::size_t before = a.project.elements.size();
        // Both files expect the same message, so a message left over from the first would let the
        // second pass unnoticed.
        a.status.reset();
        a.dialog_tx.send(DialogResult{dialog::AddPictures{dir / name}});
        editor.frame();
        EXPECT_EQ(a.project.elements.size(), before) << name;
        EXPECT_EQ(a.status, std::optional<std::string>("That picture couldn't be opened.")) << name;
    }
}

// Covers three stages: files opened by a loaded engine, a file the engine refuses, and a file
// queued until the engine's install reports back. The element count taken before the refused file
// serves the later checks as well.
TEST(ImportVector, SvgAndLottieSizesFramesAndTheEnginesArrival) {
    // The vector imports below need the engine, so the test stops here if the library can't be
    // loaded.
    ASSERT_TRUE(test::load_own_vector_engine());
    const fs::path dir = test_support::scratch_dir("import_vector");
    test_support::spit(dir / "wide.svg",
                       R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#f00"/></svg>)");
    // An empty animation of 120 × 240 that runs from frame 0 to `frames` at `fps`. It has no
    // layers, since just the size and timing are checked.
    const auto lottie = [](int frames, int fps) {
        return fmt::format(R"({{"v":"5.7.4","fr":{},"ip":0,"op":{},"w":120,"h":240,"nm":"x","ddd":0,"assets":[],"layers":[]}})",
                           fps, frames);
    };
    test_support::spit(dir / "slow.json", lottie(120, 30));
    test_support::spit(dir / "quick.json", lottie(90, 60));
    test_support::spit(dir / "broken.svg", "<svg");
    test::EditorUnderTest editor;
    EditorApp& a = *editor.app;

    // The longer side of a vector item becomes 560, so 200 × 100 turns into 560 × 280. A still SVG
    // reports 0 frames and a rate of 30.
    import_picture_file(a, editor.harness.ui, dir / "wide.svg", model::Pair{10.0f, 20.0f});
    const auto& svg = last_added<model::VectorKind>(a);
    EXPECT_EQ(svg, (model::VectorKind{(dir / "wide.svg").string(), 560.0f, 280.0f, 0.0f, 30.0f}));
    EXPECT_EQ(a.project.elements[*a.selection].pos, (model::Pair{10.0f, 20.0f}));

    // A tall canvas is scaled by its height: 120 × 240 becomes 280 × 560. The 120 frames and the
    // rate of 30 come from the file.
    import_picture_file(a, editor.harness.ui, dir / "slow.json", std::nullopt);
    EXPECT_EQ(last_added<model::VectorKind>(a), (model::VectorKind{(dir / "slow.json").string(), 280.0f, 560.0f, 120.0f, 30.0f}));
    import_picture_file(a, editor.harness.ui, dir / "quick.json", std::nullopt);
    // The file's own rate is kept; 30 is not simply applied to whatever is imported.
    EXPECT_FLOAT_EQ(last_added<model::VectorKind>(a).fps, 60.0f);

    // A picture naming a file it can't have is added, and says so.
    test_support::spit(dir / "names.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                                          R"(<image href="gone.png" width="10" height="10"/></svg>)");
    import_picture_file(a, editor.harness.ui, dir / "names.svg", std::nullopt);
    EXPECT_EQ(last_added<model::VectorKind>(a).path, (dir / "names.svg").string());
    EXPECT_EQ(a.status, std::optional<std::string>("The picture \"" + (dir / "names.svg").string() +
                                                   "\" refers to \"gone.png\", which is left out of it: No such "
                                                   "file or directory (os error 2)."));

    // Counted after the four successful imports, so the refused file must leave it as it is and
    // the queued one must raise it by exactly one.
    const std::size_t count = a.project.elements.size();
    import_vector_file(a, editor.harness.ui, dir / "broken.svg", std::nullopt);
    EXPECT_EQ(a.project.elements.size(), count);
    EXPECT_EQ(a.status, std::optional<std::string>("ThorVG couldn't open that SVG or Lottie file."));

    // The engine's arrival imports the queued file at its queued point; a
    // failed install drops it and shows why.
    a.queued_vector = std::pair{dir / "wide.svg", std::optional<model::Pair>(model::Pair{-300.0f, 40.0f})};
    // Listed by hand under the engine's key, because no install is started here. The result below
    // has to take it off the list again.
    a.tasks.push_back({"Getting the ThorVG engine…", "thorvg"});
    a.task_tx.send(TaskResult{task::ThorvgReady{std::string("1.0.4")}});
    editor.frame();
    EXPECT_TRUE(a.tasks.empty());
    EXPECT_FALSE(a.queued_vector);
    EXPECT_EQ(a.status, std::optional<std::string>("ThorVG 1.0.4 is ready"));
    ASSERT_EQ(a.project.elements.size(), count + 1);
    EXPECT_EQ(a.project.elements[*a.selection].pos, (model::Pair{-300.0f, 40.0f}));

    // Queued without a point this time. The failed result must still clear the queue, or a later
    // arrival of the engine would import a file the user was told had failed.
    a.queued_vector = std::pair{dir / "wide.svg", std::optional<model::Pair>()};
    a.task_tx.send(TaskResult{task::ThorvgReady{std::unexpected(std::string("No network"))}});
    editor.frame();
    EXPECT_FALSE(a.queued_vector);
    EXPECT_EQ(a.status, std::optional<std::string>("No network"));
    EXPECT_EQ(a.project.elements.size(), count + 1);
}

// The extension is the part after the last dot of the file name, in lower case. Dots in folder
// names don't count, and a name whose only dot comes first, such as `.mp3`, has no extension.
TEST(DroppedFiles, ExtensionsAndDropPoints) {
    EXPECT_EQ(dropped_extension("/a/b/Song.MP3"), "mp3");
    EXPECT_EQ(dropped_extension("/a/b.c/noext"), "");
    EXPECT_EQ(dropped_extension("/a/.mp3"), "");
    EXPECT_EQ(dropped_extension("/a/.."), "");
    EXPECT_EQ(dropped_extension("/a/."), "");
    EXPECT_EQ(dropped_extension("x.tar.gz"), "gz");

    // The board's middle on screen is 222 + 866/2 = 655 by 46 + 624/2 = 358, and it shows board
    // point (100, -50).
    const render::BoardView view{paint::Rect::from_min_size({222.0f, 46.0f}, {866.0f, 624.0f}), {100.0f, -50.0f}, 2.0f,
                                 1920.0f};
    // Screen pixels per board unit: 866/1920 · 2 ≈ 0.902. A pointer 30 right of and 12 above the
    // middle therefore lands near (133.3, -63.3).
    const float s = 866.0f / 1920.0f * 2.0f;
    const auto at = drop_point(view, {655.0f + 30.0f, 358.0f - 12.0f});
    ASSERT_TRUE(at);
    EXPECT_FLOAT_EQ((*at)[0], 100.0f + 30.0f / s);
    EXPECT_FLOAT_EQ((*at)[1], -50.0f - 12.0f / s);
    EXPECT_FALSE(drop_point(view, {100.0f, 300.0f})) << "over the left panel";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN coordinate must give no point, since it would otherwise end up in an item's position.
    EXPECT_FALSE(drop_point(view, {nan, 300.0f}));
    // An empty board, or a view that maps nothing, gives no point.
    render::BoardView empty = view;
    // The pointer sits exactly on the left edge of a board with no width, so a test of the edges
    // alone could still count it as inside.
    empty.rect = paint::Rect::from_min_size({222.0f, 46.0f}, {0.0f, 624.0f});
    EXPECT_FALSE(drop_point(empty, {222.0f, 300.0f}));
    render::BoardView flat = view;
    // The scale becomes 0 and the pointer is at the middle, so dividing the offset by it would be
    // 0/0.
    flat.zoom = 0.0f;
    EXPECT_FALSE(drop_point(flat, {655.0f, 358.0f}));
    flat.zoom = nan;
    EXPECT_FALSE(drop_point(flat, {655.0f, 358.0f}));
    // Neither value is zero, but 866 / 1e38 · 1e-38 is too small for a float and becomes 0. The
    // pointer is 45 pixels off the middle, so dividing by that scale would give infinity.
    flat.zoom = 1e-38f;
    flat.reference_width = 1e38f;
    EXPECT_FALSE(drop_point(flat, {700.0f, 358.0f}));
}

// The drops build on each other: two pictures take the board from five items to seven, and the
// changes they leave unsaved are what make the project at the end ask first.
TEST(DroppedFiles, PicturesMusicOtherFilesAndProjects) {
    const fs::path dir = test_support::scratch_dir("drops");
    const fs::path png = test::write_test_png(dir / "photo.png", 40, 20);
    test_support::spit(dir / "song.WAV", "RIFF");
    test_support::spit(dir / "notes.txt", "hello");
    test_support::spit(dir / ".mp3", "x");
    test_support::spit(dir / "data.json", R"({"hello": 1})");
    model::Project other = starter_project();
    other.title = "Other";
    other.elements.resize(2);
    test_support::spit(dir / "other.strovel", model::write_project_pretty(other));

    test::EditorUnderTest editor;
    EditorApp& a = *editor.app;
    // The first frame shows the window; the board fills in on the next.
    editor.frame();
    editor.frame();
    ASSERT_TRUE(a.board_view);
    // A copy, so that the expected positions are worked out from the view as it was before the
    // drops.
    const render::BoardView view = *a.board_view;
    // Queues one file with an optional pointer position and runs the frame that handles it.
    const auto drop = [&](const fs::path& path, std::optional<std::array<float, 2>> pos) {
        editor.harness.ui.input.dropped.push_back({path.string(), pos});
        editor.frame();
    };

    // A picture lands under the pointer; over a side panel it is staggered.
    const paint::Pos2 c = view.rect.center();
    drop(png, std::array<float, 2>{c.x + 40.0f, c.y + 20.0f});
    ASSERT_EQ(a.project.elements.size(), 6u);
    const model::Pair placed = a.project.elements[*a.selection].pos;
    // The pointer was 40 right of and 20 below the middle, so the offset is divided by the view's
    // scale and added to the board point at the middle.
    EXPECT_FLOAT_EQ(placed[0], view.center.x + 40.0f / view.pixel_scale());
    EXPECT_FLOAT_EQ(placed[1], view.center.y + 20.0f / view.pixel_scale());
    EXPECT_EQ(last_added<model::ImageKind>(a).w, 520.0f);
    // x = 50 is left of the board, so there is no drop point. The picture is still added, at a
    // spot that differs from the first one's.
    drop(png, std::array<float, 2>{50.0f, 300.0f});
    ASSERT_EQ(a.project.elements.size(), 7u);
    EXPECT_NE(a.project.elements[*a.selection].pos, placed);

    // The upper-case extension must still be taken as music. The tempo stays unset after the drop.
    drop(dir / "song.WAV", std::nullopt);
    EXPECT_EQ(a.project.music, std::optional<std::string>((dir / "song.WAV").string()));
    EXPECT_FALSE(a.project.music_bpm);
    EXPECT_EQ(a.status, std::optional<std::string>("Music added"));

    // `.mp3` is a bare name without an extension, so it is refused like the text file. The status
    // is cleared each time because both expect the same message.
    for (const char* name : {"notes.txt", ".mp3"}) {
        a.status.reset();
        drop(dir / name, std::nullopt);
        EXPECT_EQ(a.status, std::optional<std::string>(NO_KIND)) << name;
    }
    EXPECT_EQ(a.project.elements.size(), 7u);

    // A project over unsaved work asks first; the document stays.
    ASSERT_TRUE(a.unsaved);
    drop(dir / "other.strovel", std::nullopt);
    // The path is held beside the prompt, and the seven items stay in place while the question is
    // open.
    EXPECT_EQ(a.pending_prompt, std::optional<PendingAction>(PendingAction::OpenDropped));
    EXPECT_EQ(a.pending_open_path, std::optional<fs::path>(dir / "other.strovel"));
    EXPECT_EQ(a.project.elements.size(), 7u);
}

// The counterpart of the prompt case: with nothing unsaved, a dropped project replaces the
// document within the same frame. The starter project has five items and the dropped one two, so
// the count tells which is open.
TEST(DroppedFiles, AProjectWithoutUnsavedWorkOpensAtOnce) {
    const fs::path dir = test_support::scratch_dir("drops_open");
    model::Project other = starter_project();
    other.elements.resize(2);
    test_support::spit(dir / "other.strovel", model::write_project_pretty(other));
    test_support::spit(dir / "data.json", R"({"hello": 1})");
    test::EditorUnderTest editor;
    EditorApp& a = *editor.app;
    editor.frame();
    ASSERT_FALSE(a.unsaved);

    // Valid JSON that is no project. It gets a message of its own rather than the general one for
    // unknown kinds, and the open document is left alone.
    editor.harness.ui.input.dropped.push_back({(dir / "data.json").string(), std::nullopt});
    editor.frame();
    EXPECT_EQ(a.status, std::optional<std::string>("That file isn't an Ovrane project."));
    EXPECT_EQ(a.project.elements.size(), 5u);

    editor.harness.ui.input.dropped.push_back({(dir / "other.strovel").string(), std::nullopt});
    editor.frame();
    EXPECT_FALSE(a.pending_prompt);
    EXPECT_EQ(a.project.elements.size(), 2u);
    EXPECT_EQ(a.project_path, std::optional<fs::path>(dir / "other.strovel"));
}

TEST(FontsOnDemand, AnInstalledFamilyIsInstalledThenRegisteredAndDrawsInIt) {
    // A family made from an installed file's name (DejaVu ships with the system).
    const std::string family = "DejaVuSerifCondensed";
    ASSERT_TRUE(fonts::find_font_file(family)) << "needs fonts-dejavu";
    test::EditorUnderTest editor;
    EditorApp& a = *editor.app;
    // Leaves a single text item, so the family under test is the one that item asks for.
    a.project.elements.resize(1);
    a.project.elements[0].kind = model::TextKind{"Wide words here", 64.0f, family};
    // The same words at the same size in the default family, measured as the baseline. If the
    // family were not really used, both widths would match.
    model::Element clean = a.project.elements[0];
    clean.kind = model::TextKind{"Wide words here", 64.0f, "Clean"};
    const float clean_width = render::element_size(*a.gui, clean)[0];

    editor.frame();
    EXPECT_TRUE(a.font_state.downloading.empty()) << "no download for an installed family";
    EXPECT_TRUE(a.font_state.errors.empty());
    EXPECT_TRUE(a.gui->has_font_family(family));
    // Installing and registering take separate frames: after the first the GUI has the family, and
    // by the end of this one it is registered and no longer pending.
    editor.frame();
    EXPECT_TRUE(fonts::is_font_registered(family));
    EXPECT_TRUE(a.font_state.pending_names.empty());
    // Laid out in its own face: the serif text measures otherwise than the default.
    EXPECT_NE(render::element_size(*a.gui, a.project.elements[0])[0], clean_width);
}

// A file that is found but unusable must end as an error, not as a download. The second half feeds
// in download results by hand, one good and one failed.
TEST(FontsOnDemand, AFileThatIsNoFontIsRefusedOnce) {
    test_support::spit(fonts::fonts_dir() / "Tiny Face.ttf", "0123456789ab");
    test::EditorUnderTest editor;
    EditorApp& a = *editor.app;
    a.project.elements[0].kind = model::TextKind{"Hi", 40.0f, "Tiny Face"};
    editor.frame();
    editor.frame();
    EXPECT_EQ(a.font_state.errors.at("Tiny Face"), "This font file can't be used.");
    EXPECT_TRUE(a.font_state.downloading.empty());
    EXPECT_FALSE(fonts::is_font_registered("Tiny Face"));
    // A finished download of another family is stored and installed.
    const auto file = fonts::find_font_file("DejaVuSansMono-Bold");
    ASSERT_TRUE(file);
    // Marked as in progress by hand, since no real download runs. The frame must clear the mark,
    // keep the file's path and install the family.
    a.font_state.downloading.insert("Mono Bold Copy");
    a.font_state.tx.send(fonts::FontDownload{"Mono Bold Copy", *file});
    a.font_state.tx.send(fonts::FontDownload{"Gone Family", std::unexpected(std::string("That font isn't available."))});
    editor.frame();
    EXPECT_TRUE(a.font_state.downloading.empty());
    EXPECT_EQ(a.font_state.downloaded.at("Mono Bold Copy"), *file);
    EXPECT_TRUE(a.gui->has_font_family("Mono Bold Copy"));
    EXPECT_EQ(a.font_state.errors.at("Gone Family"), "That font isn't available.");
    // The fonts folder is shared by the tests of this process.
    std::filesystem::remove(fonts::fonts_dir() / "Tiny Face.ttf");
}

}  // namespace
}  // namespace ovrane::app
