#pragma once
// What the accept loop and the six workers of the local service share.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "mcp/call_table.hpp"
#include "mcp/session.hpp"
#include "platform/channel.hpp"
#include "platform/fd.hpp"
#include "platform/guarded.hpp"
#include "service/held_bytes.hpp"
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
// Requests that run tools (or carry large bodies) are served on threads of
// their own, so that the workers stay free for health, initialize, ping and
// listings however long the tools take; beyond this many at once they wait
// for a worker.
inline constexpr int kCallThreadLimit = 64;

// Counts one connection among the service's open ones for as long as it
// lives.
struct OpenConnectionSlot {
    std::shared_ptr<std::atomic<std::size_t>> open{};

    OpenConnectionSlot() = default;
    explicit OpenConnectionSlot(std::shared_ptr<std::atomic<std::size_t>> count) : open(std::move(count)) {
        open->fetch_add(1);
    }
    OpenConnectionSlot(OpenConnectionSlot&&) noexcept = default;
    OpenConnectionSlot& operator=(OpenConnectionSlot&& other) noexcept {
        if (this != &other) {
            release();
            open = std::move(other.open);
        }
        return *this;
    }
    OpenConnectionSlot(const OpenConnectionSlot&) = delete;
    OpenConnectionSlot& operator=(const OpenConnectionSlot&) = delete;
    ~OpenConnectionSlot() { release(); }
    void release() noexcept {
        if (open) open->fetch_sub(1);
        open.reset();
    }
};

// A connection whose request has arrived whole, on its way to a worker.
struct ArrivedRequest {
    platform::Fd connection{};
    HttpRequest request{};
    OpenConnectionSlot slot{};
    HeldBytes held{};  // its share of the bytes held for requests
};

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
    // Connections accepted and not yet closed.
    std::shared_ptr<std::atomic<std::size_t>> open_connections = std::make_shared<std::atomic<std::size_t>>(0);
    // The bytes held for requests, against the limits' bound.
    HeldBytesCount held_bytes = std::make_shared<std::atomic<std::uint64_t>>(0);

    explicit ServiceState(std::uint16_t listening_port) : port(listening_port) {}
};

// The requests read whole on their way to the workers: one producer (the
// accept loop, which reads them), the workers taking turns at the one
// receiving end.
using ConnectionQueue = platform::Guarded<platform::Receiver<ArrivedRequest>>;

}  // namespace ovrane::service
