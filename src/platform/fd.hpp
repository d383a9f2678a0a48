// An owned file descriptor and the blocking read/write helpers that pipes to
// child processes need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ovrane::platform {

// Owns one file descriptor and closes it when dropped. Move-only.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives up ownership without closing.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the current descriptor (if any) and takes `fd`.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

struct PipeEnds {
    Fd read;
    Fd write;
};

// A pipe whose both ends are close-on-exec.
std::expected<PipeEnds, std::string> make_pipe();

// Reads what is available (blocking until something is), retrying interrupted
// reads. 0 means end of file. Errors are os_error_text.
std::expected<std::size_t, std::string> read_some(int fd, std::span<char> buffer);

// Reads until end of file.
std::expected<std::string, std::string> read_to_end(int fd);

// Reads until end of file, but never more than `max_bytes`: nothing in the
// text's place when the input goes on past that (/dev/zero on standard input
// would never end). Errors are os_error_text.
std::expected<std::optional<std::string>, std::string> read_to_end_within(int fd, std::size_t max_bytes);

// Writes the text to a standard stream and flushes it, ignoring every
// failure: a report for the terminal must never end the program because the
// terminal went away, is full or was closed.
void print_quietly(std::FILE* stream, std::string_view text) noexcept;

// Writes every byte, retrying interrupted and partial writes (and waiting on a
// non-blocking descriptor). A reader that went away gives the EPIPE text
// rather than killing the process (see ignore_sigpipe).
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// What lend_to_pipe did: how many leading bytes went into the pipe, how many
// of the pipe's slots they took (one per memory page each call touched), and
// the errno that stopped it (0 once every byte went in).
struct PipeLoan {
    std::size_t bytes = 0;
    std::size_t slots = 0;
    int error = 0;
};

// Puts the bytes into the pipe `fd` by lending it their memory pages
// (vmsplice) rather than copying them: the reader copies straight from this
// memory, so it must not change until the reader has taken it. Blocks while
// the pipe is full. EBADF, EINVAL, ENOSYS or EPERM with nothing lent means
// this descriptor or system can't take pages (it may not be a pipe at all);
// write the bytes instead.
PipeLoan lend_to_pipe(int fd, std::span<const std::uint8_t> bytes);

// How many slots (memory pages) the pipe `fd` holds at most; 0 when it is
// not a pipe.
std::size_t pipe_slots(int fd);

}  // namespace ovrane::platform
