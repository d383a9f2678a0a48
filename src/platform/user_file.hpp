// Opening a file a user named (a project, a picture, a sound, a tool's
// argument) to read it: the one place where such a path is opened. It is
// opened once, without waiting (a pipe nobody writes would hold the reader
// forever, and a signal handler that restarts the open would swallow the
// first Ctrl-C), only a regular file within the caller's size limit is
// taken, and the open descriptor or its bytes go on to whoever reads it:
// never a check of the name followed by a second open, which a file swapped
// in between (a pipe, a device) would turn into a wait without end.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include <sys/types.h>

#include "platform/fd.hpp"

namespace ovrane::platform {

// Why a user's file was not opened for reading.
struct UserFileRefusal {
    enum class Kind { System, NotAFile, TooLarge };
    Kind kind = Kind::System;
    int error = 0;   // the system's error number, for System
    mode_t mode = 0; // what the path is instead, for NotAFile
    // Ready words without the path: the system's text, "it isn't a regular
    // file" or "it is too large".
    std::string text{};
};

// The file opened for reading, when it is a regular file of at most
// `max_bytes`; reads on the descriptor block again (a regular file never
// waits). Symbolic links are followed.
std::expected<Fd, UserFileRefusal> open_user_file(const std::filesystem::path& path, std::size_t max_bytes);

// The rest of an opened user's file, held to the same limit while it is
// read (a file still growing).
std::expected<std::string, UserFileRefusal> read_opened_user_file(int fd, std::size_t max_bytes);

// open_user_file and read_opened_user_file in one.
std::expected<std::string, UserFileRefusal> read_user_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace ovrane::platform
