// The local service under load: CLIENTS agents at once (default 100) for
// SECONDS (default 20), each opening a session, then calling a tool over and
// over on a fresh connection per request, as MCP over HTTP does here.
// Prints requests per second, latency percentiles, failures, and the
// descriptors and heap before and after.
//
//   bench_service [SECONDS] [CLIENTS] [TOOL]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fd.hpp"
#include "service/server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ovrane;

struct Reply {
    int status = 0;
    std::string session;
};

Reply request(std::uint16_t port, const std::string& body, const std::string& session) {
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!session.empty()) text += "Mcp-Session-Id: " + session + "\r\n";
    text += fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
    if (!platform::write_all(fd.get(), text)) return {};
    std::string reply;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (n <= 0) break;
        reply.append(chunk, static_cast<std::size_t>(n));
    }
    Reply out;
    if (reply.size() >= 12) out.status = std::atoi(reply.c_str() + 9);
    if (auto at = reply.find("Mcp-Session-Id: "); at != std::string::npos)
        out.session = reply.substr(at + 16, reply.find("\r\n", at) - at - 16);
    return out;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::size_t heap_in_use() {
    ::malloc_trim(0);
    return ::mallinfo2().uordblks;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 100;
    const std::string tool = argc > 3 ? argv[3] : "get_project";

    auto started = service::start_service_thread(0);
    if (!started) {
        fmt::print(stderr, "Couldn't start the service: {}\n", started.error());
        return 1;
    }
    const std::uint16_t port = (*started)->state->port;
    const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",
        "capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})";
    const std::string call =
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":{}}})";
    // Warm-up: one short conversation per worker.
    for (int i = 0; i < 12; ++i) request(port, call, request(port, init, "").session);
    const std::size_t descriptors = open_descriptors();
    const std::size_t heap = heap_in_use();

    std::atomic<long> failures{0};
    std::mutex latencies_lock;
    std::vector<double> latencies;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const auto begin = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            auto timed = [&](const std::string& body, const std::string& session, int want) {
                const auto t0 = Clock::now();
                Reply reply = request(port, body, session);
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (reply.status != want) ++failures;
                return reply;
            };
            const std::string session = timed(init, "", 200).session;
            while (Clock::now() < end) timed(call, session, 200);
            std::lock_guard lock(latencies_lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& thread : threads) thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, std::size_t(p * latencies.size()))];
    };
    fmt::print("clients {}, tool {}, {:.1f} s\n", clients, tool, elapsed);
    fmt::print("requests {}  failed {}  requests/s {:.0f}\n", latencies.size(), failures.load(),
               latencies.size() / elapsed);
    fmt::print("latency ms: p50 {:.2f}  p90 {:.2f}  p99 {:.2f}  max {:.2f}\n", percentile(0.50), percentile(0.90),
               percentile(0.99), latencies.empty() ? 0.0 : latencies.back());
    // The sessions are left for the table to hold; what matters is that
    // descriptors come back and the heap holds only those sessions.
    fmt::print("descriptors before {} after {}\n", descriptors, open_descriptors());
    fmt::print("heap in use before {:.1f} MB after {:.1f} MB ({} sessions held)\n", heap / 1048576.0,
               heap_in_use() / 1048576.0,
               (*started)->state->sessions.with([](auto& table) { return table.size(); }).value_or(0));
    return failures.load() == 0 ? 0 : 1;
}
