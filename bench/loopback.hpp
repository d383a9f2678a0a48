#pragma once
// A connection to the service under test on 127.0.0.1, for the benches that
// talk to it the way clients do.
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "platform/fd.hpp"

namespace ovrane::bench {

// Connected to `port`, or empty. With a limit (seconds), a send or a receive
// that waits longer fails instead of hanging the bench.
inline platform::Fd connect_to(std::uint16_t port, int limit_secs = 0) {
    platform::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (limit_secs > 0) {
        const timeval limit{limit_secs, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return fd;
}

}  // namespace ovrane::bench
