// Agent sessions: where saves go, how they replace the file, and what a
// session does with a file it can't read.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>

#include <fmt/format.h>
#include <sys/stat.h>

#include "mcp/session.hpp"
#include "model/project_file.hpp"
#include "support/test_files.hpp"

namespace {

using namespace ovrane;
using namespace ovrane::mcp;
using test_support::files_in;
using test_support::scratch_dir;
using test_support::slurp;
using test_support::spit;
namespace fs = std::filesystem;

// Whole seconds since the epoch, the number the test below expects in the names of agent files.
long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(McpSession, ASessionOnAMissingFileCreatesItOnItsFirstSave) {
    fs::path dir = scratch_dir("session-missing");
    std::string path = (dir / "talk.strovel").string();
    McpSession session = new_mcp_session(path);
    EXPECT_EQ(session.path, path);
    // A missing file is no error: the session keeps the path and starts from the default project.
    EXPECT_TRUE(model::projects_equal(session.project, model::default_project()));

    session.project.title = "Plan";
    ASSERT_TRUE(save_project_file(session));
    auto again = load_project_file(path);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->title, "Plan");
    // The file holds exactly the pretty writer's bytes, and the count below shows that the save
    // left nothing else in the folder.
    EXPECT_EQ(slurp(path), model::write_project_pretty(session.project));
    EXPECT_EQ(files_in(dir).size(), 1u);

    McpSession reopened = new_mcp_session(path);
    EXPECT_EQ(reopened.project.title, "Plan");
}

TEST(McpSession, AFileThatCannotBeReadIsNeverWrittenOver) {
    fs::path dir = scratch_dir("session-unreadable");
    fs::path notes = dir / "notes.strovel";
    spit(notes, "my notes, not a project");
    fs::create_directories(dir / "folder.strovel");
    // Two ways to be unreadable: a file whose text doesn't parse, and a folder standing where the
    // file should be.
    for (fs::path path : {notes, dir / "folder.strovel"}) {
        McpSession session = new_mcp_session(path.string());
        // Dropping the path is what protects the file: the save that follows has no target, so it
        // claims a new one under Documents and stores it in the session.
        EXPECT_EQ(session.path, std::nullopt) << path;
        ASSERT_TRUE(save_project_file(session));
        ASSERT_TRUE(session.path);
        EXPECT_EQ(fs::path(*session.path).parent_path(), fs::path(std::getenv("HOME")) / "Documents" / "Ovrane");
    }
    EXPECT_EQ(slurp(notes), "my notes, not a project");
    EXPECT_TRUE(fs::is_directory(dir / "folder.strovel"));
}

TEST(McpSession, APathlessSessionClaimsAFreshAgentFileInDocuments) {
    fs::path folder = fs::path(std::getenv("HOME")) / "Documents" / "Ovrane";
    // Starts from no folder at all, so an agent file saved by another test within the same second
    // can't force a "-2" on the first name, and the save has to create the folder.
    fs::remove_all(folder);
    McpSession first = new_mcp_session(std::nullopt);
    ASSERT_TRUE(save_project_file(first));
    ASSERT_TRUE(first.path);
    fs::path saved(*first.path);
    EXPECT_EQ(saved.parent_path(), folder);
    EXPECT_TRUE(std::regex_match(saved.filename().string(), std::regex(R"(agent-\d+\.strovel)"))) << saved;
    first.project.title = "Second save";
    ASSERT_TRUE(save_project_file(first));
    // The first save stored its claimed path in the session, so the second writes to that file
    // instead of claiming another.
    EXPECT_EQ(*first.path, saved.string());
    EXPECT_EQ(load_project_file(saved.string())->title, "Second save");

    // Names of the coming seconds already taken by someone's file: the next
    // session takes "-2" and leaves that file alone.
    long long now = unix_now();
    // The save picks its second a little after `now`, so a run of names is taken: with now = 1000,
    // agent-1000 to agent-1029 exist, and a save at 1001 must give agent-1001-2. The save has to
    // come within those 30 seconds to meet a taken name.
    for (long long s = now; s < now + 30; ++s) spit(folder / fmt::format("agent-{}.strovel", s), "someone's");
    McpSession second = new_mcp_session(std::nullopt);
    ASSERT_TRUE(save_project_file(second));
    EXPECT_TRUE(std::regex_match(fs::path(*second.path).filename().string(), std::regex(R"(agent-\d+-2\.strovel)")))
        << *second.path;
    for (long long s = now; s < now + 30; ++s)
        EXPECT_EQ(slurp(folder / fmt::format("agent-{}.strovel", s)), "someone's");
}

TEST(McpSession, WithoutAHomeAgentFilesGoToAPrivateTemporaryFolder) {
    fs::path temp = scratch_dir("session-no-home");
    // Only `temp` is filled in, so there is no home to choose. The call also creates the folder,
    // as the stat below needs.
    fs::path folder = agent_projects_folder(foundation::DataDirPlaces{.temp = temp});
    EXPECT_EQ(folder, temp / "Ovrane");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Someone else's folder of that name (here: one others may write into)
    // is not used.
    fs::path shared = scratch_dir("session-no-home-shared");
    fs::create_directories(shared / "Ovrane");
    // Opens the folder to every user, which stands in for a folder made by someone else, since a
    // test can't easily change a folder's owner.
    fs::permissions(shared / "Ovrane", fs::perms::all);
    fs::path own = agent_projects_folder(foundation::DataDirPlaces{.temp = shared});
    EXPECT_NE(own, shared / "Ovrane");
    ASSERT_EQ(::stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(McpSession, SavesLeaveNoTemporaryFileWhetherTheySucceedOrFail) {
    fs::path dir = scratch_dir("session-temporary");
    // No extension: the target keeps its name, the folder is not created.
    McpSession missing_folder = new_mcp_session((dir / "out" / "talk").string());
    // The save fails on the missing parent folder instead of creating it, and the same path works
    // once the folder exists.
    auto failed = save_project_file(missing_folder);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Couldn't save the project to " + (dir / "out" / "talk").string() +
                                  ": No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "out"));

    fs::create_directories(dir / "out");
    McpSession plain = new_mcp_session((dir / "out" / "talk").string());
    ASSERT_TRUE(save_project_file(plain));
    EXPECT_EQ(files_in(dir / "out"), std::vector<fs::path>{dir / "out" / "talk"});

    // The rename fails: a folder with something in it stands at the target.
    fs::create_directories(dir / "busy.strovel" / "inside");
    // The path is set by hand because new_mcp_session drops a path that names a folder, and the
    // save would then go to Documents instead of failing here.
    McpSession busy;
    busy.path = (dir / "busy.strovel").string();
    ASSERT_FALSE(save_project_file(busy));
    auto left = files_in(dir);
    // A directory listing has no fixed order, so it is sorted before the comparison. Any temporary
    // file left by the failed save would show up as an extra entry.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{dir / "busy.strovel", dir / "out"}));
}

TEST(McpSession, ANumberThatIsNotFiniteIsRefusedAndTheFileKept) {
    fs::path dir = scratch_dir("session-finite");
    std::string path = (dir / "talk.strovel").string();
    McpSession session = new_mcp_session(path);
    ASSERT_TRUE(save_project_file(session));
    std::string before = slurp(path);

    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and the braced list could not be deduced.
    for (auto spoil : {+[](model::Project& p) { p.music_volume = std::numeric_limits<float>::quiet_NaN(); },
                       +[](model::Project& p) { p.music_bpm = std::numeric_limits<float>::infinity(); },
                       +[](model::Project& p) { p.end_hold_secs = -std::numeric_limits<float>::infinity(); }}) {
        // Each round loads the good file afresh, so exactly one field is spoilt at a time and the
        // refusal can't come from an earlier round's value.
        McpSession spoilt = new_mcp_session(path);
        spoil(spoilt.project);
        auto saved = save_project_file(spoilt);
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().find("isn't finite"), std::string::npos) << saved.error();
        // The refusal must come before the file is replaced: its bytes are the same after every
        // failed save.
        EXPECT_EQ(slurp(path), before);
    }
    EXPECT_EQ(files_in(dir).size(), 1u);
}

TEST(McpSession, LoadMessages) {
    fs::path dir = scratch_dir("session-load");
    std::string missing = (dir / "none.strovel").string();
    EXPECT_EQ(load_project_file(missing).error(), "Can't read " + missing + ": No such file or directory (os error 2)");

    std::string good = model::write_project_pretty(model::default_project());
    // An object without a project's fields, a whole project followed by a second JSON value, and
    // an empty file. Each message is the fixed prefix plus the parser's own text for the same
    // input.
    for (std::string text : {std::string("{}"), good + "\n{}", std::string("")}) {
        spit(dir / "bad.strovel", text);
        auto loaded = load_project_file((dir / "bad.strovel").string());
        ASSERT_FALSE(loaded) << text;
        EXPECT_EQ(loaded.error(), "Not an Ovrane project: " + model::parse_project_json(text).error().display());
    }
    // Trailing white space is accepted where a second value was not, and the file name needn't end
    // in .strovel.
    spit(dir / "good.json", good + "  \n");
    EXPECT_TRUE(load_project_file((dir / "good.json").string()));
}

}  // namespace
