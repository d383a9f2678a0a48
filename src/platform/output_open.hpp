#pragma once
// Every file the program writes is opened here. A name may hold something
// that isn't a file at all: a pipe would hold the writer until someone reads
// it, a device would swallow the output or never take it, a folder can't be
// written. Such a name is told at once and never written, and a signal that
// interrupts the open is not a failure.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

#include "platform/fd.hpp"

namespace ovrane::platform {

// What a name holds instead of a regular file, in messages: "it is a folder",
// "it is a pipe, not a file", "it is a device, not a file".
std::string not_a_file_words(mode_t mode);

// "Can't write PATH: WORDS; choose a file name for the output." when the path
// names something other than a regular file (through links); nothing for a
// regular file or a name not taken yet. Nothing is opened.
std::optional<std::string> output_not_a_file(const std::filesystem::path& path);

struct OutputOpen {
    // Only a name not taken yet (O_EXCL): the writer's own new file.
    bool exclusive = false;
    // Emptied once known to be a regular file.
    bool truncate = true;
    bool read_too = false;
    // False: only made and held open for reading, as a lock's companion is.
    bool write = true;
    // A link as the last step is followed; off for names of our own making,
    // which no one else should have made into a link.
    bool follow_links = true;
    unsigned mode = 0666;
};

// The file opened to write (created when missing), with a blocking
// descriptor, only when it is a regular file: the open itself never waits.
// The error is not_a_file_words of what is there, or the system's text.
std::expected<Fd, std::string> open_output(const std::filesystem::path& path, OutputOpen how = {});

}  // namespace ovrane::platform
