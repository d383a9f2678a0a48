#pragma once
// What the accept loop and the six workers of the local service share.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "mcp/call_table.hpp"
#include "mcp/session.hpp"
#include "platform/channel.hpp"
#include "platform/fd.hpp"
#include "platform/guarded.hpp"
#include "service/http.hpp"

namespace ovrane::service {

using SessionSlot = std::shared_ptr<platform::Guarded<mcp::McpSession>>;

struct SessionEntry {
    SessionSlot session{};
    std::chrono::steady_clock::time_point last_used{};
};

// The address agents connect to: "http://127.0.0.1:PORT/mcp".
inline std::string service_endpoint(std::uint16_t port) { return fmt::format("http://127.0.0.1:{}/mcp", port); }

inline constexpr std::size_t kSessionLimit = 100;
inline constexpr int kWorkerCount = 6;
// Requests that run tools are served on threads of their own, so that the
// workers stay free for health, initialize, ping and listings however long
// the tools take; beyond this many at once they wait for a worker.
inline constexpr int kCallThreadLimit = 64;

struct ServiceState {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    platform::Guarded<std::map<std::string, SessionEntry>> sessions{};
    std::atomic<std::uint64_t> next_session{1};
    std::uint16_t port = 0;
    std::atomic<bool> stopping{false};
    HttpLimits limits{};
    // The tool calls running or waiting for their session, by session and
    // request id, so that a cancellation reaches them without waiting for
    // the session, and one that comes before its call waits for it.
    mcp::CallTable calls{};
    // Threads serving requests that run tools.
    std::atomic<int> call_threads{0};

    explicit ServiceState(std::uint16_t listening_port) : port(listening_port) {}
};

// The accepted connections on their way to the workers: one producer (the
// accept loop), the workers taking turns at the one receiving end.
using ConnectionQueue = platform::Guarded<platform::Receiver<platform::Fd>>;

}  // namespace ovrane::service
