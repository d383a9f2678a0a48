/*
 * Decides whether a request comes from this computer and this user, by two independent tests. One
 * compares the Origin and Host header values with fixed loopback names. The other takes a
 * connected socket, reads both of its addresses and looks up the owner of the socket at the far
 * end, first through netlink and then, if that gives no usable answer, through /proc/net/tcp. The
 * lookups report three outcomes rather than two, because a socket that is not listed and a table
 * that cannot be read lead to different decisions. No state is kept between calls.
 */
#include "service/local_check.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "foundation/unicode.hpp"
#include "platform/fd.hpp"

namespace ovrane::service {

namespace {

bool origin_is_local(const std::string& value) {
    static constexpr std::array<std::string_view, 5> kOrigins{"http://127.0.0.1", "http://localhost",
                                                              "https://127.0.0.1", "https://localhost",
                                                              "http://[::1]"};
    const std::string origin = foundation::ascii_lowered(value);
    for (std::string_view allowed : kOrigins) {
        if (origin == allowed) return true;
        if (origin.size() > allowed.size() && origin.starts_with(allowed) && origin[allowed.size()] == ':')
            return true;
    }
    return false;
}

bool host_is_local(const std::string& value) {
    std::string host = foundation::ascii_lowered(value);
    if (const auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// Both addresses and ports stay in network byte order, as the socket calls fill them in.
struct Ends {
    sockaddr_in peer{};
    sockaddr_in own{};
};

std::optional<Ends> connection_ends(int fd) {
    Ends ends;
    socklen_t length = sizeof ends.peer;
    // An IPv6 peer ends here too, since both lookups handle IPv4 addresses alone.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ends.peer), &length) != 0 || ends.peer.sin_family != AF_INET)
        return std::nullopt;
    // getpeername has overwritten the length with the size it used, so it is set again before the
    // next call.
    length = sizeof ends.own;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ends.own), &length) != 0) return std::nullopt;
    return ends;
}

// Missing means the table was consulted and has no such socket; Unavailable means this source gave
// no usable answer, so another may be tried.
enum class Lookup { Found, Missing, Unavailable };

// The kernel's socket diagnostics, asked for the one socket whose source is
// the peer's address and whose destination is ours.
Lookup uid_from_sock_diag(const Ends& ends, uid_t& uid) {
    platform::Fd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd) return Lookup::Unavailable;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // Source and destination are swapped relative to our own socket: the entry wanted is the
    // client's, whose source is our peer. Unswapped, the lookup would find our own socket and
    // report our own user.
    message.request.id.idiag_sport = ends.peer.sin_port;
    message.request.id.idiag_dport = ends.own.sin_port;
    message.request.id.idiag_src[0] = ends.peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = ends.own.sin_addr.s_addr;
    // Tells the kernel to match on addresses and ports alone, as no socket cookie is known.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return Lookup::Unavailable;
    alignas(nlmsghdr) char reply[8192];
    ssize_t n;
    do n = ::recv(fd.get(), reply, sizeof reply, 0);
    while (n < 0 && errno == EINTR);
    if (n < static_cast<ssize_t>(sizeof(nlmsghdr))) return Lookup::Unavailable;
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    // Checks that the length the header claims fits in the bytes received before the payload is
    // read.
    if (!NLMSG_OK(header, static_cast<unsigned>(n))) return Lookup::Unavailable;
    if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        // ENOENT is the kernel's answer that no socket matches; other errors say nothing about the
        // socket.
        return error->error == -ENOENT ? Lookup::Missing : Lookup::Unavailable;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return Lookup::Unavailable;
    uid = static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
    return Lookup::Found;
}

// The same from the text table in /proc/net/tcp: the row whose local
// address is the peer's and whose remote address is ours.
Lookup uid_from_proc(const Ends& ends, uid_t& uid) {
    std::ifstream table("/proc/net/tcp");
    if (!table) return Lookup::Unavailable;
    const std::string local = fmt::format("{:08X}:{:04X}", ends.peer.sin_addr.s_addr, ntohs(ends.peer.sin_port));
    const std::string remote = fmt::format("{:08X}:{:04X}", ends.own.sin_addr.s_addr, ntohs(ends.own.sin_port));
    std::string line;
    std::getline(table, line);  // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local_address, remote_address, state, queues, timer, retransmits;
        unsigned long owner = 0;
        // The owner is the eighth column; a row that doesn't parse that far is skipped.
        if (!(fields >> slot >> local_address >> remote_address >> state >> queues >> timer >> retransmits >> owner))
            continue;
        if (local_address == local && remote_address == remote) {
            uid = static_cast<uid_t>(owner);
            return Lookup::Found;
        }
    }
    return Lookup::Missing;
}

Lookup peer_lookup(int fd, uid_t& uid) {
    const auto ends = connection_ends(fd);
    if (!ends) return Lookup::Missing;
    const Lookup found = uid_from_sock_diag(*ends, uid);
    // Missing is final; /proc is read just when netlink gave no usable answer.
    return found == Lookup::Unavailable ? uid_from_proc(*ends, uid) : found;
}

}  // namespace

bool passes_local_check(const std::map<std::string, std::string>& headers) {
    // The lookup is exact, so header names must already be lower-case in the map. An absent header
    // passes.
    if (auto it = headers.find("origin"); it != headers.end() && !origin_is_local(it->second)) return false;
    if (auto it = headers.find("host"); it != headers.end() && !host_is_local(it->second)) return false;
    return true;
}

std::optional<uid_t> loopback_peer_uid(int fd) {
    uid_t uid = 0;
    if (peer_lookup(fd, uid) == Lookup::Found) return uid;
    return std::nullopt;
}

bool peer_is_this_user(int fd) {
    uid_t uid = 0;
    const Lookup found = peer_lookup(fd, uid);
    // Without any way to see the socket table (no netlink, no /proc) the
    // loopback alone has to do.
    if (found == Lookup::Unavailable) return true;
    // The uid starts as 0, which is root's id, so it counts only once the lookup reports Found.
    return found == Lookup::Found && uid == ::geteuid();
}

}  // namespace ovrane::service
