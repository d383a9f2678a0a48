/*
 * Opens a path once, judges the open descriptor rather than the name, and reads it to the end in
 * chunks under a byte limit. The size is tested at opening and again as bytes arrive, since a file
 * can grow in between. Each failure returns as a refusal holding its kind and ready text.
 */
#include "platform/user_file.hpp"

#include <cerrno>
#include <cstdint>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/os_error.hpp"

namespace ovrane::platform {

namespace {

UserFileRefusal system_refusal(int error) {
    return UserFileRefusal{UserFileRefusal::Kind::System, error, 0, os_error_text(error)};
}

UserFileRefusal too_large() {
    return UserFileRefusal{UserFileRefusal::Kind::TooLarge, 0, 0, std::string("it is too large")};
}

}  // namespace

std::expected<Fd, UserFileRefusal> open_user_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // Non-blocking, so a pipe without a writer answers at once; EINTR can't
    // come from an open that never waits.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::unexpected(system_refusal(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(system_refusal(errno));
    // A directory opens read-only without error, so it is turned away here; the whole mode goes
    // along to let the caller tell what was found.
    if (!S_ISREG(info.st_mode))
        return std::unexpected(
            UserFileRefusal{UserFileRefusal::Kind::NotAFile, 0, info.st_mode, std::string("it isn't a regular file")});
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return std::unexpected(too_large());
    const int flags = ::fcntl(file.get(), F_GETFL);
    // A failure to clear the flag is ignored, as reads of a regular file don't wait either way.
    if (flags >= 0) (void)::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

std::expected<std::string, UserFileRefusal> read_opened_user_file(int fd, std::size_t max_bytes) {
    std::string bytes;
    struct stat info {};
    // The size only spares reallocations: if it is unknown, zero or over the limit, the loop below
    // still decides.
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) <= max_bytes)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        auto n = read_some(fd, chunk);
        if (!n) return std::unexpected(UserFileRefusal{UserFileRefusal::Kind::System, EIO, 0, n.error()});
        if (*n == 0) return bytes;
        // Tested before appending, so the result never exceeds the limit: with a limit of 10, ten
        // bytes pass and an eleventh refuses the whole read.
        if (bytes.size() + *n > max_bytes) return std::unexpected(too_large());
        bytes.append(chunk, *n);
    }
}

std::expected<std::string, UserFileRefusal> read_user_file(const std::filesystem::path& path, std::size_t max_bytes) {
    auto file = open_user_file(path, max_bytes);
    if (!file) return std::unexpected(std::move(file.error()));
    return read_opened_user_file(file->get(), max_bytes);
}

}  // namespace ovrane::platform
