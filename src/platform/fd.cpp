/*
 * Reads and writes raw descriptors to completion, even non-blocking ones: an interrupted call is
 * repeated, and one that would block waits in poll and tries again. Both whole-input readers build
 * on read_some. Both writers call ignore_sigpipe first, so that a reader that went away comes back
 * as an error for the caller to handle.
 */
#include "platform/fd.hpp"

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace ovrane::platform {

void Fd::reset(int fd) noexcept {
    // Handing in the descriptor already held keeps it open.
    if (fd_ >= 0 && fd_ != fd) {
        // Linux releases the descriptor even when close reports EINTR, so a
        // retry could close a descriptor another thread just opened.
        ::close(fd_);
    }
    fd_ = fd;
}

void print_quietly(std::FILE* stream, std::string_view text) noexcept {
    if (!stream) return;
    (void)std::fwrite(text.data(), 1, text.size(), stream);
    (void)std::fflush(stream);
    // Otherwise this failure would still show in later ferror checks on the stream.
    std::clearerr(stream);
}

std::expected<PipeEnds, std::string> make_pipe() {
    int fds[2];
    // Setting the flag in the call itself leaves no moment when a child started by another thread
    // could inherit the ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error_text(errno));
    return PipeEnds{Fd(fds[0]), Fd(fds[1])};
}

// The buffer must not be empty: a read of 0 bytes would look like end of file.
std::expected<std::size_t, std::string> read_some(int fd, std::span<char> buffer) {
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        return std::unexpected(os_error_text(errno));
    }
}

std::expected<std::string, std::string> read_to_end(int fd) {
    // No text can pass this limit, so on success the optional holds a value for the double
    // dereference below.
    auto text = read_to_end_within(fd, std::numeric_limits<std::size_t>::max());
    if (!text) return std::unexpected(text.error());
    return std::move(**text);
}

std::expected<std::optional<std::string>, std::string> read_to_end_within(int fd, std::size_t max_bytes) {
    std::string text;
    char chunk[65536];
    for (;;) {
        auto n = read_some(fd, chunk);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return text;
        // A text of exactly max_bytes is still returned; one byte more gives nothing, and what was
        // read so far is dropped.
        if (text.size() + *n > max_bytes) return std::nullopt;
        text.append(chunk, *n);
    }
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    // Without this a write to a pipe whose reader is gone would end the process.
    ignore_sigpipe();
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

PipeLoan lend_to_pipe(int fd, std::span<const std::uint8_t> bytes) {
    ignore_sigpipe();
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    PipeLoan loan;
    while (loan.bytes < bytes.size()) {
        const std::uint8_t* from = bytes.data() + loan.bytes;
        // iovec has no const pointer; vmsplice into a pipe only reads this memory.
        iovec part{const_cast<std::uint8_t*>(from), bytes.size() - loan.bytes};
        const ssize_t n = ::vmsplice(fd, &part, 1, 0);
        if (n > 0) {
            // Each page the accepted bytes touch is a slot of its own: lent
            // pages are never merged with their neighbours.
            const auto first = std::uintptr_t(from);
            const auto last = first + std::uintptr_t(n) - 1;
            // With 4096-byte pages, 200 bytes from address 4000 end at 4199: 4199 / 4096 - 4000 /
            // 4096 + 1 = 2 slots.
            loan.slots += last / page - first / page + 1;
            loan.bytes += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        // `bytes` and `slots` keep what went in before the error, so the caller knows where to go
        // on.
        loan.error = n == 0 ? EPIPE : errno;
        break;
    }
    return loan;
}

std::size_t pipe_slots(int fd) {
    static const long page = ::sysconf(_SC_PAGESIZE);
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    // A pipe of 65536 bytes with 4096-byte pages has 16 slots; a failed fcntl gives -1 and so 0.
    return size > 0 && page > 0 ? std::size_t(size) / std::size_t(page) : 0;
}

}  // namespace ovrane::platform
