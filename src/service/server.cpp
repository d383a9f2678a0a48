#include "service/server.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "mcp/json_text.hpp"
#include "mcp/session.hpp"
#include "platform/os_error.hpp"
#include "platform/panic.hpp"
#include "service/local_check.hpp"
#include "service/routes.hpp"

namespace ovrane::service {

namespace {

// One connection to our own port, closed at once: it wakes an accept loop
// blocked waiting for a connection.
void wake_accept_loop(std::uint16_t port) {
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

}  // namespace

std::expected<Listener, std::string> bind_service_listener(std::uint16_t port) {
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected(platform::os_error_text(errno));
    // A restarted service binds at once even while the last one's
    // connections linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0)
        return std::unexpected(platform::os_error_text(errno));
    socklen_t length = sizeof address;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::unexpected(platform::os_error_text(errno));
    return Listener{std::move(fd), ntohs(address.sin_port)};
}

namespace {

// Answers a request read from the connection and writes the reply.
void answer_connection(int connection, const HttpRequest& request, ServiceState& state) {
    const Peer peer = peer_is_this_user(connection) ? Peer::ThisUser : Peer::OtherUser;
    write_http_response(connection, answer_request(request, state, peer), state.limits);
}

// A POST to /mcp with a message that runs a tool: it may take minutes.
bool runs_tools(const HttpRequest& request) {
    if (request.method != "POST" || request.path != "/mcp") return false;
    const auto value = mcp::parse_json_text(request.body);
    if (!value) return false;
    if (!value->is_array()) return mcp::runs_tool(*value);
    return std::any_of(value->begin(), value->end(), [](const auto& message) { return mcp::runs_tool(message); });
}

// Serves the request on a thread of its own, which takes the connection,
// unless kCallThreadLimit such threads run already. False when it was not
// taken (the connection and request are left as they were).
bool serve_on_call_thread(platform::Fd& connection, HttpRequest& request,
                          const std::shared_ptr<ServiceState>& state) {
    if (state->call_threads.fetch_add(1) >= kCallThreadLimit) {
        state->call_threads.fetch_sub(1);
        return false;
    }
    // Held here too, so that a thread that can't be started leaves them
    // to the caller.
    auto job = std::make_shared<std::pair<platform::Fd, HttpRequest>>(std::move(connection), std::move(request));
    try {
        std::thread([job, state] {
            try {
                answer_connection(job->first.get(), job->second, *state);
            } catch (const std::exception&) {
                // As on a worker: that connection is closed unanswered.
            }
            job->first.reset();
            state->call_threads.fetch_sub(1);
            if (state->stopping.load()) wake_accept_loop(state->port);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        connection = std::move(job->first);
        request = std::move(job->second);
        state->call_threads.fetch_sub(1);
        return false;
    }
}

}  // namespace

void serve_connection(platform::Fd connection, ServiceState& state) {
    if (auto request = read_http_request(connection.get(), state.limits)) answer_connection(connection.get(), *request, state);
    if (state.stopping.load()) wake_accept_loop(state.port);
}

void serve_http_connections(std::shared_ptr<ConnectionQueue> queue, std::shared_ptr<ServiceState> state) {
    for (;;) {
        auto next = queue->with([](platform::Receiver<platform::Fd>& receiver) { return receiver.receive(); });
        if (!next || !*next) return;  // broken lock, or closed and empty
        try {
            platform::Fd connection = std::move(**next);
            if (auto request = read_http_request(connection.get(), state->limits)) {
                // Tool calls go to threads of their own: the six workers
                // answer health, initialize, ping and listings meanwhile.
                if (runs_tools(*request) && serve_on_call_thread(connection, *request, state)) continue;
                answer_connection(connection.get(), *request, *state);
            }
            connection.reset();
            if (state->stopping.load()) wake_accept_loop(state->port);
        } catch (const std::exception&) {
            // Out of memory for a huge body, say: that connection is closed
            // unanswered and the worker goes on with the next.
        }
    }
}

void stop_running_calls(ServiceState& state, std::chrono::milliseconds limit) {
    state.calls.stop_all();
    // Bounded: a tool that can't be stopped (an install, say) is cut off
    // when the process ends.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (state.call_threads.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void ask_service_to_stop(ServiceState& state) {
    state.stopping.store(true);
    wake_accept_loop(state.port);
}

void start_service_workers(const std::shared_ptr<ConnectionQueue>& queue, const std::shared_ptr<ServiceState>& state) {
    for (int i = 0; i < kWorkerCount; ++i) {
        try {
            std::thread(serve_http_connections, queue, state).detach();
        } catch (const std::system_error& error) {
            platform::panic(std::string("Couldn't start a service worker: ") + error.what());
        }
    }
}

void run_accept_loop(const Listener& listener, const platform::Sender<platform::Fd>& queue, ServiceState& state) {
    auto backoff = std::chrono::milliseconds(0);
    for (;;) {
        platform::Fd connection(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (state.stopping.load()) return;
        if (!connection) {
            // Out of descriptors or memory: try again a little later rather
            // than spinning.
            backoff = std::clamp(backoff * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
            if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(backoff);
            continue;
        }
        backoff = std::chrono::milliseconds(0);
        queue.send(std::move(connection));
    }
}

ServiceThread::~ServiceThread() {
    if (!accept_thread.joinable()) return;
    ask_service_to_stop(*state);
    accept_thread.join();
}

std::expected<std::unique_ptr<ServiceThread>, std::string> start_service_thread(std::uint16_t port,
                                                                                const HttpLimits& limits) {
    auto listener = bind_service_listener(port);
    if (!listener) return std::unexpected(listener.error());
    auto service = std::make_unique<ServiceThread>();
    service->state = std::make_shared<ServiceState>(listener->port);
    service->state->limits = limits;
    auto [sender, receiver] = platform::Channel<platform::Fd>::unbounded();
    auto queue = std::make_shared<ConnectionQueue>(std::move(receiver));
    start_service_workers(queue, service->state);
    service->accept_thread = std::thread(
        [listening = std::move(*listener), queue_end = std::move(sender), state = service->state]() mutable {
            run_accept_loop(listening, queue_end, *state);
        });
    return service;
}

}  // namespace ovrane::service
