// The local service while many clients hold connections without finishing a
// request: IDLE connections that send nothing (default 1000) and SLOW ones
// (default 300) that send their head a byte at a time, a byte every 200 ms.
// Meanwhile GET /health and an initialize + ping conversation are asked
// ROUNDS times (default 20); prints their latencies, the failures (no answer
// within 10 s) and how many of the held connections the service kept open.
//
//   bench_idle_connections [IDLE] [SLOW] [ROUNDS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "loopback.hpp"
#include "platform/fd.hpp"
#include "service/server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ovrane;

using bench::connect_to;

// The reply's bytes, empty when none came within 10 s.
std::string ask(std::uint16_t port, const std::string& request) {
    // Each request gets a connection of its own, so a round measures how the service takes in a
    // new client while the held ones stay open.
    platform::Fd fd = connect_to(port);
    if (!fd || !platform::write_all(fd.get(), request)) return {};
    std::string reply;
    const auto end = Clock::now() + std::chrono::seconds(10);
    char chunk[16384];
    // Polling in slices of 100 ms lets the deadline be checked even when the service sends
    // nothing; an interrupted poll just goes round again.
    while (Clock::now() < end) {
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        // The service closing the connection marks the end of the reply, so no length is parsed. A
        // receive error also ends it, with whatever came before.
        if (n <= 0) return reply;
        reply.append(chunk, static_cast<std::size_t>(n));
    }
    // Bytes that arrived without a close in time are dropped, so the caller counts a failure.
    return {};
}

std::string post(const std::string& body, const std::string& session = {}) {
    std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!session.empty()) text += "Mcp-Session-Id: " + session + "\r\n";
    return text + fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
}

// "HTTP/1.1 " takes 9 characters, so the three digits end at byte 12: "HTTP/1.1 200 OK" gives 200.
// An empty or shorter reply gives 0.
int status_of(const std::string& reply) { return reply.size() >= 12 ? std::atoi(reply.c_str() + 9) : 0; }

// Takes a copy because it sorts. With 20 values, p 0.5 picks index 10, and p 1.0 gives 20, held to
// 19, the largest.
double percentile_of(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min(values.size() - 1, std::size_t(p * values.size()))];
}

// Failed requests have no entry in `ms`, so the figures cover successes alone and read 0.00 when
// there were none.
void print_latencies(std::string_view what, const std::vector<double>& ms, int failures) {
    fmt::print("{:<22} p50 {:7.2f} ms   p95 {:7.2f} ms   max {:7.2f} ms   failed {}\n", what, percentile_of(ms, 0.5),
               percentile_of(ms, 0.95), percentile_of(ms, 1.0), failures);
}

}  // namespace

int main(int argc, char** argv) {
    const int idle_count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int slow_count = argc > 2 ? std::atoi(argv[2]) : 300;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 20;

    // This process holds both ends of every connection.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raised before any connection opens: the default 1300 need about 2600 descriptors here, more
    // than a common soft limit of 1024.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    auto started = service::start_service_thread(0);
    if (!started) {
        fmt::print(stderr, "Couldn't start the service: {}\n", started.error());
        return 1;
    }
    const std::uint16_t port = (*started)->state->port;

    std::vector<platform::Fd> idle;
    // A failed connect is skipped, so later counts use the vector's size, not the number asked
    // for.
    for (int i = 0; i < idle_count; ++i)
        if (auto fd = connect_to(port)) idle.push_back(std::move(fd));
    std::vector<platform::Fd> slow;
    for (int i = 0; i < slow_count; ++i)
        if (auto fd = connect_to(port)) slow.push_back(std::move(fd));
    std::atomic<bool> done{false};
    std::thread slow_writer([&] {
        // No blank line ends this head, so the request stays unfinished. Its 1050 bytes last about
        // 210 s; after that the connections stay open but silent.
        const std::string head = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(1000, 'a');
        for (std::size_t at = 0; !done.load() && at < head.size(); ++at) {
            // MSG_DONTWAIT keeps one full socket from delaying the others, and MSG_NOSIGNAL keeps
            // a connection the service has closed from killing the process.
            for (const auto& fd : slow) (void)::send(fd.get(), &head[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // Until the service has taken them all in.
    const auto settle = Clock::now() + std::chrono::seconds(10);
    // A connect can succeed while the connection still waits in the kernel's queue, hence the wait
    // on the service's own count.
    while ((*started)->state->open_connections->load() < idle.size() + slow.size() && Clock::now() < settle)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fmt::print("held {} idle and {} slow connections; the service has {} open\n", idle.size(), slow.size(),
               (*started)->state->open_connections->load());

    std::vector<double> health_ms;
    std::vector<double> conversation_ms;
    int health_failed = 0;
    int conversation_failed = 0;
    for (int round = 0; round < rounds; ++round) {
        auto began = Clock::now();
        if (status_of(ask(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) == 200)
            health_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        else
            ++health_failed;

        began = Clock::now();
        const std::string init = ask(port, post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"));
        std::string session;
        // 16 is the length of "Mcp-Session-Id: ". Without that header `session` stays empty and
        // the ping goes out without one.
        if (auto at = init.find("Mcp-Session-Id: "); at != std::string::npos)
            session = init.substr(at + 16, init.find("\r\n", at) - at - 16);
        const std::string pong = ask(port, post(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", session));
        if (status_of(init) == 200 && status_of(pong) == 200 && pong.find("\"result\":{}") != std::string::npos)
            conversation_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        else
            ++conversation_failed;
    }
    print_latencies("GET /health", health_ms, health_failed);
    print_latencies("initialize + ping", conversation_ms, conversation_failed);
    done.store(true);
    // The writer uses `slow`, `done` and their descriptors by reference, so it must end before
    // they are destroyed; this takes up to one 200 ms pause.
    slow_writer.join();
    return health_failed + conversation_failed == 0 ? 0 : 1;
}
