// A project file that other sessions, processes or the editor also write: a
// session takes in what was written there since it last read or wrote the
// file before it answers from the project or changes it, makes its change to
// the file as it is when it writes, and never writes over a file that no
// longer reads as a project.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>

#include "mcp/mcp_tools_support.hpp"
#include "model/project_file.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/shared_file.hpp"

namespace ovrane::mcp::testing {
namespace {

using SharedProject = SessionTest;

std::set<std::string> texts_of(const model::Project& project) {
    std::set<std::string> texts;
    for (const model::Element& element : project.elements)
        if (const auto* text = std::get_if<model::TextKind>(&element.kind)) texts.insert(text->text);
    return texts;
}

std::vector<std::string> lock_files_in(const fs::path& dir) {
    std::vector<std::string> found;
    for (const fs::path& path : test_support::files_in(dir))
        if (path.extension() == ".lock") found.push_back(path.filename().string());
    return found;
}

TEST_F(SharedProject, TwoSessionsTakingTurnsKeepEachOthersItems) {
    ok(call_tool(session, "save_project", json::object()));
    McpSession other = new_mcp_session(file.string());
    std::set<std::string> sent;
    for (int i = 0; i < 10; ++i) {
        for (auto [who, mark] : {std::pair<McpSession*, const char*>{&session, "a"}, {&other, "b"}}) {
            const std::string text = std::string(mark) + std::to_string(i);
            ok(call_tool(*who, "add_text", {{"text", text}}));
            sent.insert(text);
        }
    }
    auto loaded = load_project_file(file.string());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(texts_of(*loaded), sent);
    EXPECT_EQ(texts_of(other.project), sent) << "the last session to change it has the whole file";
    EXPECT_EQ(session.project.elements.size(), sent.size() - 1);
    // Reading tools answer from the file as it is now.
    EXPECT_EQ(ok(call_tool(session, "get_project", json::object()))["items"].size(), sent.size());
    EXPECT_EQ(texts_of(session.project), sent);
    EXPECT_EQ(lock_files_in(dir), std::vector<std::string>{});
}

TEST_F(SharedProject, SessionsOnThreadsOfOneProcessLoseNothing) {
    ok(call_tool(session, "save_project", json::object()));
    constexpr int kEach = 60;
    auto add = [&](char mark) {
        McpSession own = new_mcp_session(file.string());
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(call_tool(own, "add_text", {{"text", std::string(1, mark) + std::to_string(i)}}));
    };
    std::thread first(add, 'a');
    std::thread second(add, 'b');
    first.join();
    second.join();
    auto loaded = load_project_file(file.string());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->elements.size(), 2u * kEach);
    EXPECT_EQ(texts_of(*loaded).size(), 2u * kEach);
}

TEST_F(SharedProject, AChangeOnDiskIsTakenInEvenAtTheSameSizeAndTime) {
    ok(call_tool(session, "add_text", args(R"({"text": "Mine"})")));
    struct Case {
        const char* what;
        const char* title;
        bool same_time;
    };
    // The first title is the one the others replace at the same length.
    std::size_t items = 1;
    for (const Case& change : {Case{"a new title", "Theirs0", false},
                               Case{"same size, same time", "Theirs1", true},
                               Case{"same size, later", "Theirs2", false},
                               Case{"longer, same time", "Theirs and longer", true}}) {
        SCOPED_TRACE(change.what);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        auto theirs = load_project_file(file.string());
        ASSERT_TRUE(theirs);
        theirs->title = change.title;
        ASSERT_TRUE(platform::write_file_replacing(file, model::write_project_pretty(*theirs)));
        if (change.same_time) {
            // As a save within the same tick of the file system's clock leaves it.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        }
        ok(call_tool(session, "add_text", args(R"({"text": "Mine"})")));
        ++items;
        auto after = load_project_file(file.string());
        ASSERT_TRUE(after);
        EXPECT_EQ(after->title, change.title);
        EXPECT_EQ(after->elements.size(), items);
        expect_file_holds_session();
    }
}

TEST_F(SharedProject, AFileThatNoLongerReadsAsAProjectIsNeverWrittenOver) {
    ok(call_tool(session, "add_text", args(R"({"text": "Mine"})")));
    test_support::spit(file, "someone's notes");
    for (const char* tool :
         {"add_text", "remove_element", "render_frame", "export_video", "get_project", "review_production"}) {
        SCOPED_TRACE(tool);
        const std::string error = failure(call_tool(session, tool, args(R"({"text": "More", "index": 0})")));
        EXPECT_NE(error.find("Not an Ovrane project: "), std::string::npos) << error;
        EXPECT_EQ(file_bytes(), "someone's notes");
    }
    // What the session had is still there to save elsewhere.
    EXPECT_EQ(session.project.elements.size(), 1u);
    const fs::path elsewhere = dir / "mine.strovel";
    ok(call_tool(session, "save_project", {{"path", elsewhere.string()}}));
    EXPECT_EQ(file_bytes(), "someone's notes");
    auto saved = load_project_file(elsewhere.string());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->elements.size(), 1u);
    EXPECT_EQ(lock_files_in(dir), std::vector<std::string>{});
}

TEST_F(SharedProject, SavingFirstTakesInTheOtherSessionsChange) {
    ok(call_tool(session, "add_text", args(R"({"text": "Mine"})")));
    McpSession other = new_mcp_session(file.string());
    ok(call_tool(other, "add_text", args(R"({"text": "Theirs"})")));
    ASSERT_TRUE(sync_project_file(session));
    EXPECT_EQ(texts_of(session.project), (std::set<std::string>{"Mine", "Theirs"}));
    expect_file_holds_session();
}

TEST_F(SharedProject, ASaveNamingTheSessionsOwnFileKeepsTheOtherSessionsChange) {
    ok(call_tool(session, "save_project", json::object()));
    const fs::path link = dir / "link.strovel";
    fs::create_symlink(file.filename(), link);
    fs::create_directory(dir / "sub");
    McpSession other = new_mcp_session(file.string());
    int round = 0;
    for (const fs::path& spelling : {file, dir / "." / file.filename(), dir / "sub" / ".." / file.filename(), link}) {
        SCOPED_TRACE(spelling.string());
        const std::string mine = "A" + std::to_string(round);
        const std::string theirs = "B" + std::to_string(round++);
        ok(call_tool(session, "add_text", {{"text", mine}}));
        ok(call_tool(other, "add_text", {{"text", theirs}}));
        const json saved = ok(call_tool(session, "save_project", {{"path", spelling.string()}}));
        EXPECT_EQ(saved["saved"], file.string()) << "the session stays on its file";
        auto loaded = load_project_file(file.string());
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_TRUE(texts_of(*loaded).contains(mine));
        EXPECT_TRUE(texts_of(*loaded).contains(theirs));
        expect_file_holds_session();
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was not replaced by a copy";
}

TEST_F(SharedProject, AChangeWrittenAfterAnotherWriterIsMadeToTheirVersion) {
    ok(call_tool(session, "add_text", {{"text", "First"}}));
    // The session's work began on this version...
    const model::Project base = session.project;
    session.project.elements[0].pos = {120.0f, -40.0f};
    model::Element added = session.project.elements[0];
    added.id = session.project.next_id++;
    added.kind = model::TextKind{"Mine", 40.0f, "Clean"};
    session.project.elements.push_back(added);
    // ...while another session added an item and retitled the project.
    McpSession other = new_mcp_session(file.string());
    ok(call_tool(other, "add_text", {{"text", "Theirs"}}));
    ok(call_tool(other, "set_scene", {{"title", "Their title"}}));

    auto moved = write_project_change(session, base, LastStep::Yes);
    ASSERT_TRUE(moved) << moved.error();
    auto loaded = load_project_file(file.string());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(texts_of(*loaded), (std::set<std::string>{"First", "Theirs", "Mine"}));
    EXPECT_EQ(loaded->title, "Their title");
    EXPECT_EQ(loaded->elements[0].pos, (model::Pair{120.0f, -40.0f}));
    // The item the session added is found where it ended up.
    ASSERT_TRUE(*moved);
    const auto& mine_at = (*moved)->mine_at;
    ASSERT_EQ(mine_at.size(), 2u);
    ASSERT_TRUE(mine_at[1]);
    EXPECT_EQ(std::get<model::TextKind>(loaded->elements[*mine_at[1]].kind).text, "Mine");
    expect_file_holds_session();
}

// One session removes item 1 while another still counts on the old order:
// its update by index lands on the item that moved into place, and its
// answer names that item, so the agent sees it hit another one.
TEST_F(SharedProject, AnUpdateByIndexNamesTheItemItLandedOn) {
    for (const char* text : {"Zero", "One", "Two"}) ok(call_tool(session, "add_text", {{"text", text}}));
    McpSession other = new_mcp_session(file.string());
    const json removed = ok(call_tool(other, "remove_element", {{"index", 1}}));
    EXPECT_EQ(removed["item"]["text"], "One");
    EXPECT_EQ(removed["count"], 2);
    const json updated = ok(call_tool(session, "update_element", {{"index", 1}, {"x", 5}}));
    EXPECT_EQ(updated["updated"], 1);
    EXPECT_EQ(updated["item"]["type"], "text");
    EXPECT_EQ(updated["item"]["text"], "Two");
    expect_file_holds_session();
}

// Two items share an id in a file another program writes, and that program
// swaps them while a change is being made: the change lands on the item it
// was made to, wherever that item now stands, and both items stay.
std::string twins_file(bool swapped) {
    model::Project twins = model::default_project();
    twins.next_id = 8;
    for (auto [text, x] : {std::pair{"Alpha", -300.0f}, std::pair{"Beta", 300.0f}}) {
        model::Element item;
        item.id = 7;
        item.kind = model::TextKind{text, 40.0f, "Clean"};
        item.pos = {x, 0.0f};
        twins.elements.push_back(std::move(item));
    }
    if (swapped) std::swap(twins.elements[0], twins.elements[1]);
    return model::write_project_pretty(twins);
}

// The scale of each item of the file by its text; fails unless the file holds
// the two items under ids of their own.
std::map<std::string, float> scales_in(const fs::path& file) {
    std::map<std::string, float> scales;
    auto loaded = load_project_file(file.string());
    EXPECT_TRUE(loaded) << loaded.error();
    if (!loaded) return scales;
    std::set<std::uint64_t> ids;
    for (const model::Element& item : loaded->elements) {
        ids.insert(item.id);
        scales[std::get<model::TextKind>(item.kind).text] = item.scale;
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(scales.size(), 2u);
    return scales;
}

TEST_F(SharedProject, TwinsSwappedMeanwhileEachKeepTheirOwnChange) {
    test_support::spit(file, twins_file(false));
    session = new_mcp_session(file.string());
    ASSERT_TRUE(take_in_file_changes(session));
    const model::Project base = session.project;
    session.project.elements[0].scale = 2.5f;
    ASSERT_TRUE(platform::write_file_replacing(file, twins_file(true)));
    auto written = write_project_change(session, base, LastStep::No);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(scales_in(file), (std::map<std::string, float>{{"Alpha", 2.5f}, {"Beta", 1.0f}}));

    // And the next call, which reads the file as written, goes on naming it.
    const json again = ok(call_tool(session, "update_element", {{"index", 1}, {"scale", 3}}));
    EXPECT_EQ(again["item"]["text"], "Alpha");
    EXPECT_EQ(scales_in(file), (std::map<std::string, float>{{"Alpha", 3.0f}, {"Beta", 1.0f}}));
}

// The same race between processes, run again and again: the command line
// changes item 0 while another program swaps the twins back and forth under
// the file's lock until it sees the command line's write, which then stands.
TEST_F(SharedProject, TwinsSwappedWhileTheCommandLineWritesKeepTheirOwnChange) {
    constexpr int kRuns = 16;
    constexpr int kMostSwaps = 5000;
    const std::string straight = twins_file(false);
    const std::string swapped = twins_file(true);
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        test_support::spit(file, run % 2 ? swapped : straight);
        std::atomic<bool> ended = false;
        std::thread swapper([&] {
            std::string last = test_support::slurp(file);
            for (int n = 0; n < kMostSwaps && !ended; ++n) {
                auto lock = platform::lock_for_replacing(file);
                ASSERT_TRUE(lock) << lock.error();
                if (test_support::slurp(file) != last) return;
                last = last == straight ? swapped : straight;
                ASSERT_TRUE(platform::write_file_replacing(file, last));
                // Let the command line have the lock between two swaps.
                lock->release();
                std::this_thread::yield();
            }
        });
        platform::Command tool;
        tool.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
        tool.args = {"tool", "update_element", file.string(), "index=0", "scale=2.5"};
        auto ran = platform::run(tool, {.input = std::nullopt, .timeout = std::chrono::minutes(2)});
        ended = true;
        swapper.join();
        ASSERT_TRUE(ran) << ran.error();
        ASSERT_TRUE(ran->success()) << ran->out << ran->err;
        const json answer = json::parse(ran->out);
        const std::string named = answer["item"]["text"];
        const std::string twin = named == "Alpha" ? "Beta" : "Alpha";
        EXPECT_EQ(scales_in(file), (std::map<std::string, float>{{named, 2.5f}, {twin, 1.0f}})) << ran->out;
    }
}

TEST_F(SharedProject, ACallStoppedBeforeItsWriteWritesNothing) {
    ok(call_tool(session, "add_text", {{"text", "Kept"}}));
    const std::string saved = file_bytes();
    const model::Project before = session.project;
    session.call = std::make_shared<CallControl>();
    session.call->cancel();
    const std::string error = failure(call_tool(session, "add_text", {{"text", "Dropped"}}));
    EXPECT_EQ(error, "Cancelled.");
    EXPECT_EQ(file_bytes(), saved);
    EXPECT_TRUE(model::projects_equal(session.project, before));
    // Once its write has begun, a cancel is too late and is ignored.
    session.call = std::make_shared<CallControl>();
    ASSERT_TRUE(session.call->begin_last_step());
    session.call->cancel();
    EXPECT_FALSE(session.call->cancelled());
}

}  // namespace
}  // namespace ovrane::mcp::testing
