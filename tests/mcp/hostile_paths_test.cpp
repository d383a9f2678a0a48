// Paths an agent gets wrong or chooses with ill will, given to the real
// `ovrane --mcp`: a device that never ends, a pipe nobody writes, the project
// file as an output, a notes file or a picture the project uses as a save
// target. Each is refused with a message naming the path, the server answers
// the ping that follows, and every file that was there before is unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "mcp/mcp_replies_support.hpp"

namespace ovrane::mcp::testing {
namespace {

json ping_request(int id) { return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "ping"}}; }

std::string tool_text(const json& reply) {
    const json& content = reply["result"]["content"];
    return content.is_array() && !content.empty() ? content[0].value("text", "") : "";
}

struct Hostile {
    const char* what;
    const char* tool;
    json arguments;
    std::string says;  // a part of the refusal (it names the path)
};

TEST(HostilePaths, EachIsRefusedAtOnceAndLeavesEveryFileAsItWas) {
    const fs::path dir = test_support::scratch_dir("mcp-hostile-paths");
    const fs::path project = dir / "talk.strovel";
    const fs::path notes = dir / "notes.txt";
    const fs::path picture = dir / "pic.png";
    const fs::path pipe = dir / "pipe";
    const fs::path zero_link = dir / "zero.strovel";
    test_support::spit(notes, "my own notes, not a project\n");
    fs::copy_file(mcp_fixture("picture.png"), picture);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero_link);
    struct stat full_before {};
    ASSERT_EQ(::stat("/dev/full", &full_before), 0);

    const std::string p = pipe.string();
    const std::vector<Hostile> rows = {
        {"a device that never ends", "open_project", {{"path", "/dev/zero"}}, "/dev/zero: it is a device"},
        {"a link to it", "open_project", {{"path", zero_link.string()}}, zero_link.string() + ": it is a device"},
        {"a pipe nobody writes", "open_project", {{"path", p}}, p + ": it is a pipe"},
        {"a picture from a pipe", "add_image", {{"path", p}}, p + ": it is a pipe"},
        {"a picture from a device", "add_image", {{"path", "/dev/zero"}}, "/dev/zero: it is a device"},
        {"a still into a pipe", "render_frame", {{"out", p}}, p + ": it is a pipe"},
        {"a video into a pipe", "export_video", {{"out", p}}, p + ": it is a pipe"},
        {"a video over the project", "export_video", {{"out", project.string()}}, "is the project file itself"},
        {"a still over the project", "render_frame", {{"out", project.string()}}, "is the project file itself"},
        {"a video over its picture", "export_video", {{"out", picture.string()}}, "is a file the project uses"},
        {"a save to a full device", "save_project", {{"path", "/dev/full"}}, "/dev/full: it is a device"},
        {"a save over notes", "save_project", {{"path", notes.string()}}, "isn't an Ovrane project"},
        {"a save over its picture", "save_project", {{"path", picture.string()}}, "is a file the project uses"},
        {"even when asked to replace", "save_project", {{"path", picture.string()}, {"overwrite", true}},
         "is a file the project uses"},
        {"a new project over notes", "create_project", {{"path", notes.string()}}, "isn't an Ovrane project"},
        {"a new project over a project", "create_project", {{"path", project.string()}}, "open_project"},
        {"music from a pipe", "set_scene", {{"music", p}}, p + "\": it is a pipe"},
        {"music from a device", "set_scene", {{"music", "/dev/zero"}}, "/dev/zero\": it is a device"},
        {"a picture as music", "set_scene", {{"music", picture.string()}}, "holds no sound"},
        {"a hand photo from a pipe", "set_scene", {{"hand_photo", {{"path", p}}}}, p + "\": it is a pipe"},
        {"a hand photo from a device", "set_scene", {{"hand_photo", {{"path", "/dev/zero"}}}}, "it is a device"},
        {"notes as a hand photo", "set_scene", {{"hand_photo", {{"path", notes.string()}}}}, "isn't a picture"},
        {"a save into a missing folder", "save_project", {{"path", (dir / "gone" / "talk.strovel").string()}},
         "Couldn't save the project to " + (dir / "gone" / "talk.strovel").string()},
    };

    std::vector<json> requests = {
        initialize_request(1),
        tool_request(2, "create_project", {{"path", project.string()}}),
        tool_request(3, "add_image", {{"path", picture.string()}}),
    };
    int id = 10;
    for (const Hostile& row : rows) {
        requests.push_back(tool_request(id, row.tool, row.arguments));
        requests.push_back(ping_request(id + 1));
        id += 2;
    }
    // The session still works on its own file after all of that.
    requests.push_back(tool_request(id, "add_text", {{"text", "Still here"}}));
    const int last = id;

    // Every byte of the files that were there, before the refusals.
    const std::string notes_before = test_support::slurp(notes);
    const std::string picture_before = test_support::slurp(picture);

    const auto replies = run_mcp_lines(dir, requests);
    ASSERT_FALSE(replies.empty());
    ASSERT_EQ(replies.count(3), 1u);
    EXPECT_EQ(replies.at(3)["result"]["isError"], false) << replies.at(3).dump();
    id = 10;
    for (const Hostile& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(replies.count(id), 1u) << "no answer";
        const json& reply = replies.at(id);
        EXPECT_EQ(reply["result"]["isError"], true) << reply.dump();
        EXPECT_NE(tool_text(reply).find(row.says), std::string::npos) << tool_text(reply);
        ASSERT_EQ(replies.count(id + 1), 1u) << "the ping after it went unanswered";
        EXPECT_EQ(replies.at(id + 1)["result"], json::object());
        id += 2;
    }
    ASSERT_EQ(replies.count(last), 1u);
    EXPECT_EQ(replies.at(last)["result"]["isError"], false) << replies.at(last).dump();

    EXPECT_EQ(test_support::slurp(notes), notes_before);
    EXPECT_EQ(test_support::slurp(picture), picture_before);
    EXPECT_EQ(fs::read_symlink(zero_link), "/dev/zero");
    EXPECT_TRUE(fs::is_fifo(pipe));
    struct stat full_after {};
    ASSERT_EQ(::stat("/dev/full", &full_after), 0);
    EXPECT_TRUE(S_ISCHR(full_after.st_mode));
    EXPECT_EQ(full_after.st_ino, full_before.st_ino);
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // The failed save left the session on its own file, which has all of it.
    auto saved = load_project_file(project.string());
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->elements.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<model::ImageKind>(saved->elements[0].kind));
    EXPECT_EQ(std::get<model::TextKind>(saved->elements[1].kind).text, "Still here");
    // Nothing half-written was left beside anything.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "pic.png", "pipe", "talk.strovel", "zero.strovel"}));
}

}  // namespace
}  // namespace ovrane::mcp::testing
