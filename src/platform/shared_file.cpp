#include "platform/shared_file.hpp"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fnv1a.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/output_open.hpp"
#include "platform/stop_request.hpp"
#include "platform/user_file.hpp"

namespace ovrane::platform {

namespace {

FileStamp stamp_of(const struct stat& info, std::string_view bytes) {
    return FileStamp{
        .size = static_cast<std::uint64_t>(info.st_size),
        .mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        .content_hash = content_hash(bytes),
    };
}

// Waits for the lock on `fd`. A thread whose work can be stopped looks at its
// stop flag every few milliseconds meanwhile: a call cancelled while another
// writer holds the file then ends without ever writing it.
std::expected<void, std::string> wait_for_lock(int fd) {
    if (!stop_can_be_requested()) return lock_exclusively(fd);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(os_error_text(errno));
        if (stop_requested()) return std::unexpected(std::string(kStoppedText));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) {
    // The stamp only has to notice a change, not resist one.
    return fnv1a_64(bytes);
}

bool same_content(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.content_hash == b.content_hash;
}

std::expected<std::optional<StampedFile>, std::string> read_stamped_file(const std::filesystem::path& path,
                                                                         std::size_t max_bytes) {
    auto file = open_user_file(path, max_bytes);
    if (!file) {
        if (file.error().kind == UserFileRefusal::Kind::System && file.error().error == ENOENT) return std::nullopt;
        return std::unexpected(std::move(file.error().text));
    }
    StampedFile stamped;
    struct stat info {};
    if (::fstat(file->get(), &info) != 0) return std::unexpected(os_error_text(errno));
    auto bytes = read_opened_user_file(file->get(), max_bytes);
    if (!bytes) return std::unexpected(std::move(bytes.error().text));
    stamped.bytes = std::move(*bytes);
    // Replacing saves never write into an inode another reader has open, so
    // the open file's size and time belong to the bytes just read.
    stamped.stamp = stamp_of(info, stamped.bytes);
    return stamped;
}

std::expected<FileStamp, std::string> stamp_written_file(const std::filesystem::path& path, std::string_view bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
    return stamp_of(info, bytes);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd(std::move(other.fd)), lock_path(std::move(other.lock_path)), file(std::move(other.file)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd = std::move(other.fd);
        lock_path = std::move(other.lock_path);
        file = std::move(other.file);
    }
    return *this;
}

void FileLock::release() noexcept {
    if (!fd) return;
    // Removed while still held: a waiter that then gets the old inode sees
    // that the name no longer leads to it and starts again on a new one.
    ::unlink(lock_path.c_str());
    fd.reset();
}

namespace {

// Takes the lock, waiting for it when `wait`; nothing when it is held
// elsewhere and the caller would rather not wait.
std::expected<std::optional<FileLock>, std::string> take_lock(const std::filesystem::path& file, bool wait) {
    FileLock lock;
    lock.file = file;
    lock.lock_path = follow_symlinks(file);
    lock.lock_path += ".lock";
    for (;;) {
        // Reading is enough for flock, so a companion left by another user
        // (after a crash) can still be taken. A pipe in its place would hold
        // the open until someone wrote to it: refused instead.
        auto opened = open_output(lock.lock_path,
                                  {.truncate = false, .write = false, .follow_links = false, .mode = 0644});
        if (!opened) return std::unexpected(std::move(opened.error()));
        Fd fd = std::move(*opened);
        if (wait) {
            if (auto locked = wait_for_lock(fd.get()); !locked) return std::unexpected(locked.error());
        } else {
            int r;
            do {
                r = ::flock(fd.get(), LOCK_EX | LOCK_NB);
            } while (r != 0 && errno == EINTR);
            if (r != 0 && errno == EWOULDBLOCK) return std::nullopt;
            if (r != 0) return std::unexpected(os_error_text(errno));
        }
        // The holder before us may have removed the name while we waited, and
        // a third process may already hold a new file under it.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd.get(), &held) != 0) return std::unexpected(os_error_text(errno));
        if (::lstat(lock.lock_path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            lock.fd = std::move(fd);
            return std::optional<FileLock>(std::move(lock));
        }
    }
}

}  // namespace

std::expected<FileLock, std::string> lock_for_replacing(const std::filesystem::path& file) {
    auto taken = take_lock(file, true);
    if (!taken) return std::unexpected(taken.error());
    return std::move(**taken);
}

std::expected<std::optional<FileLock>, std::string> try_lock_for_replacing(const std::filesystem::path& file) {
    return take_lock(file, false);
}

}  // namespace ovrane::platform
