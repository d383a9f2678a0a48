#pragma once
// One agent tool call through each door a user has: `ovrane --mcp` over its
// streams, a session of the HTTP service over a loopback socket, and
// `ovrane tool` run once per call. Each door answers the tool's text and
// whether it failed, so one table of cases runs through all of them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

#include <nlohmann/json.hpp>

#include "cli/entry_support.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "service/server.hpp"
#include "service_support.hpp"
#include "support/processes.hpp"

namespace ovrane::test {

using json = nlohmann::json;

struct ToolAnswer {
    bool failed = true;
    std::string text{};
};

inline ToolAnswer answer_of_reply(const json& reply) {
    if (!reply.is_object() || !reply.contains("result")) return {true, "(no result) " + reply.dump()};
    const json& result = reply["result"];
    return {result.value("isError", true), result["content"][0].value("text", std::string())};
}

inline json tool_call_message(int id, const std::string& tool, const json& arguments) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                {"params", {{"name", tool}, {"arguments", arguments}}}};
}

// A door: its name in the test's output, and the call.
struct Door {
    std::string name;
    std::function<ToolAnswer(const std::string& tool, const json& arguments)> call;
};

// `ovrane --mcp` started in `dir`, kept for the door's calls.
inline Door stdio_door(const std::filesystem::path& dir) {
    struct Server {
        platform::Child child;
        std::string unread;
        int next_id = 1;
        // The end of its input ends the server.
        ~Server() {
            if (child.id() > 0) (void)child.wait_or_kill(std::chrono::seconds(30));
        }
    };
    auto server = std::make_shared<Server>();
    platform::Command command = test_support::stdio_agent_server(dir);
    auto spawned = platform::spawn(command);
    EXPECT_TRUE(spawned) << spawned.error();
    if (spawned) server->child = std::move(*spawned);
    return Door{"ovrane --mcp", [server](const std::string& tool, const json& arguments) -> ToolAnswer {
                    const int id = server->next_id++;
                    if (!server->child.write_stdin(tool_call_message(id, tool, arguments).dump() + "\n"))
                        return {true, "(the server is gone)"};
                    // The limit only ends a hang.
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
                    for (;;) {
                        for (std::size_t end; (end = server->unread.find('\n')) != std::string::npos;) {
                            const json message = json::parse(server->unread.substr(0, end), nullptr, false);
                            server->unread.erase(0, end + 1);
                            if (message.is_object() && message.value("id", json()) == id) return answer_of_reply(message);
                        }
                        if (std::chrono::steady_clock::now() > limit) return {true, "(no reply in time)"};
                        pollfd readable{server->child.std_out.get(), POLLIN, 0};
                        if (::poll(&readable, 1, 1000) <= 0) continue;
                        char chunk[65536];
                        const auto n = platform::read_some(server->child.std_out.get(), chunk);
                        if (!n || *n == 0) return {true, "(the server ended)"};
                        server->unread.append(chunk, *n);
                    }
                }};
}

// One session of the HTTP service, on a service thread of its own.
inline Door http_door() {
    struct Held {
        std::unique_ptr<service::ServiceThread> service;
        std::string session;
        int next_id = 1;
    };
    auto held = std::make_shared<Held>();
    auto started = service::start_service_thread(0);
    EXPECT_TRUE(started) << started.error();
    if (started) held->service = std::move(*started);
    return Door{"HTTP", [held](const std::string& tool, const json& arguments) -> ToolAnswer {
                    if (!held->service) return {true, "(no service)"};
                    const std::uint16_t port = held->service->state->port;
                    if (held->session.empty()) {
                        const json init{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
                                        {"params", json::object()}};
                        auto reply = http_exchange(port, http_request("POST", "/mcp", init.dump()));
                        held->session = reply.headers["Mcp-Session-Id"];
                        if (held->session.empty()) return {true, "(no session) " + reply.bytes};
                    }
                    const auto reply = http_exchange(
                        port, http_request("POST", "/mcp", tool_call_message(held->next_id++, tool, arguments).dump(),
                                           "Mcp-Session-Id: " + held->session + "\r\n"));
                    return answer_of_reply(json::parse(reply.body, nullptr, false));
                }};
}

// `ovrane tool NAME --project P --json ARGUMENTS`, each call its own run
// (and session), on the project the door was given.
inline Door command_line_door(const std::filesystem::path& dir, const std::filesystem::path& project) {
    return Door{"ovrane tool", [dir, project](const std::string& tool, const json& arguments) -> ToolAnswer {
                    std::vector<std::string> args{"tool", tool};
                    if (tool != "create_project") args.insert(args.end(), {"--project", project.string()});
                    args.insert(args.end(), {"--json", arguments.dump()});
                    EntryRun run = run_ovrane(args, {}, dir, std::chrono::minutes(3));
                    std::string text = run.code == 0 ? run.out : run.err;
                    while (!text.empty() && text.back() == '\n') text.pop_back();
                    return {run.code != 0, text};
                }};
}

}  // namespace ovrane::test
