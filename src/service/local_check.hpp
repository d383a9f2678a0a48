#pragma once
// Only programs of this user on this computer may use the service: the
// Host and Origin headers must name the loopback (a web page elsewhere cannot
// reach the service through a browser) and the connecting socket must belong
// to this user (the service runs every tool with this user's rights).
#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

namespace ovrane::service {

// The Origin and Host headers, where present, name the loopback.
bool passes_local_check(const std::map<std::string, std::string>& headers);

// The user id owning the other end of a TCP connection over the loopback,
// when it can be found.
std::optional<uid_t> loopback_peer_uid(int fd);

// True unless the other end belongs to another user or cannot be found
// while the kernel's socket table can be read.
bool peer_is_this_user(int fd);

}  // namespace ovrane::service
