#include "platform/fs.hpp"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd.hpp"
#include "platform/os_error.hpp"

namespace ovrane::platform {

namespace {

// Writes the bytes into the open temporary file, closes it and renames it
// over the target; on failure the temporary file is removed.
std::expected<void, std::string> fill_and_rename(Fd file, const std::filesystem::path& temporary,
                                                 const std::filesystem::path& target, std::string_view bytes,
                                                 bool sync = false) {
    auto fail = [&](std::string error) -> std::expected<void, std::string> {
        file.reset();
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };
    if (auto written = write_all(file.get(), bytes); !written) return fail(written.error());
    if (sync && ::fsync(file.get()) != 0) return fail(os_error_text(errno));
    // close reports late write errors (e.g. a full disk on a network folder).
    if (::close(file.release()) != 0) return fail(os_error_text(errno));
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(os_error_text(errno));
    return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                   const std::filesystem::path& temporary) {
    Fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) return std::unexpected(os_error_text(errno));
    return fill_and_rename(std::move(file), temporary, target, bytes);
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    return write_file_atomic(target, bytes, temporary);
}

std::filesystem::path follow_symlinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
        std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target, std::string_view bytes) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    const std::filesystem::path written = follow_symlinks(target);
    // The rename only needs the folder to be writable; the file itself must be too.
    std::optional<mode_t> mode;
    std::optional<std::pair<uid_t, gid_t>> owner;
    struct stat info {};
    if (::stat(written.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(EISDIR));
        // Renaming over a device or a pipe would put a file in its place.
        if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("it isn't a regular file"));
        if (::faccessat(AT_FDCWD, written.c_str(), W_OK, AT_EACCESS) != 0) return std::unexpected(os_error_text(errno));
        mode = info.st_mode & 07777;
        owner = std::pair(info.st_uid, info.st_gid);
    } else if (errno != ENOENT) {
        return std::unexpected(os_error_text(errno));
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = written.native() + ".";
        for (int i = 0; i < 8; ++i) name += kLetters[random() % kLetters.size()];
        name += ".tmp";
        Fd file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666)));
        if (!file) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_error_text(errno));
        }
        // The replaced file's owner where this process may give it (an
        // administrator saving someone's file); otherwise the saver's.
        if (owner) (void)::fchown(file.get(), owner->first, owner->second);
        // open() applied the umask; the replaced file's own bits win.
        if (mode && ::fchmod(file.get(), *mode) != 0) {
            const int error = errno;
            file.reset();
            ::unlink(name.c_str());
            return std::unexpected(os_error_text(error));
        }
        if (auto replaced = fill_and_rename(std::move(file), name, written, bytes, true); !replaced) return replaced;
        // The rename itself reaches the disk with the folder's entry.
        const std::filesystem::path folder = written.has_parent_path() ? written.parent_path() : ".";
        if (Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) (void)::fsync(dir.get());
        return {};
    }
    return std::unexpected(os_error_text(EEXIST));
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return std::unexpected(os_error_text(errno));
    std::string bytes;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        auto n = read_some(file.get(), chunk);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return bytes;
        bytes.append(chunk, *n);
    }
}

std::expected<Fd, std::string> lock_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) return std::unexpected(os_error_text(errno));
    int r;
    do {
        r = ::flock(fd.get(), LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return std::unexpected(os_error_text(errno));
    return fd;
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // Opening a pipe without a writer would wait for one.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::unexpected(os_error_text(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("it isn't a regular file"));
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return std::unexpected(std::string("it is too large"));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        auto n = read_some(file.get(), chunk);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return bytes;
        // A file still growing is held to the limit too.
        if (bytes.size() + *n > max_bytes) return std::unexpected(std::string("it is too large"));
        bytes.append(chunk, *n);
    }
}

std::expected<std::chrono::system_clock::time_point, std::string> file_mtime(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
    auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

}  // namespace ovrane::platform
