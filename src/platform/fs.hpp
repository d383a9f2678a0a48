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
// The same with the temporary file named `target` + ".tmp".
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The same through a temporary file of this call's own: `temporary_stem`
// followed by a dot, random letters and ".tmp", created exclusively, so that
// several writers of one target (other threads, other processes) never
// share a temporary file, and the last rename wins whole.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
                                                      const std::filesystem::path& temporary_stem);

// The whole file as bytes.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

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

}  // namespace ovrane::platform
