// The local service while COUNT clients (default 48) each send a large body
// at once: a ping of MIB mebibytes (default 60) to a real `ovrane serve`.
// KIND says how: "spaces" (the ping padded with blanks, sent with its
// length), "string" (the padding inside a string parameter, so that parsing
// holds it too) or "chunked" (the blanks in chunks of 1 MiB; past 64 MiB the
// service closes it unanswered, as a length past the body limit). Meanwhile
// GET /health is asked every 100 ms. Prints the service's peak resident
// memory (VmHWM), the answers counted by status (0: none), and the /health
// latencies and failures.
//
//   bench_large_bodies [COUNT] [MIB] [KIND] [OVRANE]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "loopback.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ovrane;
namespace fs = std::filesystem;

// A send or a receive that waits longer than this fails.
constexpr int kReplyLimitSecs = 120;

platform::Fd connect_to(std::uint16_t port) { return bench::connect_to(port, kReplyLimitSecs); }

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The status of the reply, 0 when none came.
int read_status(int fd) {
    std::string reply;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(chunk, static_cast<std::size_t>(n));
    }
    return reply.size() >= 12 ? std::atoi(reply.c_str() + 9) : 0;
}

int ask_health(std::uint16_t port) {
    platform::Fd fd = connect_to(port);
    if (!fd || !send_all(fd.get(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return 0;
    return read_status(fd.get());
}

// A figure of /proc/PID/status in bytes ("VmHWM", "VmRSS").
std::uint64_t memory_figure(pid_t pid, std::string_view name) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
            return std::stoull(line.substr(name.size() + 1)) * 1024;
    return 0;
}

double percentile_of(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min(values.size() - 1, std::size_t(p * values.size()))];
}

// One client's request, head and body.
struct Upload {
    std::string head;
    std::vector<std::string_view> pieces;  // the body as sent, in order
};

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 48;
    const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 60;
    const std::string kind = argc > 3 ? argv[3] : "spaces";
    const fs::path ovrane = argc > 4 ? fs::path(argv[4]) : fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "ovrane";
    const std::size_t size = static_cast<std::size_t>(mib << 20);

    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping")";
    std::string body;
    if (kind == "string") {
        body = ping + R"(,"params":{"pad":")";
        body += std::string(size - std::min(size, body.size() + 3), 'x') + "\"}}";
    } else {
        body = ping + "}" + std::string(size - std::min(size, ping.size() + 1), ' ');
    }
    // Chunks of 1 MiB, each with its size line, and the last chunk.
    std::vector<std::string> framing;
    Upload upload;
    if (kind == "chunked") {
        upload.head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        constexpr std::size_t kChunk = 1 << 20;
        for (std::size_t at = 0; at < body.size(); at += kChunk) framing.push_back(fmt::format("{:x}\r\n", std::min(kChunk, body.size() - at)));
        std::size_t line = 0;
        for (std::size_t at = 0; at < body.size(); at += kChunk) {
            upload.pieces.push_back(framing[line++]);
            upload.pieces.push_back(std::string_view(body).substr(at, kChunk));
            upload.pieces.push_back("\r\n");
        }
        upload.pieces.push_back("0\r\n\r\n");
    } else {
        upload.head = fmt::format("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: {}\r\n\r\n", body.size());
        upload.pieces.push_back(body);
    }

    const fs::path home = fs::temp_directory_path() / fmt::format("bench-large-bodies-{}", ::getpid());
    fs::create_directories(home);
    platform::Command command{.program = ovrane.string(), .args = {"serve", "--port", "0"}, .working_dir = home};
    command.set_env("XDG_DATA_HOME", (home / "data").string()).set_env("XDG_CONFIG_HOME", (home / "config").string());
    command.std_err = platform::StdioPipe{};
    command.std_out = platform::StdioNull{};
    command.lifetime = platform::ChildLifetime::EndsWithThisProcess;
    auto child = platform::spawn(command);
    if (!child) {
        fmt::print(stderr, "Couldn't start {}: {}\n", ovrane.string(), child.error());
        return 1;
    }
    std::string err;
    for (char c; err.find('\n') == std::string::npos && ::read(child->std_err.get(), &c, 1) == 1;) err += c;
    const auto at = err.find("127.0.0.1:");
    if (at == std::string::npos) {
        fmt::print(stderr, "The service said no address: {}\n", err);
        return 1;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(err.c_str() + at + 10));
    const pid_t pid = child->id();
    const std::uint64_t before = memory_figure(pid, "VmRSS");

    std::mutex counted;
    std::map<int, int> statuses;
    std::atomic<int> running{count};
    std::vector<std::thread> clients;
    const auto began = Clock::now();
    for (int i = 0; i < count; ++i) {
        clients.emplace_back([&] {
            int status = 0;
            if (platform::Fd fd = connect_to(port)) {
                bool sent = send_all(fd.get(), upload.head);
                for (std::string_view piece : upload.pieces) sent = sent && send_all(fd.get(), piece);
                // A refused body may be answered before it is all sent.
                status = read_status(fd.get());
            }
            std::lock_guard hold(counted);
            ++statuses[status];
            running.fetch_sub(1);
        });
    }
    std::vector<double> health_ms;
    int health_failed = 0;
    while (running.load() > 0) {
        const auto asked = Clock::now();
        if (ask_health(port) == 200)
            health_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        else
            ++health_failed;
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(100));
    }
    for (auto& client : clients) client.join();
    const double secs = std::chrono::duration<double>(Clock::now() - began).count();
    const std::uint64_t peak = memory_figure(pid, "VmHWM");

    fmt::print("{} x {} MiB ({}) in {:.1f} s; service resident {} MB before, peak {} MB\n", count, mib, kind, secs,
               before >> 20, peak >> 20);
    std::string answers;
    for (const auto& [status, n] : statuses) answers += fmt::format("  {}: {}", status, n);
    fmt::print("answers by status:{}\n", answers);
    fmt::print("GET /health during: {} asked, p50 {:.1f} ms, max {:.1f} ms, failed {}\n",
               health_ms.size() + static_cast<std::size_t>(health_failed), percentile_of(health_ms, 0.5),
               percentile_of(health_ms, 1.0), health_failed);

    platform::Fd fd = connect_to(port);
    if (fd) (void)send_all(fd.get(), "POST /shutdown HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    if (fd) (void)read_status(fd.get());
    (void)child->wait();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return health_failed == 0 ? 0 : 1;
}
