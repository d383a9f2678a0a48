// Music made by the long-running service: every track gets a name of its own,
// so a second track of one mood never overwrites the first, which a project
// may still use.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "service/server.hpp"
#include "service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// One agent's session on the service.
struct AgentSession {
    std::uint16_t port = 0;
    // Empty until open_session stores the id from the initialize reply. While it is empty, post
    // leaves the session header out, as the initialize request needs.
    std::string id;
    int next_id = 1;

    test::RawReply post(const std::string& body) {
        return test::http_exchange(port, test::http_request("POST", "/mcp", body,
                                                            id.empty() ? "" : "Mcp-Session-Id: " + id + "\r\n"));
    }

    // The tool's answer as JSON; fails the test when the tool failed.
    json call(const std::string& tool, const json& arguments) {
        const json request{{"jsonrpc", "2.0"},
                           {"id", next_id++},
                           {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", arguments}}}};
        const test::RawReply reply = post(request.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        // With exceptions turned off, a body that isn't JSON becomes a discarded value, so it ends
        // as a test failure with the body shown instead of a throw.
        const json answer = json::parse(reply.body, nullptr, false);
        if (answer.is_discarded() || !answer.contains("result")) {
            ADD_FAILURE() << reply.body;
            return json();
        }
        const json& result = answer["result"];
        // Only an EXPECT, since gtest's ASSERT macros can't be used in a function that returns a
        // value. A failed tool is recorded here and its text is still parsed below.
        EXPECT_FALSE(result.value("isError", false)) << result.dump();
        // The tool's answer is JSON held as a string inside the JSON reply, so it takes a second
        // parse.
        return json::parse(result["content"][0]["text"].get<std::string>(), nullptr, false);
    }
};

AgentSession open_session(std::uint16_t port) {
    AgentSession session{port, {}, 1};
    auto init = session.post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",
                        "capabilities":{},"clientInfo":{"name":"music","version":"1"}}})");
    session.id = init.headers["Mcp-Session-Id"];
    return session;
}

TEST(ServiceMusic, TwoTracksOfOneMoodInOneSessionAreTwoFiles) {
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    AgentSession agent = open_session((**started).state->port);
    ASSERT_FALSE(agent.id.empty());

    const fs::path project_file = test_support::scratch_dir("service-music") / "talk.strovel";
    agent.call("create_project", {{"path", project_file.string()}});

    const json first = agent.call("make_music", {{"mood", "Calm"}, {"seconds", 3}});
    ASSERT_TRUE(first.contains("music")) << first.dump();
    const fs::path first_file = first["music"].get<std::string>();
    EXPECT_EQ(first_file.parent_path(), project_file.parent_path() / "talk media");
    // The service runs on a thread of this process, so getpid() here is also its pid, where the
    // numbering starts. With pid 4000 the first track is music-calm-4000.wav, the planted file
    // below takes 4001, and the second track must skip to 4002.
    EXPECT_EQ(first_file.filename().string(), fmt::format("music-calm-{}.wav", ::getpid()));
    // Read before the second call, so that the later comparison can tell whether the first track
    // changed.
    const std::string first_bytes = test_support::slurp(first_file);
    ASSERT_FALSE(first_bytes.empty());
    // Another project's track that happens to have the next number.
    const fs::path other = first_file.parent_path() / fmt::format("music-calm-{}.wav", ::getpid() + 1);
    test_support::spit(other, "another project's track");

    const json second = agent.call("make_music", {{"mood", "Calm"}, {"seconds", 4}});
    ASSERT_TRUE(second.contains("music")) << second.dump();
    const fs::path second_file = second["music"].get<std::string>();
    EXPECT_EQ(second_file.parent_path(), first_file.parent_path());
    EXPECT_EQ(second_file.filename().string(), fmt::format("music-calm-{}.wav", ::getpid() + 2));
    EXPECT_EQ(test_support::slurp(first_file), first_bytes) << "the first track was overwritten";
    EXPECT_EQ(test_support::slurp(other), "another project's track");
    // Four seconds against three: the larger file shows that the second call wrote its own track
    // rather than copying or returning the first.
    EXPECT_GT(fs::file_size(second_file), first_bytes.size()) << "the second track is the longer one";

    // Making a track also sets it as the project's music, so after two calls the project names the
    // later file.
    const json project = agent.call("get_project", json::object());
    EXPECT_EQ(project.value("music", json()), second_file.string()) << project.dump();
}

}  // namespace
}  // namespace ovrane::service
