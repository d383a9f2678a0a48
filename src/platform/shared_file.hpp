// A file that several processes read and replace: what one of them last saw
// of it, and the lock that makes a read-change-write of it one step.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace ovrane::platform {

// What a reader saw of a file: enough to tell later whether anyone has
// written it since. The time alone is not: two saves within one tick of the
// file system's clock leave the same time, and a save of the same length
// leaves the same size, so the bytes are hashed too.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t content_hash = 0;
    bool operator==(const FileStamp&) const = default;
};

// A file's bytes with the stamp of exactly the version that was read.
struct StampedFile {
    std::string bytes{};
    FileStamp stamp{};
};

// The hash a stamp keeps of the bytes.
std::uint64_t content_hash(std::string_view bytes);

// Whether two stamps are of the same bytes, whenever they were written: a
// file saved again unchanged, or only touched, holds what it held.
bool same_content(const FileStamp& a, const FileStamp& b);

// Reads the whole file (symbolic links followed) and stamps what it read;
// nothing when there is no file at the path. Only a regular file of at most
// `max_bytes` is read: a device or a pipe is refused at once, without
// waiting for a writer. Other errors are os_error_text.
std::expected<std::optional<StampedFile>, std::string> read_stamped_file(const std::filesystem::path& path,
                                                                         std::size_t max_bytes);

// The stamp of a file this process has just written with `bytes`, taken
// while it still holds the file's lock, so no other writer came between.
std::expected<FileStamp, std::string> stamp_written_file(const std::filesystem::path& path, std::string_view bytes);

// An exclusive advisory lock for replacing one file. Saves rename a new file
// over the old one, so a lock on the file's own inode would not be seen by
// the next writer, which opens the new inode; the lock lives on a companion
// file, the file's name plus ".lock" beside the file that symbolic links
// finally name, which is removed again when the lock is let go, so only a
// process that died holding it leaves one behind (an empty file, free to take).
struct FileLock {
    Fd fd{};
    std::filesystem::path lock_path{};
    // The file the lock is for, as the caller named it.
    std::filesystem::path file{};

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    // Removes the companion file and lets the lock go; nothing when none is held.
    void release() noexcept;
};

// Blocks until this caller holds the lock for `file`, against other processes
// and other threads of this one alike. Fails with the system's text when the
// companion file can't be made (no such folder, no permission to write in it),
// and with kStoppedText when the thread's work is asked to stop meanwhile.
std::expected<FileLock, std::string> lock_for_replacing(const std::filesystem::path& file);

// The same lock without waiting for it: nothing while someone else holds it.
// For a caller that must not stop (a window's frame), which tries again later.
std::expected<std::optional<FileLock>, std::string> try_lock_for_replacing(const std::filesystem::path& file);

}  // namespace ovrane::platform
