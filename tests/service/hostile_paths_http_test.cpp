// The service refuses the same hostile paths as the stdio server, and the
// session that was given them answers its next ping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "service/server.hpp"
#include "service_support.hpp"
#include "support/processes.hpp"
#include "support/test_files.hpp"
#include "thorvg/engine.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// One session is created over real HTTP, given a project, then handed each path in turn. After
// every refusal the same session must still answer a ping, and at the end the files on disk are
// compared with how they started. The checks therefore cover three things: the words of the
// refusal, the life of the session, and the absence of side effects.
TEST(HostilePathsOverHttp, APipeTheProjectAsOutputAndNotesAsANewProjectAreRefused) {
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;
    // The session header is left out when the id is empty, because initialize is sent before there
    // is an id to name.
    auto post = [&](const json& body, const std::string& session) {
        return test::http_exchange(
            port, test::http_request("POST", "/mcp", body.dump(),
                                     session.empty() ? std::string() : "Mcp-Session-Id: " + session + "\r\n"));
    };

    const fs::path dir = test_support::scratch_dir("http-hostile-paths");
    const fs::path project = dir / "talk.strovel";
    const fs::path notes = dir / "notes.txt";
    const fs::path pipe = dir / "pipe";
    const fs::path lottie_pipe = dir / "x.json";
    const fs::path folder = dir / "drafts";
    test_support::spit(notes, "my notes");
    // An ordinary blocking open of a named pipe waits until the other end is opened too. Nothing
    // in this test opens one, so a tool that tried to would not come back, and the call below
    // would get no answer.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(lottie_pipe.c_str(), 0600), 0);
    fs::create_directory(folder);
    // Outputs that are pipes nobody reads: refused at once, never waited on.
    const fs::path still_pipe = dir / "still.png";
    const fs::path video_pipe = dir / "video.gif";
    ASSERT_EQ(::mkfifo(still_pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(video_pipe.c_str(), 0600), 0);

    auto init = post({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}, "");
    ASSERT_EQ(init.status, 200) << init.bytes;
    const std::string session = init.headers["Mcp-Session-Id"];
    // Parsing runs with exceptions off, so a body that isn't JSON gives a discarded value here
    // instead of throwing out of the helper.
    auto call = [&](int id, const char* tool, json arguments) {
        auto reply = post({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}},
                          session);
        EXPECT_EQ(reply.status, 200) << reply.bytes;
        return json::parse(reply.body, nullptr, false);
    };
    // The project has to exist before the table runs: the export_video and render_frame rows pass
    // only an output path, and one of them aims at this very file. Its bytes are kept right after
    // creation for the comparison at the end.
    const json created = call(2, "create_project", {{"path", project.string()}});
    ASSERT_EQ(created["result"]["isError"], false) << created.dump();
    const std::string project_before = test_support::slurp(project);

    // The last member is a fragment looked for inside the reply's text, not the whole message, so
    // a row may give as little as the part that tells its refusal from others.
    struct Row {
        const char* tool;
        json arguments;
        std::string says;
    };
    // A braced pair such as {{"path", x}} becomes the JSON object {"path": x}, since nlohmann/json
    // reads a list of pairs with string keys as an object.
    const Row rows[] = {
        {"open_project", {{"path", pipe.string()}}, pipe.string() + ": it is a pipe"},
        {"export_video", {{"out", project.string()}}, "is the project file itself"},
        {"create_project", {{"path", notes.string()}}, "isn't an Ovrane project"},
        // A pipe named like a Lottie file would hold the session and its project.
        {"add_image", {{"path", lottie_pipe.string()}}, lottie_pipe.string() + ": it is a pipe"},
        {"render_frame", {{"out", folder.string()}}, "Can't write " + folder.string() + ": it is a folder"},
        {"render_frame", {{"out", still_pipe.string()}},
         "Can't write " + still_pipe.string() + ": it is a pipe, not a file; choose a file name for the output."},
        {"export_video", {{"out", video_pipe.string()}},
         "Can't write " + video_pipe.string() + ": it is a pipe, not a file; choose a file name for the output."},
        {"export_video", {{"out", "/dev/null"}},
         "Can't write /dev/null: it is a device, not a file; choose a file name for the output."},
    };
    // Each row takes two ids, one for the call and one for the ping after it: the first row uses
    // 10 and 11, the second 12 and 13. They start above the 1 and 2 already used in this session.
    int id = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        const json reply = call(id++, row.tool, row.arguments);
        EXPECT_EQ(reply["result"]["isError"], true) << reply.dump();
        // A first content item without a "text" member counts as empty text, so the row fails on
        // the missing fragment and prints the whole reply.
        EXPECT_NE(reply["result"]["content"][0].value("text", "").find(row.says), std::string::npos) << reply.dump();
        // The ping goes to the session that has just refused the path. A call still holding it
        // would show here, at the row that caused it, rather than at some later one.
        auto ping = post({{"jsonrpc", "2.0"}, {"id", id++}, {"method", "ping"}}, session);
        ASSERT_EQ(ping.status, 200);
        EXPECT_EQ(json::parse(ping.body)["result"], json::object());
    }
    // A refusal must also leave no trace. The project and the notes keep their bytes, the pipes
    // are still pipes and weren't replaced by regular files of the same name, and nothing was
    // written into the folder given as an output.
    EXPECT_EQ(test_support::slurp(project), project_before);
    EXPECT_EQ(test_support::slurp(notes), "my notes");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_fifo(lottie_pipe));
    EXPECT_TRUE(fs::is_fifo(still_pipe));
    EXPECT_TRUE(fs::is_fifo(video_pipe));
    EXPECT_TRUE(fs::is_empty(folder));
}

// The vector engine of this process: our own library, built beside the
// program.
bool own_vector_engine() {
    ::setenv(thorvg::kLibraryVariable, (fs::path(OVRANE_BINARY_DIR) / thorvg::kOwnLibraryName).c_str(), 1);
    // The variable is set before the reload so that the reload can find it. It replaces any value
    // from the environment and stays set for the rest of the process.
    return thorvg::thorvg_reload();
}

// A session of a service in this process, with its requests.
struct HttpSession {
    // open_session fills these two by position, so their order matters.
    std::uint16_t port = 0;
    std::string id{};

    test::RawReply post(const json& body) const {
        return test::http_exchange(port, test::http_request("POST", "/mcp", body.dump(), "Mcp-Session-Id: " + id + "\r\n"));
    }
    // This only reads the port and the id, and each request makes its own exchange, so one thread
    // can wait in here while another talks to the service.
    json call(int id_number, const char* tool, json arguments) const {
        auto reply = post({{"jsonrpc", "2.0"}, {"id", id_number}, {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}});
        EXPECT_EQ(reply.status, 200) << reply.bytes;
        return json::parse(reply.body, nullptr, false);
    }
};

// Sends initialize without a session header and takes the id from the reply's headers. A bad
// status is recorded with EXPECT because gtest's ASSERT macros need a function that returns void.
HttpSession open_session(std::uint16_t port) {
    auto init = test::http_exchange(
        port, test::http_request("POST", "/mcp",
                                 json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}
                                     .dump()));
    EXPECT_EQ(init.status, 200) << init.bytes;
    return HttpSession{port, init.headers["Mcp-Session-Id"]};
}

// SVG and Lottie pictures that name a pipe and a 600 MB file for pictures of
// theirs: render_frame answers at once without them and says so, and /health
// answers while it runs.
TEST(HostilePathsOverHttp, PicturesNamingAPipeOrAHugeFileRenderWithoutThemWhileHealthAnswers) {
    ASSERT_TRUE(own_vector_engine());
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;
    const fs::path dir = test_support::scratch_dir("http-pictures-naming-pipes");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    test_support::spit(dir / "huge.png", "");
    // The file must already exist to be resized, hence the empty write before. 600 << 20 is
    // 629,145,600 bytes, a size reached without writing any data.
    fs::resize_file(dir / "huge.png", std::uintmax_t(600) << 20);  // sparse
    // The names are relative, and both files lie beside the picture, so they are found only when
    // looked up from the picture's own folder.
    test_support::spit(dir / "names.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                                          "<image href='pipe.png' width='20' height='20'/>"
                                          "<image href='huge.png' x='20' width='20' height='20'/></svg>");
    // A working Lottie fixture is the base, and its whole asset list is replaced by two images. In
    // that format "u" is the folder and "p" the file name, so these point at the same pipe and the
    // same large file as the SVG does.
    json lottie = json::parse(test_support::slurp(fs::path(OVRANE_FIXTURES) / "thorvg" / "frames.json"));
    lottie["assets"] = json::array({json{{"id", "a"}, {"w", 8}, {"h", 8}, {"u", ""}, {"p", "pipe.png"}},
                                    json{{"id", "b"}, {"w", 8}, {"h", 8}, {"u", ""}, {"p", "huge.png"}}});
    test_support::spit(dir / "names.json", lottie.dump());

    const HttpSession session = open_session(port);
    ASSERT_EQ(session.call(2, "create_project", {{"path", (dir / "talk.strovel").string()}})["result"]["isError"], false);
    for (const char* picture : {"names.svg", "names.json"}) {
        const json added = session.call(3, "add_image", {{"path", (dir / picture).string()}});
        ASSERT_EQ(added["result"]["isError"], false) << added.dump();
    }
    // The async policy forces a thread of its own. With the default policy the render could be put
    // off until get(), and the health request would never run beside it.
    auto rendering = std::async(std::launch::async, [&] {
        return session.call(4, "render_frame", {{"out", (dir / "still.png").string()}});
    });
    const auto health = test::http_exchange(port, test::http_request("GET", "/health"));
    EXPECT_EQ(health.status, 200) << health.bytes;
    const json rendered = rendering.get();
    ASSERT_EQ(rendered["result"]["isError"], false) << rendered.dump();
    // The tool's answer is JSON carried as text inside the JSON-RPC reply, so it is parsed a
    // second time.
    const json answer = json::parse(rendered["result"]["content"][0].value("text", "{}"));
    std::string notes;
    for (const json& note : answer["notes"]) notes += note.get<std::string>() + "\n";
    for (const char* picture : {"names.svg", "names.json"}) {
        SCOPED_TRACE(picture);
        // Each note names the picture by its full path but the file it refers to as written in the
        // picture, for example "pipe.png". Two pictures with two references each make four
        // sentences to find.
        const std::string names = "The picture \"" + (dir / picture).string() + "\" refers to ";
        EXPECT_NE(notes.find(names + "\"pipe.png\", which is left out of it: it isn't a regular file."), std::string::npos)
            << notes;
        EXPECT_NE(notes.find(names + "\"huge.png\", which is left out of it: it is too large."), std::string::npos)
            << notes;
    }
    // Leaving the references out must not cost the output: the still is written as a regular file,
    // and the pipe is untouched.
    EXPECT_TRUE(fs::is_regular_file(dir / "still.png"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.png"));
}

// A call stuck where a stop can't reach it (held here: the vector engine, as
// a render that never returns would hold it, then the session itself) holds
// neither /health nor the end of its session: the health report never asks
// the engine under its lock, and DELETE /mcp waits for the stuck call only
// as long as its limit.
TEST(HostilePathsOverHttp, AStuckCallHoldsNeitherHealthNorTheEndOfItsSession) {
    ASSERT_TRUE(own_vector_engine());
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;
    const HttpSession session = open_session(port);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> held;
    // The callback signals from inside with() and then waits, so the engine stays held until the
    // test releases it. Waiting for that signal before asking for /health makes sure the request
    // meets an engine that is really held.
    std::thread engine_holder([&] {
        thorvg::engine_slot().with([&](std::optional<thorvg::ThorvgLibrary>&) {
            held.set_value();
            released.wait();
        });
    });
    ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto health = test::http_exchange(port, test::http_request("GET", "/health"));
    EXPECT_EQ(health.status, 200) << health.bytes;
    const json report = json::parse(health.body, nullptr, false);
    // The report must still carry a text for the engine while the engine itself can't be asked.
    EXPECT_TRUE(report.contains("thorvg") && report["thorvg"].is_string()) << health.body;
    // The release has to come before the join, as the thread returns only once its wait is over.
    release.set_value();
    engine_holder.join();

    // The session held as a stuck call holds it.
    const auto slot = (*started)->state->sessions.with([&](auto& table) { return table.at(session.id).session; });
    // The lambda hands back a copy of the entry's session member, so the code below no longer goes
    // through the table. An empty one ends the test before it is dereferenced.
    ASSERT_TRUE(slot);
    std::promise<void> session_held;
    std::promise<void> let_go;
    // The future can only be moved, so it is moved into the lambda, while session_held is captured
    // by reference and must outlive the thread.
    std::thread session_holder([&, let = let_go.get_future()] {
        (*slot)->with([&](mcp::McpSession&) {
            session_held.set_value();
            let.wait();
        });
    });
    ASSERT_EQ(session_held.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // let_go is set only after this exchange returns, so a 204 here shows that the end of the
    // session did not depend on the holder letting go.
    const auto ended = test::http_exchange(
        port, test::http_request("DELETE", "/mcp", {}, "Mcp-Session-Id: " + session.id + "\r\n"));
    EXPECT_EQ(ended.status, 204) << ended.bytes;
    let_go.set_value();
    session_holder.join();
    // The session is gone.
    EXPECT_EQ(session.post({{"jsonrpc", "2.0"}, {"id", 9}, {"method", "ping"}}).status, 404);
}

}  // namespace
}  // namespace ovrane::service
