// Two agents, each through the official MCP client, add text items to one
// project file at the same time, over two `ovrane --mcp` processes, over
// `--mcp` and the HTTP service, or over two sessions of one service: every
// item that was answered OK is in the file at the end, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "cli/running_support.hpp"
#include "mcp/sdk_scenario.hpp"
#include "mcp/session.hpp"
#include "platform/process.hpp"
#include "service/service_support.hpp"
#include "support/test_files.hpp"

namespace ovrane::mcp {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Holds the installed client and the script run from it, so `two_sessions.mjs` has to be in this
// folder once `install_sdk_client` has succeeded.
const fs::path kClientInstall = fs::path(OVRANE_BINARY_DIR) / "mcp_sdk_client";
constexpr int kRounds = 200;

// One case of the suite. `first` and `second` are each stdio or http and go to the client script
// as they stand. `name` becomes part of both the test's name and its scratch folder, so keep it to
// letters, digits and underscores.
struct Pairing {
    const char* name;
    const char* first;
    const char* second;
};

class TwoSessions : public ::testing::TestWithParam<Pairing> {};

TEST_P(TwoSessions, EveryItemAnsweredOkIsInTheFile) {
    const Pairing pairing = GetParam();
    const auto installed = mcp::testing::install_sdk_client(kClientInstall);
    ASSERT_TRUE(installed) << (installed ? std::string() : installed.error());

    const fs::path dir = test_support::scratch_dir(std::string("two-sessions-") + pairing.name);
    const fs::path project = dir / "talk.strovel";
    // The file is saved before the client starts, so neither agent has to create it. The exact
    // count at the end depends on a new project holding no elements.
    McpSession maker = new_mcp_session(project.string());
    ASSERT_TRUE(save_project_file(maker));

    // One service answers every http side, so http_http means two sessions of the same service.
    // With stdio on both sides none is started and `endpoint` stays empty, but it is still passed
    // as the last argument.
    std::optional<test::Service> served;
    std::string endpoint;
    if (std::string(pairing.first) == "http" || std::string(pairing.second) == "http") {
        served = test::serve(dir);
        ASSERT_TRUE(served);
        endpoint = served->at.endpoint;
    }

    platform::Command client;
    client.program = "node";
    client.args = {(kClientInstall / "two_sessions.mjs").string(),
                   (fs::path(OVRANE_BINARY_DIR) / "ovrane").string(),
                   project.string(),
                   std::to_string(kRounds),
                   pairing.first,
                   pairing.second,
                   endpoint};
    client.working_dir = dir;
    const auto started = std::chrono::steady_clock::now();
    auto ran = platform::run(client, {.input = std::nullopt, .timeout = std::chrono::minutes(5)});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // This comes before the asserts below because a failed ASSERT leaves the test at once and
    // would skip the shutdown. The time is taken earlier still, so stopping the service isn't
    // counted in it.
    if (served) test::shut_down(*served);
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->out << ran->err;
    const json report = json::parse(ran->out);
    for (const char* mark : {"a", "b"}) {
        EXPECT_EQ(report[mark]["ok"], kRounds) << mark;
        EXPECT_EQ(report[mark]["failures"], json::array()) << mark;
    }

    auto loaded = load_project_file(project.string());
    ASSERT_TRUE(loaded) << loaded.error();
    // A multiset keeps repeats, so an item written twice makes the comparison with `sent` fail,
    // where a plain set would hide it.
    std::multiset<std::string> texts;
    for (const model::Element& element : loaded->elements)
        if (const auto* text = std::get_if<model::TextKind>(&element.kind)) texts.insert(text->text);
    std::multiset<std::string> sent;
    for (int round = 0; round < kRounds; ++round) {
        sent.insert("a-" + std::to_string(round));
        sent.insert("b-" + std::to_string(round));
    }
    // Counts elements of every kind, 2 x 200 = 400, while `texts` holds text items only: a stray
    // element of another kind would leave the comparison below untouched.
    EXPECT_EQ(loaded->elements.size(), 2u * kRounds);
    EXPECT_EQ(texts, sent);
    // Ids stay unique: each change was made to the other's latest file.
    std::set<std::uint64_t> ids;
    for (const model::Element& element : loaded->elements) ids.insert(element.id);
    EXPECT_EQ(ids.size(), loaded->elements.size());
    EXPECT_EQ(test_support::files_in(dir), std::vector<fs::path>{project}) << "no lock or temporary file is left";
    std::printf("%s: %d add_text calls from two sessions left %zu items in %lld ms\n", pairing.name, 2 * kRounds,
                loaded->elements.size(), static_cast<long long>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(Transports, TwoSessions,
                         ::testing::Values(Pairing{"stdio_stdio", "stdio", "stdio"},
                                           Pairing{"stdio_http", "stdio", "http"},
                                           Pairing{"http_http", "http", "http"}),
                         [](const ::testing::TestParamInfo<Pairing>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ovrane::mcp
