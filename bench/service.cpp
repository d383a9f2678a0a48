// The local service under load: CLIENTS agents at once (default 100) for
// SECONDS (default 20), each opening a session, then calling a tool over and
// over on a fresh connection per request, as MCP over HTTP does here.
// Prints requests per second, latency percentiles, failures, and the
// descriptors and heap before and after.
//
// With LONG_CALLS, that many more agents each start an export of a long
// video first and keep it running through the load, while /health is asked
// five times a second; its latencies are printed too, and the exports are
// cancelled at the end. A request unanswered after 30 seconds counts as
// failed.
//
//   bench_service [SECONDS] [CLIENTS] [TOOL] [LONG_CALLS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "loopback.hpp"
#include "platform/fd.hpp"
#include "service/server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ovrane;

struct Reply {
    int status = 0;
    std::string session;
};

// A send or a receive that waits longer than this fails.
constexpr int kReplyLimitSecs = 30;

platform::Fd connect_to(std::uint16_t port) { return bench::connect_to(port, kReplyLimitSecs); }

std::string read_reply(int fd) {
    std::string reply;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        reply.append(chunk, static_cast<std::size_t>(n));
    }
    return reply;
}

// The status of GET /health, 0 when it gave no answer in time.
int health_status(std::uint16_t port) {
    platform::Fd fd = connect_to(port);
    if (!fd || !platform::write_all(fd.get(), std::string("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")))
        return 0;
    const std::string reply = read_reply(fd.get());
    return reply.size() >= 12 ? std::atoi(reply.c_str() + 9) : 0;
}

Reply request(std::uint16_t port, const std::string& body, const std::string& session) {
    platform::Fd fd = connect_to(port);
    if (!fd) return {};
    std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!session.empty()) text += "Mcp-Session-Id: " + session + "\r\n";
    text += fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
    if (!platform::write_all(fd.get(), text)) return {};
    const std::string reply = read_reply(fd.get());
    Reply out;
    if (reply.size() >= 12) out.status = std::atoi(reply.c_str() + 9);
    if (auto at = reply.find("Mcp-Session-Id: "); at != std::string::npos)
        out.session = reply.substr(at + 16, reply.find("\r\n", at) - at - 16);
    return out;
}

std::string tool_call(int id, std::string_view tool, const std::string& arguments) {
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})", id,
                       tool, arguments);
}

double percentile_of(std::vector<double>& values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min(values.size() - 1, std::size_t(p * values.size()))];
}

std::size_t part_files(const std::filesystem::path& folder) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().find(".part") != std::string::npos) ++count;
    return count;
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
    const int long_calls = argc > 4 ? std::atoi(argv[4]) : 0;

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

    // The long calls: each agent's project holds one text for ten minutes,
    // exported at 720 pixels.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / fmt::format("bench-service-{}", ::getpid());
    std::filesystem::create_directories(folder);
    std::vector<std::string> long_sessions;
    for (int i = 0; i < long_calls; ++i) {
        const std::string session = request(port, init, "").session;
        const std::string project = (folder / fmt::format("long-{}.strovel", i)).string();
        request(port, tool_call(3, "create_project", fmt::format(R"({{"path":"{}"}})", project)), session);
        request(port, tool_call(4, "add_text", R"({"text":"Hold","pause_secs":600})"), session);
        const std::string out = (folder / fmt::format("long-{}.mp4", i)).string();
        std::thread([port, session, out] {
            request(port, tool_call(5, "export_video", fmt::format(R"({{"out":"{}","quality":720}})", out)), session);
        }).detach();
        long_sessions.push_back(session);
    }
    // Each export makes its temporary file before its slow preparation.
    for (int waited = 0; waited < 3000 && part_files(folder) < std::size_t(long_calls); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::atomic<bool> probing{long_calls > 0};
    std::vector<double> health_latencies;
    long health_unanswered = 0;
    std::thread health_prober([&] {
        while (probing.load()) {
            const auto t0 = Clock::now();
            if (health_status(port) != 200) ++health_unanswered;
            health_latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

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
    probing.store(false);
    health_prober.join();
    const std::size_t exports_running = part_files(folder);
    // Sent side by side and not awaited: a service that takes the session's
    // lock for them answers only once the export is over.
    for (const std::string& session : long_sessions)
        std::thread([port, session] {
            request(port, R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})", session);
        }).detach();

    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) { return percentile_of(latencies, p); };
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
    if (long_calls > 0) {
        fmt::print("with {} long calls running ({} still running at the end): /health answers {}, unanswered {}\n",
                   long_calls, exports_running, health_latencies.size(), health_unanswered);
        fmt::print("/health latency ms: p50 {:.2f}  p90 {:.2f}  max {:.2f}\n", percentile_of(health_latencies, 0.5),
                   percentile_of(health_latencies, 0.9), percentile_of(health_latencies, 1.0));
        // Cancelled exports end at their next frame; ones that can't be
        // stopped are left to the end of the process.
        for (int waited = 0; waited < 1000 && part_files(folder) > 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fmt::print("temporary files left after cancelling: {}\n", part_files(folder));
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::fflush(stdout);
        std::_Exit(failures.load() == 0 ? 0 : 1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failures.load() == 0 ? 0 : 1;
}
