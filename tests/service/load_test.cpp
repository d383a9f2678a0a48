// A bounded load on one in-process service: 100 agents at once, each
// opening a session, calling tools and closing it. Every request must get
// its answer, and afterwards the service holds no more descriptors and
// about as much memory as before.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#include <nlohmann/json.hpp>

#include "service/server.hpp"
#include "service_support.hpp"

namespace ovrane::service {
namespace {

using json = nlohmann::json;

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::size_t heap_in_use() {
    ::malloc_trim(0);
    return ::mallinfo2().uordblks;
}

// One agent's whole conversation; answers how many requests went wrong.
int run_agent(std::uint16_t port, int calls) {
    int failures = 0;
    auto post = [&](const std::string& body, const std::string& session, int want) {
        auto reply = test::http_exchange(
            port, test::http_request("POST", "/mcp", body, session.empty() ? "" : "Mcp-Session-Id: " + session + "\r\n"));
        if (reply.status != want) ++failures;
        return reply;
    };
    auto init = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",
                        "capabilities":{},"clientInfo":{"name":"load","version":"1"}}})",
                     "", 200);
    const std::string session = init.headers["Mcp-Session-Id"];
    if (session.size() != 20) return failures + 1;
    post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", session, 202);
    for (int i = 0; i < calls; ++i) {
        auto reply = post(R"({"jsonrpc":"2.0","id":)" + std::to_string(i + 2) +
                              R"(,"method":"tools/call","params":{"name":"get_project","arguments":{}}})",
                          session, 200);
        if (reply.status == 200) {
            const json answer = json::parse(reply.body, nullptr, false);
            // A tool that fails still answers: only a missing result is a
            // failed request.
            if (answer.is_discarded() || !answer.contains("result")) ++failures;
        }
    }
    auto deleted = test::http_exchange(port, test::http_request("DELETE", "/mcp", "", "Mcp-Session-Id: " + session + "\r\n"));
    if (deleted.status != 204) ++failures;
    return failures;
}

int run_agents(std::uint16_t port, int agents, int calls) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < agents; ++i) threads.emplace_back([&] { failures += run_agent(port, calls); });
    for (auto& thread : threads) thread.join();
    return failures.load();
}

TEST(ServiceLoad, HundredConcurrentAgentsAllAnsweredNothingLeaked) {
    auto started = start_service_thread(0);
    ASSERT_TRUE(started) << started.error();
    auto& service = **started;
    const std::uint16_t port = service.state->port;

    // A first round warms what stays for the process's life (each worker's
    // measuring context, the drawing catalogue, fonts).
    ASSERT_EQ(run_agents(port, 100, 1), 0);
    const std::size_t descriptors = open_descriptors();
    const std::size_t heap = heap_in_use();

    EXPECT_EQ(run_agents(port, 100, 5), 0);

    EXPECT_EQ(service.state->sessions.with([](auto& table) { return table.size(); }), std::size_t{0});
    EXPECT_EQ(open_descriptors(), descriptors);
    const std::size_t after = heap_in_use();
    EXPECT_LT(after, heap + 8 * 1024 * 1024) << "heap grew from " << heap << " to " << after << " bytes";
}

}  // namespace
}  // namespace ovrane::service
