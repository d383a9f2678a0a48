#include "service/server.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <system_error>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "mcp/json_text.hpp"
#include "mcp/session.hpp"
#include "platform/memory.hpp"
#include "platform/os_error.hpp"
#include "platform/panic.hpp"
#include "service/local_check.hpp"
#include "service/request_reading.hpp"
#include "service/routes.hpp"

namespace ovrane::service {

namespace {

using Clock = std::chrono::steady_clock;

// One connection to our own port, closed at once: it wakes an accept loop
// waiting for something to happen.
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
    // Non-blocking: the accept loop polls it beside the connections it
    // reads, and a connection gone before it is taken must not stall them.
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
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

// Answers a request read from the connection and writes the reply. Once
// the answer is made its body is counted instead of the request's, which is
// let go. An answer that can't be made (memory ran out, say) is the one
// for a request there is no room for; one that fails while it is written
// ends there.
void answer_connection(ArrivedRequest& arrived, ServiceState& state) {
    const int fd = arrived.connection.get();
    HttpResponse response;
    try {
        const Peer peer = peer_is_this_user(fd) ? Peer::ThisUser : Peer::OtherUser;
        response = answer_request(arrived.request, state, peer);
        // A streamed answer holds its message while it runs.
        if (!response.stream) {
            const std::uint64_t body = body_bytes(arrived.request.body);
            std::string().swap(arrived.request.body);
            give_back_body_memory(body);
            arrived.held.force(response.body.size());
        }
    } catch (const std::exception&) {
        (void)write_http_bytes(fd, no_room_reply_bytes(), state.limits);
        return;
    }
    try {
        write_http_response(fd, response, state.limits);
    } catch (const std::exception&) {
    }
}

// Settles the request's share of the bound to what answering it takes: its
// body and, for a message, what parsing the body makes. False when there is
// no room for that now.
bool room_to_answer(ArrivedRequest& arrived, const HttpLimits& limits) {
    const HttpRequest& request = arrived.request;
    std::uint64_t needed = body_bytes(request.body);
    if (request.method == "POST" && request.path == "/mcp") needed += json_parse_bytes(json_message_text(request.body));
    return arrived.held.resize(needed, limits.held_bytes_limit);
}

// The request is done with: its connection closed, its place and its bytes
// given back.
void finish_request(ArrivedRequest& arrived, ServiceState& state) {
    arrived.connection.reset();
    arrived.slot.release();
    const std::uint64_t body = body_bytes(arrived.request.body);
    arrived.request.body = {};
    give_back_body_memory(body);
    arrived.held.release();
    if (state.stopping.load()) wake_accept_loop(state.port);
}

// A body this large takes a while just to be read through.
constexpr std::size_t kLargeBody = 1 << 20;

// A POST to /mcp with a message that runs a tool (it may take minutes), or
// with a large body.
bool may_take_long(const HttpRequest& request) {
    if (request.method != "POST" || request.path != "/mcp") return false;
    if (request.body.size() > kLargeBody) return true;
    const auto value = mcp::parse_json_text(json_message_text(request.body));
    if (!value) return false;
    if (!value->is_array()) return mcp::runs_tool(*value);
    return std::any_of(value->begin(), value->end(), [](const auto& message) { return mcp::runs_tool(message); });
}

// Serves the request on a thread of its own, which takes the connection,
// unless kCallThreadLimit such threads run already. False when it was not
// taken (the request is left as it was).
bool serve_on_call_thread(ArrivedRequest& arrived, const std::shared_ptr<ServiceState>& state) {
    if (state->call_threads.fetch_add(1) >= kCallThreadLimit) {
        state->call_threads.fetch_sub(1);
        return false;
    }
    // Held here too, so that a thread that can't be started leaves it to
    // the caller.
    auto job = std::make_shared<ArrivedRequest>(std::move(arrived));
    try {
        std::thread([job, state] {
            answer_connection(*job, *state);
            finish_request(*job, *state);
            state->call_threads.fetch_sub(1);
        }).detach();
        return true;
    } catch (const std::exception&) {
        arrived = std::move(*job);
        state->call_threads.fetch_sub(1);
        return false;
    }
}

}  // namespace

void serve_http_connections(std::shared_ptr<ConnectionQueue> queue, std::shared_ptr<ServiceState> state) {
    for (;;) {
        auto next = queue->with([](platform::Receiver<ArrivedRequest>& receiver) { return receiver.receive(); });
        if (!next || !*next) return;  // broken lock, or closed and empty
        ArrivedRequest arrived = std::move(**next);
        // What a request can't find memory for ends the request, never the
        // service: the reserve given back at the failure lets what unwinds
        // (destroying a half-parsed value takes memory too) and the answer
        // find some.
        platform::hold_memory_reserve();
        try {
            if (!room_to_answer(arrived, state->limits)) {
                (void)write_http_bytes(arrived.connection.get(), no_room_reply_bytes(), state->limits);
            } else {
                // Tool calls and large bodies go to threads of their own:
                // the six workers answer health, initialize, ping and
                // listings meanwhile.
                if (may_take_long(arrived.request) && serve_on_call_thread(arrived, state)) continue;
                answer_connection(arrived, *state);
            }
        } catch (const std::exception&) {
            // Out of memory to look at the request, before anything was
            // written.
            (void)write_http_bytes(arrived.connection.get(), no_room_reply_bytes(), state->limits);
        }
        finish_request(arrived, *state);
    }
}

void stop_running_calls(ServiceState& state, std::chrono::milliseconds limit) {
    state.calls.stop_all();
    // Bounded: a tool that can't be stopped (an install, say) is cut off
    // when the process ends.
    // The requests already handed to the workers are answered too: the
    // shutdown request's own reply is still being written when the accept
    // loop sees the service stopping. Each holds its connection's slot
    // until its reply is written and the connection closed; the accept loop
    // has closed the ones still arriving.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto answering = [&] { return state.call_threads.load() > 0 || state.open_connections->load() > 0; };
    while (answering() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void ask_service_to_stop(ServiceState& state) {
    state.stopping.store(true);
    wake_accept_loop(state.port);
}

void start_service_workers(const std::shared_ptr<ConnectionQueue>& queue, const std::shared_ptr<ServiceState>& state) {
    // Made now, while there is memory for it.
    (void)no_room_reply_bytes();
    for (int i = 0; i < kWorkerCount; ++i) {
        try {
            std::thread(serve_http_connections, queue, state).detach();
        } catch (const std::system_error& error) {
            platform::panic(std::string("Couldn't start a service worker: ") + error.what());
        }
    }
}

namespace {

// Descriptors kept for everything else the service opens: project files,
// pipes to ffmpeg and the card engine, the browser's sockets.
constexpr rlim_t kSpareDescriptors = 512;
// Accepts taken in one turn of the loop, so that a flood of connections
// doesn't starve the ones being read.
constexpr int kAcceptsPerTurn = 64;
constexpr std::size_t kReceiveChunk = 8192;
constexpr int kChunksPerTurn = 16;

// The connection limit the process's limit of open files allows, raising
// that limit's soft value as far as its hard one when it is lower than the
// connections need.
std::size_t allowed_connections(std::size_t wanted) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
    const rlim_t needed = static_cast<rlim_t>(wanted) + kSpareDescriptors;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min(needed, files.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= needed) return wanted;
    // Fewer files than that: half of them for connections, and at least a
    // few.
    const rlim_t half = files.rlim_cur / 2;
    const rlim_t usable = files.rlim_cur > 2 * kSpareDescriptors ? files.rlim_cur - kSpareDescriptors : half;
    return std::max<std::size_t>(8, static_cast<std::size_t>(usable));
}

// A connection whose request is still arriving.
struct Arriving {
    platform::Fd connection{};
    OpenConnectionSlot slot{};
    RequestReading reading{};
    Clock::time_point silent_until{};  // the idle limit from its last bytes
    Clock::time_point give_up_at{};    // the request deadline from its accept
    bool done = false;                 // handed on or closed
    // Answered already (refused): what the client still sends is read and
    // dropped until it ends, so that it reads the answer rather than a reset.
    bool draining = false;
};

// Writes a short reply the request can't go further than, then closes the
// sending side. What the client already sent is read first, so that closing
// doesn't reset the connection before the client reads the reply. Never
// waits: a reply this small fits the socket's buffer.
void refuse_connection(int fd, const HttpResponse& response) {
    char sink[kReceiveChunk];
    for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    const std::string bytes = response_bytes(response);
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
}

HttpResponse too_many_connections() {
    return make_json_response(503, nlohmann::json{{"error", "The service has too many open connections. Try again."}});
}

// Reads what a refused client still sends, and drops it.
void drain(Arriving& arriving, const HttpLimits& limits, Clock::time_point now) {
    char sink[kReceiveChunk];
    for (int i = 0; i < kChunksPerTurn; ++i) {
        const ssize_t n = ::recv(arriving.connection.get(), sink, sizeof sink, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            arriving.done = true;
            return;
        }
        arriving.silent_until = now + limits.receive_idle;
    }
}

// Receives what the connection has, a few chunks at most, and takes it
// into its request.
void receive_into(Arriving& arriving, const platform::Sender<ArrivedRequest>& queue, const HttpLimits& limits,
                  Clock::time_point now) {
    if (arriving.draining) return drain(arriving, limits, now);
    platform::hold_memory_reserve();
    char chunk[kReceiveChunk];
    ReadStep step = KeepReading{};
    bool ended = false;
    bool out_of_memory = false;
    for (int i = 0; i < kChunksPerTurn && std::holds_alternative<KeepReading>(step); ++i) {
        const ssize_t n = ::recv(arriving.connection.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) {
            arriving.done = true;
            return;
        }
        arriving.silent_until = now + limits.receive_idle;
        ended = n == 0;
        try {
            step = ended ? take_peer_end(arriving.reading)
                         : take_received(arriving.reading, std::string_view(chunk, static_cast<std::size_t>(n)), limits);
        } catch (const std::exception&) {
            out_of_memory = true;
            break;
        }
        if (static_cast<std::size_t>(n) < sizeof chunk) break;
    }
    if (!out_of_memory && std::holds_alternative<KeepReading>(step)) return;
    if (auto* whole = std::get_if<RequestArrived>(&step)) {
        arriving.done = true;
        (void)queue.send(ArrivedRequest{std::move(arriving.connection), std::move(whole->request), std::move(arriving.slot),
                                        std::move(whole->held)});
        return;
    }
    if (std::holds_alternative<CloseUnanswered>(step) && !out_of_memory) {
        arriving.done = true;
        return;
    }
    // Refused: the answer goes at once, and the rest of the request is
    // read and dropped until the client ends it.
    const int fd = arriving.connection.get();
    std::string bytes;
    try {
        if (!out_of_memory) bytes = response_bytes(std::get<HttpResponse>(step));
    } catch (const std::exception&) {
    }
    const std::string_view reply = bytes.empty() ? no_room_reply_bytes() : std::string_view(bytes);
    (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    const std::uint64_t body = held_bytes(arriving.reading);
    arriving.reading = RequestReading{};
    give_back_body_memory(body);
    arriving.draining = !ended;
    arriving.done = ended;
}

int poll_wait_ms(Clock::time_point now, Clock::time_point until) {
    if (until <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::min<long long>(wait, 10000));
}

}  // namespace

void run_accept_loop(const Listener& listener, const platform::Sender<ArrivedRequest>& queue, ServiceState& state) {
    const HttpLimits& limits = state.limits;
    const std::size_t connection_limit = allowed_connections(limits.connection_limit);
    std::vector<Arriving> arriving;
    std::vector<pollfd> polled;
    auto backoff = std::chrono::milliseconds(0);
    Clock::time_point accept_again{};
    for (;;) {
        // Out of memory for the loop's own lists: the connection being taken
        // is closed, and the loop goes on a little later.
        try {
            if (state.stopping.load()) return;
            auto now = Clock::now();
            std::erase_if(arriving, [&](const Arriving& a) { return a.done || now >= a.silent_until || now >= a.give_up_at; });

            // Past the byte limit only the oldest body goes on being read; the
            // others wait, and are not held silent meanwhile.
            std::uint64_t held = 0;
            for (const Arriving& a : arriving) held += held_bytes(a.reading);
            const bool over_bytes = held >= limits.arriving_bytes_limit;
            bool oldest_body = true;

            polled.clear();
            const bool accepting = now >= accept_again;
            if (accepting) polled.push_back(pollfd{listener.fd.get(), POLLIN, 0});
            Clock::time_point wake = accepting ? now + std::chrono::seconds(10) : accept_again;
            for (Arriving& a : arriving) {
                bool reads = true;
                if (reading_body(a.reading)) {
                    if (over_bytes && !oldest_body) {
                        reads = false;
                        a.silent_until = now + limits.receive_idle;
                    }
                    oldest_body = false;
                }
                polled.push_back(pollfd{a.connection.get(), static_cast<short>(reads ? POLLIN : 0), 0});
                wake = std::min({wake, a.silent_until, a.give_up_at});
            }
            const int ready = ::poll(polled.data(), polled.size(), poll_wait_ms(now, wake));
            if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ready <= 0) continue;
            now = Clock::now();

            const std::size_t first = accepting ? 1 : 0;
            for (std::size_t i = 0; i < arriving.size(); ++i)
                if (polled[first + i].revents != 0) receive_into(arriving[i], queue, limits, now);

            if (!accepting || (polled[0].revents & POLLIN) == 0) continue;
            for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
                platform::Fd connection(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (state.stopping.load()) return;
                if (!connection) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    // Out of descriptors or memory: try again a little later
                    // rather than spinning, reading the others meanwhile.
                    backoff = std::clamp(backoff * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
                    accept_again = now + backoff;
                    break;
                }
                backoff = std::chrono::milliseconds(0);
                if (state.open_connections->load() >= connection_limit) {
                    refuse_connection(connection.get(), too_many_connections());
                    continue;
                }
                arriving.push_back(Arriving{std::move(connection), OpenConnectionSlot(state.open_connections),
                                            RequestReading{.held = HeldBytes(state.held_bytes)},
                                            now + limits.receive_idle, now + limits.request_deadline});
            }
        } catch (const std::bad_alloc&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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
    auto [sender, receiver] = platform::Channel<ArrivedRequest>::unbounded();
    auto queue = std::make_shared<ConnectionQueue>(std::move(receiver));
    start_service_workers(queue, service->state);
    service->accept_thread = std::thread(
        [listening = std::move(*listener), queue_end = std::move(sender), state = service->state]() mutable {
            run_accept_loop(listening, queue_end, *state);
        });
    return service;
}

}  // namespace ovrane::service
