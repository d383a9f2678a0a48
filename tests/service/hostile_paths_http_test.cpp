// The service refuses the same hostile paths as the stdio server, and the
// session that was given them answers its next ping.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "service/server.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

TEST(HostilePathsOverHttp, APipeTheProjectAsOutputAndNotesAsANewProjectAreRefused) {
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = (*started)->state->port;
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
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(lottie_pipe.c_str(), 0600), 0);
    fs::create_directory(folder);

    auto init = post({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}, "");
    ASSERT_EQ(init.status, 200) << init.bytes;
    const std::string session = init.headers["Mcp-Session-Id"];
    auto call = [&](int id, const char* tool, json arguments) {
        auto reply = post({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}},
                          session);
        EXPECT_EQ(reply.status, 200) << reply.bytes;
        return json::parse(reply.body, nullptr, false);
    };
    const json created = call(2, "create_project", {{"path", project.string()}});
    ASSERT_EQ(created["result"]["isError"], false) << created.dump();
    const std::string project_before = test_support::slurp(project);

    struct Row {
        const char* tool;
        json arguments;
        std::string says;
    };
    const Row rows[] = {
        {"open_project", {{"path", pipe.string()}}, pipe.string() + ": it is a pipe"},
        {"export_video", {{"out", project.string()}}, "is the project file itself"},
        {"create_project", {{"path", notes.string()}}, "isn't an Ovrane project"},
        // A pipe named like a Lottie file would hold the session and its project.
        {"add_image", {{"path", lottie_pipe.string()}}, lottie_pipe.string() + ": it is a pipe"},
        {"render_frame", {{"out", folder.string()}}, "Can't write " + folder.string() + ": it is a folder"},
    };
    int id = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        const json reply = call(id++, row.tool, row.arguments);
        EXPECT_EQ(reply["result"]["isError"], true) << reply.dump();
        EXPECT_NE(reply["result"]["content"][0].value("text", "").find(row.says), std::string::npos) << reply.dump();
        auto ping = post({{"jsonrpc", "2.0"}, {"id", id++}, {"method", "ping"}}, session);
        ASSERT_EQ(ping.status, 200);
        EXPECT_EQ(json::parse(ping.body)["result"], json::object());
    }
    EXPECT_EQ(test_support::slurp(project), project_before);
    EXPECT_EQ(test_support::slurp(notes), "my notes");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_fifo(lottie_pipe));
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace ovrane::service
