// Small file helpers. Errors are the operating system's text of the error
// (os_error_text); callers put them after their own words.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fd.hpp"

namespace ovrane::platform {

// Writes the bytes to `temporary` (created or emptied), then renames it over
// `target`, so readers see either the old or the new content, never a part.
// On failure the temporary file is removed and `target` is untouched.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                   const std::filesystem::path& temporary);
// The same through a new temporary file of this process's (replacing_temporary).
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Replaces a document the user named, so that readers see the old or the new
// file and a save killed at any moment leaves no half-written file: a symbolic
// link is followed (to its last target, so the link stays a link); the bytes
// go into a file with no name in that folder (where the file system has such
// files; otherwise a file created exclusively under this process's temporary
// name, so that several writers never share one), which gets the permission
// bits of the file it replaces, is synced to the disk, given this process's
// temporary name and renamed over the file. Temporaries that killed saves or
// exports left in that folder are removed first (remove_stale_temporaries). A
// file this process may not write is refused, even where its folder would
// allow the rename, and so is anything but a regular file (a device, a pipe).
// On any failure the temporary file goes and the file keeps
// its old bytes.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// The file a path finally names: symbolic links followed one by one (a
// relative link against its own folder), up to 40 of them; a path that is not
// a link is returned as it is.
std::filesystem::path follow_symlinks(const std::filesystem::path& path);

// The whole file as bytes.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Waits for an exclusive lock (flock) on the open file, through signals.
std::expected<void, std::string> lock_exclusively(int fd);

// Holds an exclusive lock (flock) on `path`, created when missing, until the
// descriptor closes, which also happens when the process dies. Blocks while
// another process or another open of the file holds it.
std::expected<Fd, std::string> lock_file(const std::filesystem::path& path);

// The whole file, only when it is a regular file of at most `max_bytes`:
// a device (/dev/zero) or a pipe is refused at once, without reading and
// without waiting for a writer. The error is the system's text, or a
// sentence saying what the path is instead.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

// The modification time (following symbolic links), to the nanosecond.
std::expected<std::chrono::system_clock::time_point, std::string> file_mtime(const std::filesystem::path& path);

// Whether the disk that holds `path` (or would hold it: its nearest folder
// that exists) is full: too little room is left for a writer to go on. A
// failed write names its cause this way where the writer only says which
// step failed. False when that can't be told.
bool disk_full_at(const std::filesystem::path& path);

}  // namespace ovrane::platform
