#pragma once
// The local service's sockets: the listener on 127.0.0.1, the accept loop,
// which also reads each connection's request as it arrives, and the six
// workers that answer the requests it has read whole.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "platform/channel.hpp"
#include "platform/fd.hpp"
#include "service/state.hpp"

namespace ovrane::service {

struct Listener {
    platform::Fd fd{};
    std::uint16_t port = 0;  // the port it is bound to (the real one for port 0)
};

// A listening socket on 127.0.0.1 with the port (0 picks a free one), or the
// system's text of why binding failed.
std::expected<Listener, std::string> bind_service_listener(std::uint16_t port);

// The body of a worker thread: answers the requests it takes from the
// queue until the queue is closed and empty or its lock is broken. A request
// that runs tools is handed to a thread of its own.
void serve_http_connections(std::shared_ptr<ConnectionQueue> queue, std::shared_ptr<ServiceState> state);

// Asks every tool call of the service to stop and waits, at most `limit`,
// for the threads serving them to end and for every request the accept loop
// handed on to be answered: a cancelled export removes its temporary file and
// stops its ffmpeg before the process ends, and a reply being written (the
// shutdown request's own) is not cut off. Called once the accept loop ended.
void stop_running_calls(ServiceState& state, std::chrono::milliseconds limit);

// Asks the accept loop to end (from any thread): the way a signal or a
// program embedding the service stops it.
void ask_service_to_stop(ServiceState& state);

// Starts the six workers, detached.
void start_service_workers(const std::shared_ptr<ConnectionQueue>& queue, const std::shared_ptr<ServiceState>& state);

// Accepts connections and reads their requests, all on the calling thread
// without waiting on any one client, and hands each request that has arrived
// whole to the workers, until a connection arrives while the service is
// stopping (that one is closed unanswered, as are those still arriving). A
// connection silent for the idle limit, or unfinished at the request
// deadline, is closed unanswered; one beyond the connection limit gets a
// 503. Failed accepts back off, from 10 ms up to a second. The process's
// limit of open files is raised first when it would not allow the
// connection limit.
void run_accept_loop(const Listener& listener, const platform::Sender<ArrivedRequest>& queue, ServiceState& state);

// The whole service inside this process, its accept loop on a thread of its
// own: for programs that embed it, such as benchmarks and tests. Dropping it
// asks the service to stop, waits for the accept loop and closes the queue,
// after which the workers end once they are idle.
struct ServiceThread {
    std::shared_ptr<ServiceState> state{};
    std::thread accept_thread{};

    ServiceThread() = default;
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;
    ~ServiceThread();
};

std::expected<std::unique_ptr<ServiceThread>, std::string> start_service_thread(std::uint16_t port,
                                                                                const HttpLimits& limits = {});

}  // namespace ovrane::service
