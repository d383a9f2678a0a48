// Adding, changing, moving, copying and removing single items, with the
// automatic placement, the picture sizes read from file headers, and what a
// failing tool leaves in memory and on disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "foundation/version.hpp"
#include "library/drawing.hpp"
#include "mcp/dispatcher.hpp"
#include "mcp/item_arguments.hpp"
#include "mcp/item_tools.hpp"
#include "mcp/mcp_tools_support.hpp"
#include "scene/picture_size.hpp"
#include "platform/process.hpp"
#include "thorvg/engine.hpp"
#include "thorvg/vector_picture.hpp"

namespace ovrane::mcp::testing {
namespace {

using ItemTools = SessionTest;

// Runs the item tools with JSON arguments against the fixture's session and checks the answer or
// error text, the project in memory, and the project file on disk. ok and failure unwrap an
// outcome, while file_bytes and expect_file_holds_session show whether a call saved. Calls within
// a test build on one another, since placement, ids and indexes depend on the items already there.
// The tools are called as plain functions, except in the test that reaches them by name through
// call_tool. The PictureSize tests need no session and ask scene::picture_pixel_size directly.
const model::TextKind& text_of(const model::Element& e) { return std::get<model::TextKind>(e.kind); }

TEST_F(ItemTools, FirstItemGoesTopLeftAndTheNextBesideIt) {
    EXPECT_EQ(ok(add_text(session, args(R"({"text": "First"})")))["added_index"], 0);
    const auto& items = session.project.elements;
    EXPECT_EQ(items[0].pos, (model::Pair{-560.0f, -300.0f}));
    EXPECT_EQ(ok(add_text(session, args(R"({"text": "Second line"})")))["added_index"], 1);
    // Text widths depend on the font, so the expected place is computed from measured sizes rather
    // than written as a number.
    const float w0 = measure_item(items[0])[0];
    const float w1 = measure_item(items[1])[0];
    // Positions are centres, so the distance is half of each width plus a gap of 160. With widths
    // of 200 and 300 the second item would land at x = -560 + 250 + 160 = -150, on the same y.
    EXPECT_EQ(items[1].pos, (model::Pair{-560.0f + (w0 + w1) / 2.0f + 160.0f, -300.0f}));
    expect_file_holds_session();
}

TEST_F(ItemTools, APositionNeedsBothCoordinates) {
    // With both coordinates given, automatic placement is skipped and the next item is placed
    // relative to this one. Two stars of equal width 220 have centres 220 + 160 apart, which puts
    // the second at x 480, y 50.
    ok(add_drawing(session, args(R"({"name": "Star", "x": 100, "y": 50})")));
    EXPECT_EQ(session.project.elements[0].pos, (model::Pair{100.0f, 50.0f}));
    ok(add_drawing(session, args(R"({"name": "Star", "x": 700})")));
    // Placed beside the star: the lone x is not kept.
    EXPECT_EQ(session.project.elements[1].pos, (model::Pair{100.0f + 220.0f + 160.0f, 50.0f}));
}

TEST_F(ItemTools, PlacementCarriesTheItemsOwnCamera) {
    ok(add_drawing(session, args(R"({"name": "Star", "camera": {"y": 40, "zoom": 2}})")));
    const model::Element& e = session.project.elements[0];
    ASSERT_TRUE(e.camera.has_value());
    EXPECT_EQ(e.pos, (model::Pair{-560.0f, -300.0f}));
    // The camera moves by the same amount as its item. The y of 40 becomes 40 - 300 = -260, and
    // the x that was left out follows the item to -560.
    EXPECT_EQ(e.camera->center, (model::Pair{-560.0f, -260.0f}));
    EXPECT_EQ(e.camera->zoom, 2.0f);
}

TEST_F(ItemTools, TextDefaults) {
    // An empty string counts as text. Only a missing text, or one that is not a string, is
    // refused.
    const json answer = ok(add_text(session, args(R"({"text": ""})")));
    EXPECT_EQ(answer["notes"], json::array());
    // The length must be a JSON float even when it comes out whole, so a reader sees one number
    // type.
    EXPECT_TRUE(answer["total_secs"].is_number_float());
    const model::Element& e = session.project.elements[0];
    EXPECT_EQ(text_of(e), (model::TextKind{"", 56.0f, "Clean"}));
    EXPECT_EQ(e.reveal, model::Reveal::Typewriter);
    EXPECT_EQ(e.id, 1u);
    // Ids start at 1, and next_id is the one the next item will get, not the last one given.
    EXPECT_EQ(session.project.next_id, 2u);

    // A size above the limit is cut to 400 rather than refused. "Typewriter" is here a font; the
    // reveal of the same name is the default that "fade" replaces.
    ok(add_text(session, args(R"({"text": "Big", "size": 1000, "font": "Typewriter", "reveal": "fade"})")));
    const model::Element& big = session.project.elements[1];
    EXPECT_EQ(text_of(big), (model::TextKind{"Big", 400.0f, "Typewriter"}));
    EXPECT_EQ(big.reveal, model::Reveal::Fade);
}

TEST_F(ItemTools, AnswerCarriesTheNewLength) {
    const json answer = ok(add_drawing(session, args(R"({"name": "star", "draw_secs": 2, "pause_secs": 1, "move_secs": 1})")));
    // 4 s of slot, 1.5 s of closing zoom-out, 2 s of end hold.
    EXPECT_EQ(answer["total_secs"].dump(), "7.5");
}

TEST_F(ItemTools, RejectedArgumentKeepsTheItemInMemoryButNotOnDisk) {
    ok(add_text(session, args(R"({"text": "Kept"})")));
    const std::string before = file_bytes();
    // The new item joins the project before its optional arguments are read, and an error returns
    // before the save. Nothing is rolled back.
    EXPECT_EQ(failure(add_text(session, args(R"({"text": "Half", "reveal": "fade", "exit": "vanish"})"))),
              "Unknown exit 'vanish'.");
    ASSERT_EQ(session.project.elements.size(), 2u);
    // The reveal was applied before the exit was refused, so the item stays half configured in
    // memory.
    EXPECT_EQ(session.project.elements[1].reveal, model::Reveal::Fade);
    EXPECT_EQ(file_bytes(), before);
    // Reveal names are matched exactly, unlike the drawing names tested below.
    EXPECT_EQ(failure(add_text(session, args(R"({"text": "x", "reveal": "Fade"})"))), "Unknown reveal 'Fade'.");
    EXPECT_EQ(file_bytes(), before);
    // One kept item plus one from each of the two failed calls.
    EXPECT_EQ(session.project.elements.size(), 3u);
}

TEST_F(ItemTools, DrawingNamesMatchInAnyCaseAndStoreTheCataloguesCase) {
    const library::Drawing& first = library::DRAWING_LIBRARY[0];
    std::string upper(first.name);
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ok(add_drawing(session, {{"name", upper}}));
    EXPECT_EQ(std::get<model::DrawingKind>(session.project.elements[0].kind).name, first.name);
    EXPECT_EQ(session.project.elements[0].reveal, model::Reveal::Draw);

    std::string names;
    // The error lists the whole catalogue in its own order, separated by commas, so the expected
    // text is built from the same table and follows any change to it.
    for (const library::Drawing& d : library::DRAWING_LIBRARY) names += (names.empty() ? "" : ", ") + std::string(d.name);
    EXPECT_EQ(failure(add_drawing(session, args(R"({"name": "Unicorn"})"))),
              "No drawing called 'Unicorn'. Options: " + names);
    // An unknown drawing is refused before an item is made, so the count stays at 1. A bad reveal
    // or exit, in contrast, leaves its item behind.
    EXPECT_EQ(session.project.elements.size(), 1u);
}

// One refused call: the tool, its arguments as JSON text, and the exact error. Keeping the text
// preserves how a number was written, which matters for 1.0 and 1e0.
struct Required {
    ToolHandler tool;
    const char* arguments;
    const char* message;
};

TEST_F(ItemTools, MissingOrInvalidArgumentsNameWhatIsRequired) {
    // An index must be written as an integer: 1.0 and 1e0 are refused although their value is
    // whole, because JSON reads them as floats. An index of the wrong type gets a different
    // message from a missing one, and an argument list that is an array counts as having no keys.
    const std::vector<Required> cases = {
        {add_text, R"({})", "text is required"},
        {add_text, R"({"text": 5})", "text is required"},
        {add_drawing, R"({"name": null})", "name is required"},
        {add_image, R"({"path": ["a.png"]})", "path is required"},
        {update_element, R"({"index": 1.5})", "index must be a whole number of 0 or more"},
        {update_element, R"({"index": "1"})", "index must be a whole number of 0 or more"},
        {update_element, R"({"index": -1})", "index must be a whole number of 0 or more"},
        {update_element, R"({"index": 1e0})", "index must be a whole number of 0 or more"},
        {update_element, R"({"index": 1.0})", "index must be a whole number of 0 or more"},
        {remove_element, R"([])", "index is required"},
        {duplicate_element, R"({"index": true})", "index must be a whole number of 0 or more"},
        {move_element, R"({"to": 1})", "from is required"},
        {move_element, R"({"from": 0})", "to is required"},
        {move_element, R"({"from": 0, "to": -1})", "to must be a whole number of 0 or more"},
        {update_element, R"({"index": 5})", "No item at index 5."},
        {remove_element, R"({"index": 3})", "No item at index 3."},
        {duplicate_element, R"({"index": 3})", "No item at index 3."},
        {move_element, R"({"from": 3, "to": 0})", "No item at index 3."},
    };
    // Three items make index 3 the first one past the end, and make index 0 valid, so that the
    // move rows fail only on the argument they are about.
    for (int i = 0; i < 3; ++i) ok(add_drawing(session, args(R"({"name": "Star"})")));
    // The snapshot is taken once, before all rows, so a change left by one refused call would also
    // show in the rows after it.
    const model::Project before = session.project;
    const std::string bytes = file_bytes();
    for (const Required& c : cases) {
        EXPECT_EQ(failure(c.tool(session, args(c.arguments))), c.message) << c.arguments;
        EXPECT_TRUE(model::projects_equal(session.project, before)) << c.arguments;
        EXPECT_EQ(file_bytes(), bytes) << c.arguments;
    }
}

TEST_F(ItemTools, UpdateChangesOnlyWhatIsGiven) {
    ok(add_text(session, args(R"({"text": "Old", "x": 10, "y": 20})")));
    // "name" belongs to drawings and is ignored on a text item. A lone x is kept here, since the
    // item already has a y to go with it.
    const json answer = ok(update_element(session, args(R"({"index": 0, "x": 99, "text": "New", "name": "Star"})")));
    // The whole object is compared, so extra keys fail too: an update does not answer with the
    // total_secs that adding gives.
    EXPECT_EQ(answer, (json{{"updated", 0},
                            {"item", {{"type", "text"}, {"text", "New"}, {"size", 56.0}, {"font", "Clean"}}},
                            {"notes", json::array()}}));
    const model::Element& e = session.project.elements[0];
    EXPECT_EQ(e.pos, (model::Pair{99.0f, 20.0f}));
    EXPECT_EQ(text_of(e).text, "New");
    expect_file_holds_session();
}

TEST_F(ItemTools, RemoveAndCount) {
    ok(add_drawing(session, args(R"({"name": "Star"})")));
    EXPECT_EQ(ok(remove_element(session, args(R"({"index": 0})"))),
              (json{{"removed", 0}, {"item", {{"type", "drawing"}, {"name", "Star"}}}, {"count", 0}}));
    EXPECT_TRUE(session.project.elements.empty());
    // Removing an item does not give its id back. The next item gets 2, so an id never comes to
    // mean a different item.
    EXPECT_EQ(session.project.next_id, 2u);
    expect_file_holds_session();
}

TEST_F(ItemTools, MoveClampsTheDestinationAndAlwaysSaves) {
    for (int i = 0; i < 5; ++i) ok(add_drawing(session, args(R"({"name": "Star"})")));
    const json star = {{"type", "drawing"}, {"name", "Star"}};
    // A destination past the end becomes the last index, here 4 for five items, and the answer
    // reports where the item really went.
    EXPECT_EQ(ok(move_element(session, args(R"({"from": 0, "to": 99})"))), (json{{"moved_to", 4}, {"item", star}}));
    std::vector<std::uint64_t> ids;
    for (const auto& e : session.project.elements) ids.push_back(e.id);
    // The item with id 1 went from first to last and the others each moved up one place, keeping
    // their order.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 3, 4, 5, 1}));
    expect_file_holds_session();

    // With the file gone, a move from an index to itself can only pass the check below if it saves
    // although nothing changed.
    fs::remove(file);
    EXPECT_EQ(ok(move_element(session, args(R"({"from": 2, "to": 2})"))), (json{{"moved_to", 2}, {"item", star}}));
    EXPECT_EQ(session.project.elements[2].id, 4u);
    expect_file_holds_session();

    ok(move_element(session, args(R"({"from": 4, "to": 0})")));
    EXPECT_EQ(session.project.elements[0].id, 1u);
}

TEST_F(ItemTools, DuplicateInsertsAnOffsetCopyWithANewId) {
    // Explicit positions at x 0, 1000 and 2000 make the copies' offsets below easy to read.
    for (int i = 0; i < 3; ++i) ok(add_drawing(session, json{{"name", "Star"}, {"x", i * 1000}, {"y", 0}}));
    session.project.elements[0].camera = model::Camera{{5.0f, 6.0f}, 2.0f};
    EXPECT_EQ(ok(duplicate_element(session, args(R"({"index": 0})"))),
              (json{{"added_index", 1}, {"item", {{"type", "drawing"}, {"name", "Star"}}}, {"notes", json::array()}}));
    // This refers to the list, not to an item in it, so it can still be used after later calls
    // insert more items.
    const auto& items = session.project.elements;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].id, 4u);
    // A copy sits 60 right of and 60 below its source, at the index just after it. The items
    // behind it shift by one and keep their ids.
    EXPECT_EQ(items[1].pos, (model::Pair{60.0f, 60.0f}));
    // The camera is copied as it was, without the offset of 60, unlike automatic placement, which
    // moves an item's camera along with it.
    EXPECT_EQ(items[1].camera, (model::Camera{{5.0f, 6.0f}, 2.0f}));
    EXPECT_EQ(items[2].id, 2u);
    EXPECT_EQ(items[3].id, 3u);
    EXPECT_EQ(session.project.next_id, 5u);
    expect_file_holds_session();

    // Index 3 is now the star at x 2000. The given x replaces the offset position, while y, not
    // given, stays at 0 + 60.
    ok(duplicate_element(session, args(R"({"index": 3, "x": 0})")));
    EXPECT_EQ(items[4].pos, (model::Pair{0.0f, 60.0f}));
}

// Every call aimed at an item by index names the item it touched, as
// get_project describes items, beside the answer's own keys: an agent whose
// index now points at another item sees it. An item the call changed or made
// is shown as written to the file, one it removed as it was.
TEST_F(ItemTools, EveryCallAimedAtAnItemNamesIt) {
    struct Row {
        const char* tool;
        const char* arguments;
        const char* key;  // the answer's own key, kept
        json item;
    };
    const json first = {{"type", "text"}, {"text", "First words"}, {"size", 56.0}, {"font", "Clean"}};
    const json star = {{"type", "drawing"}, {"name", "Star"}};
    // The indexes refer to the list rebuilt for each row: the text at 0 and the star at 1. Rows
    // that move or remove items therefore don't affect one another.
    const std::vector<Row> rows = {
        {"update_element", R"({"index": 0, "text": "Changed"})", "updated",
         {{"type", "text"}, {"text", "Changed"}, {"size", 56.0}, {"font", "Clean"}}},
        {"update_element", R"({"index": 1, "scale": 2})", "updated", star},
        {"update_element", R"({"index": 0, "size": 90})", "updated",
         {{"type", "text"}, {"text", "First words"}, {"size", 90.0}, {"font", "Clean"}}},
        {"move_element", R"({"from": 1, "to": 0})", "moved_to", star},
        {"duplicate_element", R"({"index": 0})", "added_index", first},
        {"duplicate_element", R"({"index": 0, "text": "Copied"})", "added_index",
         {{"type", "text"}, {"text", "Copied"}, {"size", 56.0}, {"font", "Clean"}}},
        {"remove_narration", R"({"index": 1})", "index", star},
        {"remove_element", R"({"index": 0})", "removed", first},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        // Only the items are cleared. next_id keeps counting from row to row, so the expected
        // items must not depend on ids.
        session.project.elements.clear();
        ok(call_tool(session, "add_text", args(R"({"text": "First words"})")));
        ok(call_tool(session, "add_drawing", args(R"({"name": "Star"})")));
        // Set directly in memory to give remove_narration something to remove. The call that
        // follows saves it for the other rows, which the file check relies on.
        session.project.elements[1].narration = model::Narration{"Said", "system", "", std::nullopt, 1.0f, 0.0f};
        const json answer = ok(call_tool(session, row.tool, args(row.arguments)));
        EXPECT_TRUE(answer.contains(row.key)) << answer.dump();
        EXPECT_EQ(answer["item"], row.item) << answer.dump();
        expect_file_holds_session();
    }
}

TEST_F(ItemTools, FailedDuplicateKeepsTheCopyInMemoryOnly) {
    ok(add_drawing(session, args(R"({"name": "Star"})")));
    const std::string before = file_bytes();
    // The copy is inserted before its anchor is read. A list with one number instead of two then
    // stops the call before the save, leaving two items in memory and one on disk.
    EXPECT_EQ(failure(duplicate_element(session, args(R"({"index": 0, "anchor": [0.2]})"))),
              "anchor must be a name or [x, y]");
    EXPECT_EQ(session.project.elements.size(), 2u);
    EXPECT_EQ(file_bytes(), before);
}

TEST(PictureSize, ReadsEachFormatsHeader) {
    for (const char* name : {"picture.png", "picture.jpg", "picture.gif", "picture.tif"}) {
        const auto size = scene::picture_pixel_size(mcp_fixture(name));
        // The text after an assertion is evaluated only when it fails, so error() is never asked
        // of a result that holds a size.
        ASSERT_TRUE(size.has_value()) << name << ": " << size.error();
        EXPECT_EQ(*size, (std::array<std::uint32_t, 2>{40, 30})) << name;
    }
}

TEST(PictureSize, NeedsNoPixels) {
    // A PNG cut off right after its header chunk, claiming a huge picture.
    std::string png = test_support::slurp(mcp_fixture("picture.png")).substr(0, 33);
    // PNG stores numbers with the highest byte first: 20000 is 0x4e20, written as 00 00 4e 20.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
    };
    // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type, at
    // offset 16, and the height comes 4 bytes later. The chunk's checksum is left as it was, so
    // the size must be read without requiring it to match.
    put32(16, 20000);
    put32(20, 10000);
    const fs::path cut = test_support::scratch_dir("picture-size") / "huge.png";
    test_support::spit(cut, png);
    // A failed read turns into 0 x 0, which shows as a plain mismatch.
    EXPECT_EQ(scene::picture_pixel_size(cut).value_or(std::array<std::uint32_t, 2>{}),
              (std::array<std::uint32_t, 2>{20000, 10000}));
}

TEST_F(ItemTools, PicturesTakeTheirHeightFromThePixelSize) {
    ok(add_image(session, {{"path", mcp_fixture("picture.jpg").string()}}));
    // Only used before the next add, which may move the items in memory.
    const model::Element& e = session.project.elements[0];
    // The picture is 40 x 30 pixels and the default width is 520, so the height is 520 * 30 / 40 =
    // 390. The width of 100 below gives 75 in the same way.
    EXPECT_EQ(e.kind, (model::Kind{model::ImageKind{mcp_fixture("picture.jpg").string(), 520.0f, 390.0f}}));
    EXPECT_EQ(e.reveal, model::Reveal::Stages);
    ok(add_image(session, {{"path", mcp_fixture("picture.tif").string()}, {"width", 100}}));
    EXPECT_EQ(std::get<model::ImageKind>(session.project.elements[1].kind).h, 75.0f);
}

TEST_F(ItemTools, UnreadablePicturesSayWhy) {
    const std::string missing = (dir / "missing.png").string();
    EXPECT_EQ(failure(add_image(session, {{"path", missing}})),
              "Can't open the picture " + missing + ": No such file or directory (os error 2)");
    const std::string notes = (dir / "notes.txt").string();
    test_support::spit(notes, "just some words, no picture");
    const std::string message = failure(add_image(session, {{"path", notes}}));
    // rfind from position 0 tests for a prefix. The wording of the reason is left open, and the
    // next check only asks that there is one.
    EXPECT_EQ(message.rfind("Can't open the picture " + notes + ": ", 0), 0u);
    EXPECT_GT(message.size(), std::string("Can't open the picture " + notes + ": ").size());
    EXPECT_EQ(failure(add_image(session, {{"path", dir.string()}})),
              "Can't open the picture " + dir.string() + ": it is a folder");
    // A picture that can't be read is refused before an item is made, so nothing is left in
    // memory.
    EXPECT_TRUE(session.project.elements.empty());
}

TEST_F(ItemTools, VectorPicturesGoThroughTheVectorEngine) {
    const auto engine = own_vector_engine();
    const std::string svg = (fs::path(OVRANE_FIXTURES) / "thorvg" / "bands.svg").string();
    ok(add_image(session, {{"path", svg}}));
    const auto& still = std::get<model::VectorKind>(session.project.elements[0].kind);
    // 40 x 20 at the default width of 520.
    EXPECT_EQ(still, (model::VectorKind{svg, 520.0f, 260.0f, 0.0f, 30.0f}));
    EXPECT_EQ(session.project.elements[0].reveal, model::Reveal::Stages);

    const std::string lottie = (fs::path(OVRANE_FIXTURES) / "thorvg" / "frames.json").string();
    ok(add_image(session, {{"path", lottie}, {"width", 100}}));
    const auto& animated = std::get<model::VectorKind>(session.project.elements[1].kind);
    EXPECT_GT(animated.frames, 0.0f);
    EXPECT_GT(animated.fps, 0.0f);
    EXPECT_EQ(animated.w, 100.0f);

    // The .svg ending sends the file to the vector engine, which gives up on the unfinished tag.
    // No item is added, so the count stays at 2.
    test_support::spit(dir / "broken.svg", "<svg");
    EXPECT_EQ(failure(add_image(session, {{"path", (dir / "broken.svg").string()}})),
              "ThorVG couldn't open that SVG or Lottie file.");
    EXPECT_EQ(session.project.elements.size(), 2u);
}

// What an SVG names and can't have is said when it is added, as an export
// says it, and the picture is added all the same. A compressed SVG is no
// picture, by either name, when added as when a project names it.
TEST_F(ItemTools, AddingAVectorPictureSaysWhatItLeavesOutAndRefusesCompressedOnes) {
    const auto engine = own_vector_engine();
    test_support::spit(dir / "huge.png", "");
    // 600 MiB is 629,145,600 bytes, but a sparse file takes almost no disk space. It holds no
    // picture data: its size alone is the reason the note gives.
    fs::resize_file(dir / "huge.png", std::uintmax_t(600) << 20);  // sparse
    const std::string naming = (dir / "naming.svg").string();
    // The href is a bare file name, so it is looked up beside the SVG, where huge.png was just
    // made.
    test_support::spit(naming, "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><image href='huge.png' "
                               "width='20' height='20'/><rect x='20' width='20' height='20' fill='red'/></svg>");
    const json added = ok(add_image(session, {{"path", naming}}));
    EXPECT_EQ(added["notes"], json::array({"The picture \"" + naming +
                                           "\" refers to \"huge.png\", which is left out of it: it is too large."}));
    EXPECT_EQ(session.project.elements.size(), 1u);

    const fs::path bands = fs::path(OVRANE_FIXTURES) / "thorvg" / "bands.svg";
    platform::Command gzip;
    gzip.program = "gzip";
    // With -c gzip writes to its output and leaves the fixture as it is.
    gzip.args = {"-c", bands.string()};
    auto packed = platform::run(gzip);
    ASSERT_TRUE(packed && packed->success());
    // The same bytes get two names because the ending picks the reader: .svg goes to the vector
    // engine, which can't open them, while .svgz goes to the reader for other pictures, which
    // doesn't know the type.
    for (const char* name : {"packed.svgz", "packed.svg"}) {
        const std::string path = (dir / name).string();
        test_support::spit(path, packed->out);
        const std::string said = fs::path(name).extension() == ".svg"
                                     ? std::string("ThorVG couldn't open that SVG or Lottie file.")
                                     : "Can't open the picture " + path + ": unknown image type";
        EXPECT_EQ(failure(add_image(session, {{"path", path}})), said);
        // Rendering the file directly stands for a project that already names it, which never
        // passes through add_image.
        EXPECT_FALSE(thorvg::render_vector_frame(path, 40, 20, 0.0f).has_value()) << name;
    }
    EXPECT_EQ(session.project.elements.size(), 1u);
}

// A pipe swapped onto the path while add_image works on it (a PNG and a
// Lottie file each alternate with a pipe nobody writes, under one name): the
// file it checks is the file it reads, so every call answers, whether it
// met the picture or the pipe, and none waits for a writer.
TEST_F(ItemTools, APipeSwappedInWhileAPictureIsAddedIsNeverWaitedOn) {
    const auto engine = own_vector_engine();
    const fs::path pipe = dir / "pipe";
    // Opening a pipe to read normally blocks until someone opens it to write, and nobody does
    // here, so a plain open of the swapped name would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Swapped {
        fs::path real;
        fs::path named;
    };
    // One pixel picture and one animation, because the two kinds are read by different code.
    const std::vector<Swapped> cases = {
        {mcp_fixture("picture.png"), dir / "photo.png"},
        {fs::path(OVRANE_FIXTURES) / "thorvg" / "frames.json", dir / "moves.json"},
    };
    for (const Swapped& c : cases) {
        SCOPED_TRACE(c.named.filename().string());
        std::atomic<bool> done{false};
        std::atomic<int> swaps{0};
        // Links made beside the name and renamed over it, so the name always
        // leads somewhere: one moment the picture, the next the pipe.
        std::thread swapper([&] {
            const fs::path staged = dir / "staged-link";
            for (int i = 0; !done.load(); ++i) {
                std::error_code ignored;
                fs::remove(staged, ignored);
                fs::create_symlink(i % 2 == 0 ? c.real : pipe, staged, ignored);
                // Renaming replaces the old link in one step. Removing and recreating the link
                // under its own name would leave moments with no file there.
                fs::rename(staged, c.named, ignored);
                swaps.fetch_add(1);
            }
        });
        // A join can't time out, so the caller reports through a promise, which the test can wait
        // on for a limited time.
        std::promise<std::tuple<int, int, int>> finished;
        auto answers = finished.get_future();
        // On a busy machine the swapper may not get a turn during the first
        // calls: the calls go on until it has swapped a few times meanwhile.
        std::thread caller([&] {
            int added = 0;
            int refused = 0;
            const int swaps_before = swaps.load();
            int call = 0;
            // At least 150 calls, then more until 10 swaps have happened since the start, but
            // never more than 20000, so the loop ends even if the swapper gets no turn.
            for (; call < 150 || (swaps.load() - swaps_before < 10 && call < 20000); ++call) {
                const auto outcome = add_image(session, {{"path", c.named.string()}});
                ++(outcome ? added : refused);
            }
            finished.set_value({call, added, refused});
        });
        const bool answered = answers.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
        // Must come before the join, as the swapper loops until it sees this.
        done.store(true);
        swapper.join();
        if (!answered) {
            // A call waits on the pipe: a writer lets it go, so the test can end.
            ADD_FAILURE() << "add_image waited on the pipe";
            // O_NONBLOCK makes the open fail at once if nobody is reading, instead of hanging this
            // thread too. If a call is waiting, the open releases it and the close gives it an end
            // of file.
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        caller.join();
        // The counts are read only if they arrived in time; after a timeout the failure is already
        // recorded.
        if (answered) {
            const auto [calls, added, refused] = answers.get();
            EXPECT_EQ(added + refused, calls);
        }
        EXPECT_GT(swaps.load(), 0);
    }
    // Every item added names a picture that was one when it was read.
    EXPECT_FALSE(session.project.elements.empty());
}

// Our own library is named for what it is, not for the ThorVG version whose
// interface it speaks.
TEST_F(ItemTools, InstallThorvgAnswersTheLoadedEngineAtOnce) {
    const auto engine = own_vector_engine();
    const json answer = ok(install_thorvg(session, json::object()));
    EXPECT_EQ(answer, (json{{"thorvg", "ovrane-vector " + std::string(foundation::kVersion)}}));
    // Asking for the engine is not a change to the project, so no project file is written.
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace ovrane::mcp::testing
