// Paths an agent gets wrong or chooses with ill will, given to the real
// `ovrane --mcp`: a device that never ends, a pipe nobody writes, the project
// file as an output, a notes file or a picture the project uses as a save
// target, a Lottie name on a pipe or a 2 GB file, a folder or someone's notes
// where a picture or video would be written. Each is refused with a message
// naming the path, the server answers the ping that follows, and every file
// that was there before is unchanged. A server started on a file it can't
// read says so and stops instead of working on a new project elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// Every entry under the folder and what it holds: a small file's bytes, a
// large one's size and change time (reading 2 GB to compare it would be the
// fault under test), what a link points at, a pipe or folder as such.
void read_folder_state(const fs::path& dir, std::map<std::string, std::string>& state) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Lexically: a link round a loop leads nowhere to be made canonical.
        const std::string name = entry.path().lexically_relative(dir).string();
        struct stat info {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
        if (S_ISLNK(info.st_mode))
            state[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (S_ISFIFO(info.st_mode))
            state[name] = "pipe";
        else if (S_ISDIR(info.st_mode))
            state[name] = "folder";
        else if (info.st_size > (1 << 20))
            state[name] = std::to_string(info.st_size) + " bytes changed at " + std::to_string(info.st_ctim.tv_sec) +
                          "." + std::to_string(info.st_ctim.tv_nsec);
        else
            state[name] = test_support::slurp(entry.path());
    }
}

std::map<std::string, std::string> folder_state(const fs::path& dir) {
    std::map<std::string, std::string> state;
    read_folder_state(dir, state);
    return state;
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
    // Lottie files are told by their contents, which must not be read first.
    const fs::path lottie_pipe = dir / "x.json";
    const fs::path lottie_zero = dir / "zero.json";
    const fs::path lottie_big = dir / "big.json";
    const fs::path lottie_folder = dir / "folder.json";
    ASSERT_EQ(::mkfifo(lottie_pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", lottie_zero);
    test_support::spit(lottie_big, "");
    fs::resize_file(lottie_big, std::uintmax_t(2) << 30);  // sparse
    fs::create_directory(lottie_folder);
    // Outputs over files of another kind, and folders where a file goes.
    const fs::path notes_png = dir / "notes.png";
    const fs::path big_mp4 = dir / "x.mp4";
    const fs::path folder = dir / "drafts";
    const fs::path not_frames = dir / "frames";
    test_support::spit(notes_png, "my notes, named like a picture\n");
    test_support::spit(big_mp4, "");
    fs::resize_file(big_mp4, std::uintmax_t(2) << 30);
    fs::create_directory(folder);
    test_support::spit(folder / "inside.txt", "kept");
    test_support::spit(not_frames, "a file, not a folder of frames");
    // A folder of frames holding notes under a frame's name, and a link
    // that leads back to itself.
    const fs::path frames_with_notes = dir / "frames with notes";
    fs::create_directory(frames_with_notes);
    test_support::spit(frames_with_notes / "frame_00001.png", "notes named like the first frame\n");
    const fs::path self_link = dir / "loop.png";
    fs::create_symlink(self_link.filename(), self_link);
    const std::string asked = "Choose another name, or ask to replace it (overwrite: true).";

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
        {"a Lottie from a pipe", "add_image", {{"path", lottie_pipe.string()}}, lottie_pipe.string() + ": it is a pipe"},
        {"a Lottie from a device", "add_image", {{"path", lottie_zero.string()}},
         lottie_zero.string() + ": it is a device"},
        {"a 2 GB Lottie", "add_image", {{"path", lottie_big.string()}},
         lottie_big.string() + ": it is larger than a vector picture may be (64 MB)"},
        {"a Lottie folder", "add_image", {{"path", lottie_folder.string()}}, lottie_folder.string() + ": it is a folder"},
        {"a still over notes", "render_frame", {{"out", notes_png.string()}},
         notes_png.string() + " already exists and isn't a PNG picture; writing would replace it. " + asked},
        {"a card over notes", "preview_card", {{"index", 0}, {"out", notes_png.string()}}, "isn't a PNG picture"},
        {"a video over 2 GB of something else", "export_video", {{"out", big_mp4.string()}},
         big_mp4.string() + " already exists and isn't an MP4 video"},
        {"a video over notes", "export_video", {{"out", (dir / "notes.txt").string()}, {"shape", "wide"}},
         "isn't an MP4 video"},
        {"a still into a folder", "render_frame", {{"out", folder.string()}},
         "Can't write " + folder.string() + ": it is a folder"},
        {"a card into a folder", "preview_card", {{"index", 0}, {"out", folder.string()}},
         "Can't write " + folder.string() + ": it is a folder"},
        {"a folder asked to be replaced", "render_frame", {{"out", folder.string()}, {"overwrite", true}},
         "it is a folder"},
        {"frames into a file", "export_video", {{"out", not_frames.string()}},
         "Can't write frames into " + not_frames.string() + ": it isn't a folder"},
        {"frames over notes named like a frame", "export_video", {{"out", frames_with_notes.string()}},
         (frames_with_notes / "frame_00001.png").string() + " already exists and isn't a PNG picture"},
        {"a still through a link to itself", "render_frame", {{"out", self_link.string()}},
         "Can't write " + self_link.string() + ": it is a link loop"},
        {"a video through a link to itself", "export_video", {{"out", self_link.string()}},
         "Can't write " + self_link.string() + ": it is a link loop"},
        {"a project that is a link to itself", "open_project", {{"path", self_link.string()}},
         "Can't read " + self_link.string() + ": it is a link loop"},
        {"a save through a link to itself", "save_project", {{"path", self_link.string()}},
         "Can't save the project to " + self_link.string() + ": it is a link loop."},
        {"a new project at a device", "create_project", {{"path", "/dev/zero"}},
         "Can't create a project at /dev/zero: it is a device, not a file"},
        {"a new project at a folder", "create_project", {{"path", folder.string()}},
         "Can't create a project at " + folder.string() + ": it is a folder"},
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
    const auto before = folder_state(dir);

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
    // Nothing half-written was left beside anything, nothing was made at a
    // name next to one that was refused, and every other file holds what it
    // held, byte for byte.
    auto after = folder_state(dir);
    EXPECT_EQ(after.erase("talk.strovel"), 1u);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists("/dev/zero.strovel"));
}

// A project's SVG and Lottie files replaced by pipes after they were added
// (a hand edit, a swap), and ones that name a pipe or a 600 MB file for a
// picture of theirs: a still, an agent's render_frame and the calls after it
// go on without them at once, instead of waiting for a writer for ever or
// reading the huge file, and say what was left out.
TEST(HostilePaths, VectorPicturesThatAreOrNamePipesAreLeftOutNotWaitedOn) {
    const fs::path dir = test_support::scratch_dir("mcp-hostile-vector-pipes");
    const fs::path project = dir / "talk.strovel";
    const fs::path svg = dir / "shape.svg";
    const fs::path lottie = dir / "moves.json";
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "thorvg" / "bands.svg", svg);
    fs::copy_file(fs::path(OVRANE_FIXTURES) / "thorvg" / "frames.json", lottie);
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    test_support::spit(dir / "huge.png", "");
    fs::resize_file(dir / "huge.png", std::uintmax_t(600) << 20);  // sparse
    const fs::path naming_svg = dir / "names.svg";
    const fs::path naming_lottie = dir / "names.json";
    test_support::spit(naming_svg, "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                                   "<image href='pipe.png' width='20' height='20'/>"
                                   "<image href='huge.png' x='20' width='20' height='20'/>"
                                   "<rect width='10' height='10' fill='red'/></svg>");
    json named = json::parse(test_support::slurp(lottie));
    named["assets"] = json::array({json{{"id", "a"}, {"w", 8}, {"h", 8}, {"u", ""}, {"p", "pipe.png"}, {"e", 0}},
                                   json{{"id", "b"}, {"w", 8}, {"h", 8}, {"u", ""}, {"p", "huge.png"}, {"e", 0}}});
    test_support::spit(naming_lottie, named.dump());

    const auto added = run_mcp_lines(dir, {initialize_request(1), tool_request(2, "create_project", {{"path", project.string()}}),
                                           tool_request(3, "add_image", {{"path", svg.string()}}),
                                           tool_request(4, "add_image", {{"path", lottie.string()}}),
                                           tool_request(5, "add_image", {{"path", naming_svg.string()}}),
                                           tool_request(6, "add_image", {{"path", naming_lottie.string()}})});
    for (int id : {2, 3, 4, 5, 6}) {
        ASSERT_EQ(added.count(id), 1u) << id;
        ASSERT_EQ(added.at(id)["result"]["isError"], false) << added.at(id).dump();
    }
    for (const fs::path& swapped : {svg, lottie}) {
        fs::remove(swapped);
        ASSERT_EQ(::mkfifo(swapped.c_str(), 0600), 0);
    }
    // What each door says was left out.
    std::vector<std::string> said;
    for (const fs::path& picture : {svg, lottie}) said.push_back("The picture \"" + picture.string() + "\" can't be read");
    for (const fs::path& picture : {naming_svg, naming_lottie}) {
        const std::string names = "The picture \"" + picture.string() + "\" refers to ";
        said.push_back(names + "\"pipe.png\", which is left out of it: it isn't a regular file.");
        said.push_back(names + "\"huge.png\", which is left out of it: it is too large.");
    }

    // The command line's still.
    platform::Command still;
    still.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
    still.args = {project.string(), "--still", (dir / "still.png").string()};
    still.working_dir = dir;
    auto ran = platform::run(still, {.timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(ran->success()) << ran->err;
    EXPECT_TRUE(fs::is_regular_file(dir / "still.png"));
    for (const std::string& note : said) EXPECT_NE(ran->err.find(note), std::string::npos) << note << "\n" << ran->err;

    // An agent's still, and the call after it.
    const auto replies = run_mcp_lines(
        dir, {initialize_request(1), tool_request(2, "open_project", {{"path", project.string()}}),
              tool_request(3, "render_frame", {{"out", (dir / "agent.png").string()}}), ping_request(4),
              tool_request(5, "add_text", {{"text", "Still here"}})});
    for (int id : {2, 3, 5}) {
        ASSERT_EQ(replies.count(id), 1u) << id;
        EXPECT_EQ(replies.at(id)["result"]["isError"], false) << replies.at(id).dump();
    }
    ASSERT_EQ(replies.count(4), 1u);
    EXPECT_TRUE(fs::is_regular_file(dir / "agent.png"));
    const json answer = json::parse(tool_text(replies.at(3)), nullptr, false);
    ASSERT_TRUE(answer.contains("notes")) << tool_text(replies.at(3));
    std::string notes;
    for (const json& note : answer["notes"]) notes += note.get<std::string>() + "\n";
    for (const std::string& note : said) EXPECT_NE(notes.find(note), std::string::npos) << note << "\n" << notes;
    for (const fs::path& pipe : {svg, lottie, dir / "pipe.png"}) EXPECT_TRUE(fs::is_fifo(pipe)) << pipe;
}

TEST(HostilePaths, AServerOnAFileItCantReadSaysWhyAndStopsAndAMissingOneStarts) {
    const fs::path dir = test_support::scratch_dir("mcp-hostile-start");
    const fs::path passwd = dir / "passwd.strovel";
    const fs::path pipe = dir / "pipe.strovel";
    const fs::path folder = dir / "folder.strovel";
    const fs::path big = dir / "big.strovel";
    fs::copy_file("/etc/passwd", passwd);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder);
    test_support::spit(big, "");
    fs::resize_file(big, std::uintmax_t(2) << 30);  // sparse
    const auto before = folder_state(dir);

    struct Start {
        std::string path;
        std::string says;  // the line on standard error
    };
    const Start rows[] = {
        {passwd.string(), "Couldn't start the MCP server on " + passwd.string() + ": Not an Ovrane project: "},
        {"/dev/zero", "Couldn't start the MCP server on /dev/zero: Can't read /dev/zero: it is a device, not a file"},
        {pipe.string(), "Couldn't start the MCP server on " + pipe.string() + ": Can't read " + pipe.string() +
                            ": it is a pipe, not a file"},
        {folder.string(), "Couldn't start the MCP server on " + folder.string() + ": Can't read " +
                              folder.string() + ": it is a folder"},
        {big.string(), "Couldn't start the MCP server on " + big.string() + ": Can't read " + big.string() +
                           ": it is larger than a project may be (64 MB)"},
    };
    // No project of another name is started instead (agent sessions without
    // a file save to ~/Documents/Ovrane).
    const fs::path agent_folder = fs::path(std::getenv("HOME")) / "Documents" / "Ovrane";
    auto agent_files = [&] { return test_support::files_in(agent_folder).size(); };
    const std::size_t agent_files_before = agent_files();
    auto serve = [&](const std::string& path, const std::vector<json>& requests) {
        std::string input;
        for (const json& request : requests) input += request.dump() + "\n";
        platform::Command server;
        server.program = (fs::path(OVRANE_BINARY_DIR) / "ovrane").string();
        server.args = {"--mcp", path};
        server.working_dir = dir;
        return platform::run(server, {.input = input, .timeout = std::chrono::minutes(2)});
    };
    for (const Start& row : rows) {
        SCOPED_TRACE(row.path);
        auto ran = serve(row.path, {initialize_request(1), tool_request(2, "add_text", {{"text", "Hi"}})});
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_EQ(ran->status, platform::ExitStatus(platform::Exited{1}));
        EXPECT_EQ(ran->out, "");
        EXPECT_EQ(ran->err.rfind(row.says, 0), 0u) << ran->err;
        EXPECT_EQ(folder_state(dir), before);
    }
    EXPECT_EQ(agent_files(), agent_files_before);

    // A name not taken yet is the project the session starts there.
    const fs::path fresh = dir / "fresh.strovel";
    auto ran = run_mcp_answered(dir,
                                initialize_request(1).dump() + "\n" +
                                    tool_request(2, "add_text", {{"text", "Hi"}}).dump() + "\n" +
                                    ping_request(3).dump() + "\n",
                                fresh.string());
    ASSERT_TRUE(ran);
    EXPECT_NE(ran->out.find("\"id\":3"), std::string::npos) << ran->out;
    auto started = load_project_file(fresh.string());
    ASSERT_TRUE(started) << started.error();
    ASSERT_EQ(started->elements.size(), 1u);
    EXPECT_EQ(std::get<model::TextKind>(started->elements[0].kind).text, "Hi");
}

}  // namespace
}  // namespace ovrane::mcp::testing
